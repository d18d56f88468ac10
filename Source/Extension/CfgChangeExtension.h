#pragma once

#include "Extension/KeptHostEntries.h"
#include "Extension/OrdinaryExtension.h"
#include "HostConfig/CfgChangeList.h"

#include <memory>

namespace CORVANE_KELTO {

/// An ordinary extension that also changes its hosts' configuration files for as long as it is enabled. What a change
/// finds of the host's there is kept beside the package's copy in the store, for each version apart, and given back
/// when it is taken out.
class CCfgChangeExtension final : public COrdinaryExtension {
public:
    using COrdinaryExtension::COrdinaryExtension;

private:
    int checkPackage(const std::string& folder) override;
    int postProcessForInstall() override;
    int postProcessForEnable() override;
    /// Reverts what the catalogue says was applied, which in an update is the older version's block, and what other
    /// versions left.
    int postProcessForUninstall() override;
    int postProcessForDisable() override { return postProcessForUninstall(); }

    struct SApplied {
        CCfgChangeList changes;
        std::vector<CProductBase*> products;
        std::unique_ptr<CKeptHostEntries> kept;
    };
    int prepare(bool fromCatalogue, SApplied& applied) const;
    int revertOtherVersion(const std::string& path);
};

} // namespace CORVANE_KELTO
