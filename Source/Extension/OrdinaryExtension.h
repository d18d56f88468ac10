/*
 * Declares the extension kind that fills in the package check and the copy steps for install and
 * for enable that CExtensionBase calls for.
 */
#pragma once

#include "Extension/ExtensionBase.h"

namespace CORVANE_KELTO {

/// Files and folders, each placed where the descriptor's path tokens say.
class COrdinaryExtension : public CExtensionBase {
public:
    using CExtensionBase::CExtensionBase;

protected:
    int checkPackage(const std::string& folder) override;
    int copyTargetFilesForInstall(const std::string& folder, const CProgress& progress, unsigned copyFlags,
                                  PlacedFiles& placedFiles) override;
    int copyTargetFilesForEnable(const std::string& folder, const CProgress& progress) override;

private:
    // Only declared here: restore() takes it by reference, which needs no definition in this
    // header.
    class CSourceFinder;

    SAnalysisInput analysisInput(const SLbdInfo& lbdInfo, const std::string& folder) const;
    int checkDependencyScope() const;
    int place(const SInstalledFileInfo& record, bool sourceIsSpent);
    // Static, so its answer cannot depend on this object's state, only on the record and what it
    // looks up itself.
    static bool mayReplace(const SInstalledFileInfo& record);
    int notePlaces(const PlacedFiles& records);
    int keepWhatIsInTheWay(const SInstalledFileInfo& record);
    int restore(const SInstalledFileInfo& record, CSourceFinder& sources);
    // Const, yet it may still change m_nestedPackages, which is mutable.
    int restoreHtmlFolder(const std::string& nestedPackage, const SInstalledFileInfo& record) const;
    int restoreInto(const std::string& source, const std::string& destination) const;
    int addToTrusted(const PlacedFiles& records) const;

    /// Unpacked when the package is checked, and placed from there.
    mutable NestedPackages m_nestedPackages;
};

} // namespace CORVANE_KELTO
