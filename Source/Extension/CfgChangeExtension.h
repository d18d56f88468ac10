#pragma once

#include "Extension/OrdinaryExtension.h"
#include "HostConfig/CfgChangeList.h"

namespace CORVANE_KELTO {

/// An ordinary extension that also changes its hosts' configuration files for as long as it is enabled.
class CCfgChangeExtension final : public COrdinaryExtension {
public:
    using COrdinaryExtension::COrdinaryExtension;

private:
    int checkPackage(const std::string& folder) override;
    int postProcessForInstall() override { return m_enableOnInstall ? postProcessForEnable() : kOk; }
    int postProcessForEnable() override;
    /// Reverts what the catalogue says was applied, which in an update is the older version's block.
    int postProcessForUninstall() override;
    int postProcessForDisable() override { return postProcessForUninstall(); }

    int loadConfigChanges(bool fromCatalogue, CCfgChangeList& changes) const;
};

} // namespace CORVANE_KELTO
