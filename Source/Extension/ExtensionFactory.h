#pragma once

#include "Extension/ExtensionBase.h"

namespace CORVANE_KELTO {

/// The only place where extension objects are made. It picks the kind.
class CExtensionFactory final : public IExtensionSource {
public:
    static CExtensionFactory& getInstance();
    /// The manager announces itself here for as long as it lives. Nothing is made without it.
    void setHost(IExtensionHost* host) { m_host = host; }

    /// For an unpacked package, or for the descriptor that `folder` names when it ends in ".lbd".
    int createExtension(const std::string& folder, std::unique_ptr<CExtensionBase>& extension, bool forAllUsers) const;
    /// For an installed extension whose record the caller has read.
    int createExtension(int extId, const SExtBasicInfo& basicInfo, const std::vector<int>& productIds,
                        std::unique_ptr<CExtensionBase>& extension) const;
    /// Null when the catalogue has no readable record.
    std::unique_ptr<CExtensionBase> createExtension(int extId) const;

    std::unique_ptr<IExtension> openInstalled(int extId) override { return createExtension(extId); }
    int openDescriptor(const std::string& lbdPath, std::unique_ptr<IExtension>& extension) override;
    int readDescriptor(const std::string& lbdPath, SLbdInfo& info) override;

private:
    int readPackage(const std::string& folder, SLbdInfo& lbdInfo) const;
    int convertManifest(const std::string& folder, SLbdInfo& lbdInfo) const;
    int buildFileGroupFromFolder(const std::string& folder, SLbdInfo& lbdInfo) const;
    /// Null for a kind that is not known.
    std::unique_ptr<CExtensionBase> makeOfKind(SLbdInfo lbdInfo) const;

    IExtensionHost* m_host = nullptr;
};

} // namespace CORVANE_KELTO
