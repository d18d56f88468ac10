// The product configuration: the XML document that says which hosts exist, and what their names and path tokens are.
// OndriConfigV2.xml in this folder is the one that is built into the library.
#pragma once

#include "Product/ProductTokenManager.h"
#include "Records/Product.h"

namespace CORVANE_KELTO {

/// The identifier of an entry that states none.
constexpr int kNoProductId = -1;

/// A "Product" element.
struct SProductConfigEntry {
    int id = kNoProductId;
    /// The host's specifier. It and the platform are in lower case.
    std::string name;
    std::string platform;
    ProductData data;
    /// The extensions that may not be installed for the product.
    std::vector<std::string> extensionNames;
};

int loadOndriConfigFromResource(std::string& text);

class CWebOndriConfigParser {
public:
    /// Without `force`, a document that is no newer than the last one read gives kConfigUnchanged.
    explicit CWebOndriConfigParser(bool force) : m_force(force) {}

    /// Gives the products that are not for the Mac; `records` changes only on kOk. Of a value's variants it takes the
    /// one for the installed host's locale, or for `locale` when there is no such host. The version of a newer document
    /// is recorded even if its rest is broken, so that it fails one start and not all that follow.
    int parse(const std::string& path, const std::string& locale, const std::vector<SHostProductEntry>& installed,
              std::vector<SProductConfigEntry>& records) const;

private:
    bool m_force;
};

} // namespace CORVANE_KELTO
