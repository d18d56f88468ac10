#include "Extension/PluginExtension.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/PackagePlaces.h"
#include "HostConfig/PlugInCfgEditor.h"
#include "Product/Product.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"

namespace CORVANE_KELTO {

int CVQPluginExtension::loadInstalled(int extId, const SExtBasicInfo& basicInfo, const std::vector<int>& productIds)
{
    KELTO_PASS(COrdinaryExtension::loadInstalled(extId, basicInfo, productIds));
    // Without the list, the operation would change no configuration file and still report success.
    PlacedFiles records;
    KELTO_PASS(catalogue().getInstalledFiles(extId, false, records));
    CPackagePlaces places;
    KELTO_PASS(CPackagePlaces::of(extId, basicInfo.ExtName, places));
    if (!places.exists() && !records.empty())
        places.deriveFromStoredCopy(basicInfo.FilePath, basicInfo.ExtName, m_targetProducts, m_host.getVirtualProduct(),
                                    m_host.getProductList());
    KELTO_PASS(places.confine("loadInstalled", records));
    for (const SInstalledFileInfo& record : records)
        notePlugin(record);
    return kOk;
}

int CVQPluginExtension::copyTargetFilesForInstall(const std::string& folder, const CProgress& progress,
                                                  unsigned copyFlags, PlacedFiles& placedFiles)
{
    KELTO_TRY(
        COrdinaryExtension::copyTargetFilesForInstall(folder, progress, copyFlags, placedFiles),
        "CVQPluginExtension::copyTargetFilesForInstall: COrdinaryExtension::copyTargetFilesForInstall() failed for extension %s, status = %d!",
        getExtName());
    for (const SInstalledFileInfo& record : placedFiles)
        notePlugin(record);
    return kOk;
}

int CVQPluginExtension::preProcessForUpdatePart1(const SInstalledFileInfo& record)
{
    notePlugin(record);
    return kOk;
}

int CVQPluginExtension::preProcessForUpdatePart2()
{
    m_pluginFiles.clear();
    return kOk;
}

void CVQPluginExtension::notePlugin(const SInstalledFileInfo& record)
{
    if (record.FileType == kFileTypePlugin)
        m_pluginFiles.push_back(record.FilePath);
}

/// For the user of that home. Empty when the product has no such token.
std::string CVQPluginExtension::productPath(const CProduct& product, const char* token,
                                            const std::optional<std::string>& home)
{
    std::string path;
    product.getTokenValue(token, path);
    if (home)
        CUtility::replaceUserHomeFolder(path, *home);
    return path;
}

/// A plug-in in one host's own folders concerns that host alone; any other concerns them all.
std::vector<std::string> CVQPluginExtension::configFilesFor(const std::string& plugin,
                                                            const std::optional<std::string>& home) const
{
    std::vector<std::string> candidates;
    for (const CProduct* product : m_targetProducts) {
        const std::string configFile = productPath(*product, "$PluginConfigFile", home);
        if (configFile.empty())
            continue;
        for (const char* token : {"$InstallFolder", "$folvane_user", "$textorn_user"}) {
            const std::string folder = productPath(*product, token, home);
            if (!folder.empty() && plugin.find(folder + '\\') != std::string::npos)
                return {configFile};
        }
        candidates.push_back(configFile);
    }
    return candidates;
}

int CVQPluginExtension::updatePluginConfigFiles(bool include, bool exclude)
{
    CHeldPlaces held(replaced());
    return updatePluginConfigFiles(include, exclude, otherHome(), &held);
}

int CVQPluginExtension::updatePluginConfigFiles(bool include, bool exclude, const std::optional<std::string>& home,
                                                IHeldPlaces* held)
{
    std::map<std::string, std::vector<std::string>> pluginsByConfigFile;
    for (const std::string& plugin : m_pluginFiles) {
        const std::vector<std::string> configFiles = configFilesFor(plugin, home);
        if (configFiles.empty())
            KELTO_ERROR("No product is found which supports plugin config feature for extension \"%s\".", getExtName());
        for (const std::string& configFile : configFiles)
            pluginsByConfigFile[configFile].push_back(plugin);
    }
    for (const auto& [configFile, plugins] : pluginsByConfigFile)
        KELTO_TRY(
            CPlugInCfgEditor::updateOnePluginInConfigFile(configFile, plugins, include, exclude, files(), home, held),
            "CVQPluginExtension::updatePluginConfigFiles: updateOnePluginInConfigFile() failed for \"%s\", status is %d!",
            configFile);
    return kOk;
}

int CVQAllUserExtension::updatePluginConfigFile(bool enabled, bool lastUser)
{
    KELTO_TRY(updatePluginConfigFiles(false, !enabled && !lastUser),
              "CVQAllUserExtension::updatePluginConfigFile: updateOnePluginInConfigFile() failed, status is %d!");
    return kOk;
}

bool CVQAllUserExtension::isLastUser() const
{
    // The one row that is left may be another user's.
    bool isEnabled = false;
    return catalogue().getUserCountByExtId(m_extId) &&
           ((m_operationFlags & kOpRemoveForUser) || catalogue().getExtensionStateById(m_extId, isEnabled) >= 0);
}

int CVQAllUserExtension::postProcessForUninstall()
{
    if (m_isPreinstalled)
        return kOk;
    if (!isLastUser())
        return updatePluginConfigFile(false, false);
    // The files go with the last user, so no user's list needs to leave them out any more.
    std::vector<std::string> homes;
    KELTO_PASS(CUtility::fetchAllUserHomeFolder(homes));
    for (const std::string& home : homes)
        KELTO_TRY(
            updatePluginConfigFiles(false, false, home),
            "CVQAllUserExtension::postProcessForUninstall: updatePluginConfigFiles() failed for \"%s\", status is %d!",
            home);
    return kOk;
}

int CVQAllUserExtension::updateDBOnInstall(const std::string& storePath, const PlacedFiles& placedFiles, int& extId)
{
    KELTO_PASS(CExtensionBase::updateDBOnInstall(storePath, placedFiles, extId));
    std::vector<int> userIds;
    KELTO_PASS(catalogue().getUserIdList(userIds));
    for (const int userId : userIds) {
        if (userId != context().userId)
            KELTO_PASS(catalogue().saveExtStatus(extId, userId));
    }
    return kOk;
}

int CVQAllUserExtension::updateDBOnUninstall()
{
    if (isLastUser())
        return CExtensionBase::updateDBOnUninstall();
    const int userId = m_operationFlags & kOpRemoveForUser ? m_userInfo.UserID : context().userId;
    return catalogue().removeExtensionBasicInfo(m_extId, userId);
}

int CVQAllUserExtension::processFileOperationForUninstall(const CProgress& progress)
{
    if (isLastUser())
        return CExtensionBase::processFileOperationForUninstall(progress);
    progress.finish();
    return kOk;
}

int CVQCurUserExtension::updatePluginConfigFile(bool include)
{
    KELTO_TRY(updatePluginConfigFiles(include, false),
              "CVQCurUserExtension::updatePluginConfigFile: updatePluginConfigFiles() failed , status is %d!");
    return kOk;
}

} // namespace CORVANE_KELTO
