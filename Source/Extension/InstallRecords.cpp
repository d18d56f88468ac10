// What an install keeps for later: the copy of the package in the store, and the catalogue's rows.
#include "Extension/ExtensionBase.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Catalogue/Transaction.h"
#include "Extension/KeptHostEntries.h"
#include "Package/Resources.h"
#include "Product/Product.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Path.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>

namespace CORVANE_KELTO {
namespace {

/// The package's name with the time, which is moved on for as long as the name is taken.
int unusedStorePath(const std::string& folder, const std::string& packagePath, std::string& path)
{
    const std::string name = platform::fileName(packagePath);
    const std::string stem = platform::joinPath(folder, name.substr(0, name.rfind('.')));
    for (Poco::LocalDateTime time;; time += Poco::Timespan(1, 0)) {
        path = stem + Poco::DateTimeFormatter::format(time, "_%Y%m%d%H%M%S") + ".qbk";
        platform::EntryKind kind = platform::EntryKind::Missing;
        KELTO_PASS(CFileOperation::inspect(path, kind));
        if (kind == platform::EntryKind::Missing)
            return kOk;
    }
}

/// The placed copy of the icon, when the package puts one into its own folder of the store.
std::string placedIcon(const std::string& icon, const PlacedFiles& placedFiles)
{
    const std::string asPath = platform::joinPath("", icon);
    for (const SInstalledFileInfo& record : placedFiles) {
        if (!icon.empty() && record.IsKlSpecific &&
            platform::joinPath("", record.FileSrc).find(asPath) != std::string::npos)
            return record.FilePath;
    }
    // The caller opens this path, and one on another machine would log the user on there.
    return platform::staysInsideFolder(icon) ? icon : "";
}

} // namespace

int CExtensionBase::chooseStorePath(const std::string& packagePath, std::string& storePath) const
{
    if (packagePath.empty() || !storePath.empty())
        return kOk;

    const bool isPerMachine = m_extDestType == kDestPerMachine;
    std::string root = isPerMachine ? context().perMachineKLStorePath : context().perUserKLStorePath;
    if (const auto home = otherHome(); home && !isPerMachine)
        CUtility::replaceUserHomeFolder(root, *home);
    const size_t targets = m_targetProducts.size();
    const std::string folder = platform::joinPath(root, targets == 0   ? kVirtualProductName
                                                        : targets == 1 ? m_targetProducts[0]->getProductName()
                                                                       : "Shared");
    KELTO_PASS(files().makeDirectory(folder));
    return unusedStorePath(folder, packagePath, storePath);
}

int CExtensionBase::copyQbkToKLStorePath(const std::string& packagePath, std::string& storePath) const
{
    if (packagePath.empty())
        return kOk;
    KELTO_PASS(chooseStorePath(packagePath, storePath));
    return files().copyFile(packagePath, storePath);
}

/// Once the record names the new copy, nothing would name the older one. In an install for all users, the older copy
/// may be the package that the next user's install is to read.
int CExtensionBase::removeReplacedPackage(const std::string& packagePath, const std::string& storePath) const
{
    const std::string& replaced = m_replacedPackagePath;
    const auto isSame = [&](const std::string& path) {
        return platform::foldCase(path) == platform::foldCase(replaced);
    };
    if (replaced.empty() || isSame(storePath) || (otherHome() && isSame(packagePath)))
        return kOk;
    platform::EntryKind kind = platform::EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(replaced, kind));
    if (kind == platform::EntryKind::File)
        KELTO_PASS(files().deleteFile(replaced));
    return CKeptHostEntries::drop(replaced, getExtName(), m_replacedVersion, files(), storePath, m_lbdInfo.ExtVersion);
}

int CExtensionBase::updateDBOnInstall(const std::string& storePath, const PlacedFiles& placedFiles, int& extId)
{
    CTransaction transaction;
    if (transaction.status() < 0 || saveRecords(storePath, placedFiles, extId) < 0 || transaction.commit() < 0)
        return kDbRecordFailed;
    KELTO_TRACE("CExtensionBase::updateDBOnInstall: done for extensions %s...", getExtName());
    return kOk;
}

int CExtensionBase::saveRecords(const std::string& storePath, const PlacedFiles& placedFiles, int& extId)
{
    const std::string& name = getExtName();
    KELTO_TRACE("CExtensionBase::updateDBOnInstall: saving basic info for extensions %s...", name);
    m_lbdInfo.Icon = placedIcon(m_lbdInfo.Icon, placedFiles);
    KELTO_TRY(saveBasicInfoToDB(storePath, extId),
              "CExtensionBase::updateDBOnInstall: saveBasicInfoToDB() failed for qbk \"%s\", status = %d!", storePath);

    KELTO_TRACE("CExtensionBase::updateDBOnInstall: saving ext-product-info for extensions %s...", name);
    KELTO_TRY(catalogue().saveExtProductInfo(extId, m_lbdInfo.Products),
              "CExtensionBase::updateDBOnInstall: saveExtProductInfoList() failed for extId %d, status = %d!", extId);

    KELTO_TRACE("CExtensionBase::updateDBOnInstall: saving lbd-file-info for extensions %s...", name);
    KELTO_TRY(saveLbdFileInfoToDB(extId),
              "CExtensionBase::updateDBOnInstall: saveExtProductInfo() failed for extId %d, status = %d!", extId);

    KELTO_TRACE("CExtensionBase::updateDBOnInstall: saving customized token for extensions %s...", name);
    KELTO_TRY(catalogue().saveCustomTokenInfo(extId, m_lbdInfo.FileTokens),
              "CExtensionBase::updateDBOnInstall: saveCustomTokenInfo() failed for extId %d, status = %d!", extId);

    KELTO_TRACE("CExtensionBase::updateDBOnInstall: saving installed files for extensions %s...", name);
    KELTO_TRY(catalogue().saveInstalledFiles(extId, placedFiles),
              "CExtensionBase::updateDBOnInstall: saveInstalledFiles() failed for extId %d, status = %d!", extId);

    KELTO_TRACE("CExtensionBase::updateDBOnInstall: saving resource files for extensions %s...", name);
    KELTO_TRY(saveResourceToDB(extId, m_l10nInfos),
              "CExtensionBase::updateDBOnInstall: saveResourceToDB() failed for extId %d, status = %d!", extId);
    return saveDependencies(extId);
}

int CExtensionBase::saveDependencies(int extId) const
{
    const std::string& name = getExtName();
    int count = 0;
    KELTO_TRY(catalogue().getExtDependencyCount(extId, count),
              "CExtensionBase::updateDBOnInstall: getExtDependencyCount() failed for extId %d, status = %d!", extId);
    if (count != 0) {
        KELTO_TRACE(
            "CExtensionBase::updateDBOnInstall: reinstalling/updating( depCount %d ) extensions %s, extId %d will NOT touch dependency!",
            count, name, extId);
        return kOk;
    }

    KELTO_TRACE("CExtensionBase::updateDBOnInstall: saving ext-dependency-info for extensions %s...", name);
    const std::vector<std::string>& required = m_lbdInfo.Dependencies;
    for (const std::string& requiredName : required)
        KELTO_TRY(
            catalogue().saveExtDependencyInfo(extId, requiredName),
            "CExtensionBase::updateDBOnInstall: saveExtDependencyInfo() failed for extId %d, dependency is \"%s\", status = %d!",
            extId, requiredName);

    KELTO_TRACE("CExtensionBase::updateDBOnInstall: saving ext-dependency for extensions %s...", name);
    for (size_t i = 0; i < m_requiredExtIds.size(); ++i)
        KELTO_TRY(
            catalogue().saveExtDependency(extId, m_requiredExtIds[i]),
            "CExtensionBase::updateDBOnInstall: saveExtDependency() failed for extId %d, dependency is \"%s\", status = %d!",
            extId, i < required.size() ? required[i] : "");
    return kOk;
}

SExtBasicInfo CExtensionBase::makeBasicInfo(const std::string& storePath) const
{
    const SLbdInfo& lbd = m_lbdInfo;
    const std::string ownFolder = platform::joinPath(platform::parentPath(storePath), lbd.ExtName + ".lbd.dir");
    return {.FilePath = storePath,
            .ExtName = lbd.ExtName,
            .ExtIDInFile = lbd.ExtIDInFile,
            .ExtVersion = lbd.ExtVersion,
            .AuthorName = lbd.AuthorName,
            .ExtDestType = m_extDestType,
            .Multilingual = lbd.Multilingual,
            .PreInstalled = m_isPreinstalled,
            .SignatureType = m_signature.type,
            .NeedRestart = lbd.NeedRestart,
            .ShowFiles = lbd.ShowFiles,
            .SpecialType = lbd.PluginManagerType,
            .ForceQuit = lbd.ForceQuit,
            .Icon = lbd.Icon,
            .InstalledTime = Poco::DateTimeFormatter::format(Poco::LocalDateTime(), "%Y-%m-%d %H:%M:%S"),
            .DescText = lbd.DescText,
            .DescHref = lbd.DescHref,
            .DescSource = lbd.DescSource.empty() ? "" : ownFolder + '\\' + lbd.DescSource,
            .UpdateURL = lbd.UpdateURL,
            .UpdateMethod = lbd.UpdateMethod,
            .EULA = lbd.EULA,
            .UIAccess = lbd.UIAccess,
            .ConfigChanges = lbd.ConfigChanges,
            .Publisher = m_signature.signer.cn};
}

int CExtensionBase::saveBasicInfoToDB(const std::string& storePath, int& extId) const
{
    const bool isNew = extId <= 0;
    KELTO_TRY(catalogue().saveExtBasicInfo(makeBasicInfo(storePath), extId),
              "CExtensionBase::saveBasicInfoToDB: saveExtBasicInfo() failed for extension %s, status is %d!",
              getExtName());

    std::vector<int> productIds;
    for (const CProduct* product : m_targetProducts)
        productIds.push_back(product->ProdID);
    KELTO_PASS(catalogue().saveProductForExtension(extId, productIds));
    if (!isNew)
        return kOk;

    // A plug-in for all users has a row for each of them, so that each can switch it off.
    const bool isPerMachine = m_extDestType == kDestPerMachine;
    int userId = context().userId;
    if (isPerMachine && m_lbdInfo.PluginManagerType != KELTO_KIND_PLUGIN_ALL_USERS)
        userId = kAllUsers;
    else if (!isPerMachine && (m_operationFlags & kOpInstallForAll))
        userId = m_userInfo.UserID;
    KELTO_TRY(catalogue().saveExtStatus(extId, userId),
              "CExtensionBase::saveExtensionStatus() failed for extension %s, status is %d!", getExtName());
    return kOk;
}

int CExtensionBase::saveLbdFileInfoToDB(int extId) const
{
    KELTO_TRY(catalogue().saveExtFileInfo(extId, m_lbdInfo.FileGroups),
              "CExtensionBase::saveLbdFileInfoToDB: saveExtFileInfo() failed for extension %s, extId %d, status = %d!",
              getExtName(), extId);
    return kOk;
}

} // namespace CORVANE_KELTO
