#pragma once

#include "Extension/ExtensionBase.h"

namespace CORVANE_KELTO {

/// An HTML extension: the whole package is one folder, in the shared folder of each host release that it is for.
class CDovraExtension final : public CExtensionBase {
public:
    CDovraExtension(IExtensionHost& host, SLbdInfo lbdInfo);

private:
    bool isDovraExtension() const override { return true; }
    int checkPackage(const std::string&) override { return checkNameIsFolderName(getExtName()); }
    int copyTargetFilesForInstall(const std::string& folder, const CProgress& progress, unsigned copyFlags,
                                  PlacedFiles& placedFiles) override;
    int copyTargetFilesForEnable(const std::string& folder, const CProgress& progress) override;

    int placeFolder(const std::string& folder, const std::string& destination) const;
};

} // namespace CORVANE_KELTO
