// The manifest that an HTML extension carries in place of a descriptor. A bundle id that either function accepts is
// one plain path component.
#pragma once

#include <string>
#include <vector>

namespace CORVANE_KELTO {

class CProduct;

/// Writes the descriptor that stands for the manifest into `packageFolder`, and gives its file name. Its targets are
/// those of `products` that the manifest names as hosts. A failure leaves no file.
///
/// The package's signature does not cover the descriptor: delete it before the folder is verified.
int convertManifestToLbd(const std::string& manifestPath, const std::string& packageFolder,
                         const std::vector<CProduct*>& products, std::string& lbdFileName);

int getBundleIdAndVersion(const std::string& manifestPath, std::string& bundleId, std::string& bundleVersion);

} // namespace CORVANE_KELTO
