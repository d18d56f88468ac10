#pragma once

#include "Records/Product.h"

namespace CORVANE_KELTO {

/// Asks KeltoRelaykoCmd which hosts are installed.
class CKeltoProductEnumerator {
public:
    /// Replaces the content of the list, unless it fails. A host whose executable has no version is left out.
    static int getProductRqxInfoList(std::vector<SHostProductEntry>& hosts);

    /// Appends the hosts as the program reports them: `path` is the executable, `locale` the whole list of locales.
    static int parseProductList(const std::string& text, std::vector<SHostProductEntry>& hosts);
};

} // namespace CORVANE_KELTO
