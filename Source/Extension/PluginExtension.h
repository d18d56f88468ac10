// Native plug-ins, which a host loads or leaves out as its plug-in configuration file says.
#pragma once

#include "Extension/OrdinaryExtension.h"

namespace CORVANE_KELTO {

class CVQPluginExtension : public COrdinaryExtension {
public:
    using COrdinaryExtension::COrdinaryExtension;
    int loadInstalled(int extId, const SExtBasicInfo& basicInfo, const std::vector<int>& productIds) override;

protected:
    /// Afterwards each plug-in is listed under "=Include" and under "=Exclude" exactly as asked.
    int updatePluginConfigFiles(bool include, bool exclude);
    /// The same in the lists of the user of that home. With `held`, also in what is kept of them while an extension's
    /// own file holds their place.
    int updatePluginConfigFiles(bool include, bool exclude, const std::optional<std::string>& home,
                                IHeldPlaces* held = nullptr);

private:
    int copyTargetFilesForInstall(const std::string& folder, const CProgress& progress, unsigned copyFlags,
                                  PlacedFiles& placedFiles) override;
    int preProcessForUpdatePart1(const SInstalledFileInfo& record) override;
    int preProcessForUpdatePart2() override;

    void notePlugin(const SInstalledFileInfo& record);
    std::vector<std::string> configFilesFor(const std::string& plugin, const std::optional<std::string>& home) const;
    static std::string productPath(const CProduct& product, const char* token, const std::optional<std::string>& home);

    std::vector<std::string> m_pluginFiles;
};

/// Placed once, and loaded for every user whose configuration file does not exclude it. The files stay until the last
/// user removes the extension.
class CVQAllUserExtension final : public CVQPluginExtension {
public:
    using CVQPluginExtension::CVQPluginExtension;

private:
    bool keepsFilesWhenDisabled() const override { return true; }
    int postProcessForInstall() override { return updatePluginConfigFile(m_enableOnInstall, false); }
    int postProcessForEnable() override { return updatePluginConfigFile(true, false); }
    int postProcessForDisable() override { return updatePluginConfigFile(false, false); }
    int postProcessForUninstall() override;
    int updateDBOnInstall(const std::string& storePath, const PlacedFiles& placedFiles, int& extId) override;
    int updateDBOnUninstall() override;
    int processFileOperationForUninstall(const CProgress& progress) override;

    int updatePluginConfigFile(bool enabled, bool lastUser);
    bool isLastUser() const;
};

/// Placed for one user, whose configuration file includes it.
class CVQCurUserExtension final : public CVQPluginExtension {
public:
    using CVQPluginExtension::CVQPluginExtension;

private:
    int postProcessForInstall() override { return updatePluginConfigFile(m_enableOnInstall); }
    int postProcessForEnable() override { return updatePluginConfigFile(true); }
    int postProcessForDisable() override { return updatePluginConfigFile(false); }
    int postProcessForUninstall() override { return updatePluginConfigFile(false); }

    int updatePluginConfigFile(bool include);
};

} // namespace CORVANE_KELTO
