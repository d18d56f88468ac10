#include "Manager/ExtensionManager.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/Journal.h"
#include "Extension/ReplacedFiles.h"
#include "Product/DownloadOndriConfig.h"
#include "Product/Product.h"
#include "Product/RelaykoWrapper.h"
#include "Util/Context.h"
#include "Util/ElevatedFileOperationClient.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

#include <cstdio>

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;

constexpr char kMachineData[] = "$shareddatafolder";
constexpr char kUserData[] = "$userdatafolder";

/// `relative` below the library's own folder in the machine's or the user's application data.
int libraryPath(const char* token, const char* relative, std::string& path)
{
    std::string data;
    KELTO_PASS(context().tokens.getTokenValue(token, data));
    path = platform::joinPath(platform::joinPath(data, kLibraryFolder), relative);
    return kOk;
}

EntryKind kindOf(const std::string& path)
{
    return platform::fileSystem().status(path).kind;
}

// The log. Until it exists, failures go to the standard error, which leaves the caller's own output alone.

void printLine(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

int createLogPath(std::string& folder)
{
    if (const int status = libraryPath(kUserData, "Log", folder); status < 0) {
        printLine(formatText("CExtensionManager::createLogPath: getTokenValue() failed, status = %d!", {status}));
        return status;
    }
    const EntryKind kind = kindOf(folder);
    if (kind == EntryKind::Missing) {
        platform::createFolders(folder);
    } else if (kind != EntryKind::Folder) {
        printLine("CExtensionManager::createLogPath: A file with the same name as the log path exists!");
        return failWithPath(kFileExists, folder);
    }
    return kOk;
}

int initLogger()
{
    std::string folder;
    if (const int status = createLogPath(folder); status < 0) {
        printLine(formatText("CExtensionManager::initLogger: createLogPath() failed, status = %d!", {status}));
        return status;
    }
    const bool traces = kindOf(platform::joinPath(folder, "KeltoCoreLibLog.YES")) != EntryKind::Missing;
    setupLogger(folder);
    setLogLevel(traces ? kLogTrace : kLogWarning);
    return kOk;
}

// The package stores and the temporary folders

struct SLibraryFolder {
    /// The names of the step and of the folder in the log.
    const char* step;
    const char* name;
    const char* token;
    const char* relative;
    bool forAllUsers = false;
    /// Where the path is kept, if anywhere.
    std::string SContextValues::*path = nullptr;
    /// The log's words for the creation and for its failure. Without them, a failure is thrown.
    const char* creation = nullptr;
    const char* failedTo = nullptr;
    /// Made as FileSystem::createPrivateFolder() makes a folder.
    bool isPrivate = false;
};

constexpr SLibraryFolder kStoreFolders[] = {
    {"createPerMachineKLStore", "per machine kl-store", kMachineData, "KL Store", true,
     &SContextValues::perMachineKLStorePath, "create KLStore", "create KLStore"},
    {"createPerMachineSharedKLStore", "per machine shared kl-store", kMachineData, "KL Store\\Shared", true},
    {"createPerUserKLStore", "per user kl-store", kUserData, "KL Store", false, &SContextValues::perUserKLStorePath},
    {"createPerUserSharedKLStore", "per user shared kl-store", kUserData, "KL Store\\Shared"},
    // Beside the machine's store and not in it, since the store is open to all users and what is kept here is not.
    {"createPerMachineReplacedFolder", "per machine replaced folder", kMachineData, "Replaced"},
    // Among the user's own things, where no other user can plant or change a journal.
    {"createPerUserJournalFolder", "per user journal folder", kUserData, "Journal"},
    // Where the user's installs record what their packages placed, which no other user can change.
    {"createPerUserInstalledFolder", "per user installed folder", kUserData, "Installed"},
};

constexpr SLibraryFolder kTempFolders[] = {
    {"createPerMachineTempFolder", "per machine temp path", kMachineData, "Temp", true, nullptr, "create temp path",
     "temp path"},
    {"createPerUserTempFolder", "per user temp path", kUserData, "Temp", true, nullptr, "create temp path",
     "temp path"},
    // What an operation keeps for itself: its unpacked package, its drafts for the elevated route, what it sets aside.
    {"createPerUserPrivateFolder", "per user private folder", kUserData, "Private", false, nullptr,
     "create private folder", "private folder", true},
};

int makeMissingFolder(const SLibraryFolder& folder, const std::string& path)
{
    if (folder.creation)
        KELTO_TRACE("CExtensionManager::%s: %s \"%s\"...", folder.step, folder.creation, path);
    try {
        if (folder.isPrivate) {
            platform::createFolders(platform::parentPath(path));
            platform::fileSystem().createPrivateFolder(path);
        } else {
            platform::createFolders(path);
        }
        return kOk;
    } catch (const Poco::Exception& error) {
        if (!folder.failedTo)
            throw;
        KELTO_ERROR("CExtensionManager::%s: failed to %s \"%s\", %s!", folder.step, folder.failedTo, path,
                    error.displayText());
        return failWithPath(kMakeFolderFailed, path);
    }
}

/// `lookup` is what the log puts after the step's name when the token has no value.
int createLibraryFolder(const SLibraryFolder& folder, const char* lookup)
{
    std::string path;
    KELTO_TRY(libraryPath(folder.token, folder.relative, path), "CExtensionManager::%s%s failed, status = %d!",
              folder.step, lookup);
    if (folder.path)
        context().*folder.path = path;

    const EntryKind kind = kindOf(path);
    if (kind == EntryKind::Missing) {
        KELTO_PASS(makeMissingFolder(folder, path));
    } else if (kind != EntryKind::Folder) {
        KELTO_ERROR("CExtensionManager::%s: A file with the same name as %s( %s ) exists!", folder.step, folder.name,
                    path);
        return failWithPath(kFileExists, path);
    }
    // At every start, so that the next user can change what this one has left there.
    if (folder.forAllUsers)
        CUtility::makeWritableForAllUsers(path);
    return kOk;
}

int createKLStore()
{
    for (const SLibraryFolder& folder : kStoreFolders) {
        KELTO_TRY(createLibraryFolder(folder, ": getTokenValue()"),
                  "CExtensionManager::createKLStore: %s() failed, status = %d!", folder.step);
    }
    return kOk;
}

int initFileSystem()
{
    KELTO_TRY(createKLStore(), "CExtensionManager::initFileSystem: createKLStore() failed, status = %d!");
    for (const SLibraryFolder& folder : kTempFolders) {
        KELTO_TRY(createLibraryFolder(folder, "()"), "CExtensionManager::initFileSystem: %s() failed, status = %d!",
                  folder.step);
    }
    return kOk;
}

void removeUpdateTempFolder()
{
    CFileOperation::deleteFile(CKeltoContext::getUpdateTempFolder());
}

// The catalogue

int createDBPath(std::string& file)
{
    std::string folder;
    KELTO_TRY(libraryPath(kMachineData, "Configuration\\DB", folder),
              "CExtensionManager::createDBPath: getTokenValue() failed, status = %d!");
    file = platform::joinPath(folder, "Kelto.db");

    const EntryKind kind = kindOf(folder);
    const bool isNew = kind == EntryKind::Missing;
    if (isNew) {
        platform::createFolders(folder);
    } else if (kind != EntryKind::Folder) {
        KELTO_ERROR("CExtensionManager::createDBPath: A file with the same name as db path( %s ) exists!", file);
        return failWithPath(kFileExists, folder);
    }
    {
        // The catalogue may not exist yet, which is no failure of the start.
        const CMutedReturnData muted;
        KELTO_LOG_FAILURE(CUtility::makeWritableForAllUsers(isNew ? platform::parentPath(folder) : file),
                          "CExtensionManager::createDBPath: makeWritableForAllUsers() failed, status = %d!");
    }
    return isNew ? CUtility::makeWritableForAllUsers(folder) : kOk;
}

int initDatabase()
{
    std::string file;
    KELTO_TRY(createDBPath(file), "CExtensionManager::initDatabase: createDBPath() failed, status = %d!");
    KELTO_TRY(catalogue().startup(file), "CExtensionManager::initDBFile: createDBFile() failed, status = %d!");
    return kOk;
}

// The user

int initUser()
{
    std::string home;
    if (const int status = context().tokens.getTokenValue("$userhomefolder", home); status < 0) {
        KELTO_ERROR("CExtensionManager::initUser: failed to get token value for USER_HOME_FOLDER");
        return status;
    }
    if (platform::parentPath(home).empty()) {
        KELTO_ERROR("CExtensionManager::initUser: failed to get the user name from %s!", home);
        return kNoUserName;
    }
    setLogUserHomeFolder(home);

    const std::string name = platform::fileName(home);
    const int status = catalogue().getUserId(name, context().userId);
    if (status == kDbNoRow)
        return catalogue().addUser(name, context().userId);
    KELTO_TRY(status, "CExtensionManager::initUser: getUserId( username %s ) failed, status = %d!", name);
    return kOk;
}

/// Nothing for a path on a local disk.
std::optional<std::string> getUniversalName(const std::string& path)
{
    std::string name;
    const long result = platform::universalName(path, name);
    KELTO_DEBUG("WNetGetUniversalName, status = %d", result);
    if (result != 0)
        return std::nullopt;
    KELTO_DEBUG("WNetGetUniversalName, strUNC:%s", name);
    return name;
}

void initHomeFolderUNC()
{
    std::string profile;
    context().tokens.getTokenValue("$userhomefolder", profile);
    std::string home = platform::environmentHomeFolder();
    if (home.ends_with('\\'))
        home.pop_back();
    if (home == profile)
        return;
    context().homeFolderUNC = getUniversalName(home);
    KELTO_DEBUG("userHomeFolder:%s, pocoHomeFolder:%s, homeFolderUNC:%s", profile, home,
                context().homeFolderUNC.value_or(""));
}

} // namespace

int CExtensionManager::init(const std::string& locale, const KeltoInitInfo* info)
{
    context().clearReturnData();
    context().locale = locale;
    m_initInfo = info ? *info : KeltoInitInfo{};
    if (info)
        CElevatedFileOperationClient::getInstance().setReserved(info->reserved);

    if (const int status = context().tokens.init(); status < 0) {
        printLine("CExtensionManager::init: failed to init CKeltoTokenManager!");
        return status;
    }
    reportProgress(5);

    if (const int status = initLogger(); status < 0) {
        printLine("CExtensionManager::init: failed to init logger!");
        return status;
    }
    reportProgress(10);
    // From here on, what each call keeps in the temporary folder or stages beside a destination is in a journal,
    // which a start after a kill settles.
    const CJournal::SNoters noters = CJournal::temporariesNoters();
    context().noteTemporary = noters.temporary;
    context().endTemporaries = noters.end;
    platform::setStagingListener(noters.stagingFolder);

    KELTO_TRACE("CExtensionManager::init: init file system...");
    removeUpdateTempFolder();
    KELTO_TRY(initFileSystem(), "CExtensionManager::init: failed to init file system, status = %d!");
    reportProgress(15);

    KELTO_TRACE("CExtensionManager::init: init database...");
    KELTO_TRY(initDatabase(), "CExtensionManager::init: initDatabase() failed, status = %d!");
    reportProgress(20);

    KELTO_TRACE("CExtensionManager::init: init current user...");
    KELTO_TRY(initUser(), "CExtensionManager::init: initUser() failed, status = %d!");
    reportProgress(25);
    {
        // Its failures are only logged, so the details of its steps are nobody's.
        const CMutedReturnData muted;
        CReplacedFiles::settleAll();
    }

    KELTO_TRACE("CExtensionManager::init: create virtual product...");
    KELTO_TRY(createVirtualProduct(), "CExtensionManager::init: createVirtualProduct() failed, status = %d!");
    KELTO_TRACE("CExtensionManager::init: init product list...");
    KELTO_TRY(initProductList(false), "CExtensionManager::init: initProductList() failed, status is %d!");
    if (context().canAccessInternet()) {
        KELTO_TRACE("CExtensionManager::init: spawn a thread to download OndriConfig...");
        CDownloadOndriConfig::getInstance().start();
    }
    reportProgress(95);

    KELTO_TRACE("CExtensionManager::init: remove uninstalled products...");
    KELTO_LOG_FAILURE(removeUninstalledProduct(),
                      "CExtensionManager::init: removeUninstalledProduct() failed, status is %d!");
    reportProgress(100);

    KELTO_TRY(processPreinstalledExtension(),
              "CExtensionManager::init: processPreinstalledExtension() failed, status = %d!");
    initHomeFolderUNC();
    // A list of the hosts that was edited by hand is the likely reason for a machine without any.
    if (getProductList().empty()) {
        if (const std::string unlisted = CRelaykoWrapper::describeLinesWithoutTab(); !unlisted.empty())
            context().tellWarning(unlisted);
    }
    KELTO_TRACE("CExtensionManager::init: initialization is done!");
    return kOk;
}

int CExtensionManager::processPreinstalledExtension()
{
    int lastFailure = kOk;
    for (const auto& product : m_products) {
        if (const int status = product->processPreinstalledExtension(); status < 0) {
            KELTO_ERROR("CExtensionManager::processPreinstalledExtension: processPreinstalledExtension() failed for "
                        "product %s, status = %d!",
                        product->getProductName(), status);
            lastFailure = status;
        }
    }
    return lastFailure;
}

} // namespace CORVANE_KELTO
