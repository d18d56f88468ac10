// Installing and removing for every local user, one after the other. A failure for one does not stop the others, and
// the first is the result. The users for whom it was done are left in the return data; the caller, which may have no
// console at all, words them, and the log tells each user's outcome. Each user has an equal stretch of the operation's
// progress, in the order of the users.
#include "Manager/ExtensionManager.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/Progress.h"
#include "Manager/InstallRun.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Path.h"

#include <Poco/String.h>

namespace CORVANE_KELTO {
namespace {

void reportInstall(const std::string& packagePath, const std::string& userName, int status)
{
    if (status == kOk) {
        KELTO_DEBUG("CExtensionManager::installExtensionForAll:Install extension %s for user %s successfully",
                    packagePath, userName);
    } else {
        KELTO_DEBUG(
            "CExtensionManager::installExtensionForAll failed:Failed to install extension %s for user %s, status is %d",
            packagePath, userName, status);
    }
}

void reportStop(const std::string& reason)
{
    KELTO_DEBUG("CExtensionManager::installExtensionForAll failed:%s", reason);
}

void reportRemoval(const std::string& extName, const std::string& userName, int status)
{
    if (status == kOk) {
        KELTO_DEBUG("CExtensionManager::removeExtensionForAll:Remove extension %s for user %s successfully", extName,
                    userName);
    } else {
        KELTO_DEBUG("CExtensionManager::removeExtensionForAll:Failed to remove extension %s for user %s, status is %d",
                    extName, userName, status);
    }
}

void publishUsers(const std::vector<std::string>& names)
{
    for (size_t i = 0; i < names.size(); ++i)
        context().setReturnData(kKeyDoneForUser + std::to_string(i), names[i]);
}

} // namespace

int CExtensionManager::getUserHomeDirectories(std::vector<SUserHomeInfo>& users)
{
    users.clear();
    std::vector<std::string> homes;
    KELTO_TRY(CUtility::fetchAllUserHomeFolder(homes),
              "CExtensionManager::getUserHomeDirectories: fetchAllUserHomeFolder() failed, status is %d!");
    if (homes.empty()) {
        KELTO_ERROR("CExtensionManager::getUserHomeDirectories: failed to get the user home folder!");
        return kNoUsers;
    }
    for (const std::string& home : homes) {
        if (platform::parentPath(home).empty()) {
            KELTO_ERROR("CExtensionManager::getUserHomeDirectories: failed to get the username from \"%s\"!", home);
            return kNoUserName;
        }
        users.push_back({0, platform::fileName(home), home});
    }
    return kOk;
}

int CExtensionManager::initAllUserInfo(std::vector<SUserHomeInfo>& users)
{
    KELTO_TRY(getUserHomeDirectories(users),
              "CExtensionManager::initAllUserInfo: getUserHomeDirectories() failed, status is %d!");
    for (SUserHomeInfo& user : users) {
        const int status = catalogue().getUserId(user.UserName, user.UserID);
        if (status == kDbNoRow)
            KELTO_TRY(catalogue().addUser(user.UserName, user.UserID),
                      "CExtensionManager::initAllUserInfo: addUser( username %s ) failed, status = %d!", user.UserName);
        else
            KELTO_TRY(status, "CExtensionManager::initAllUserInfo: getUserId( username %s ) failed, status = %d!",
                      user.UserName);
    }
    return kOk;
}

int CExtensionManager::installExtensionForAll(const std::string& packagePath, const KeltoCallbacks* callbacks)
{
    std::vector<SUserHomeInfo> users;
    KELTO_TRY(initAllUserInfo(users),
              "CExtensionManager::InstallExtensionForAll: initAllUserInfo() failed, status is %d!");

    SInstallRun run{.flags = kOpInstallForAll};
    int firstFailure = kOk;
    bool isDoneForAnybody = false;
    std::vector<std::string> done;
    for (size_t i = 0; i < users.size(); ++i) {
        const SUserHomeInfo& user = users[i];
        run.user = user;
        int status = kOk;
        {
            const CProgressRun::CStretch stretch = CProgressRun::CStretch::share(i, users.size());
            status = runInstall(packagePath, callbacks, nullptr, run);
        }
        isDoneForAnybody = isDoneForAnybody || status == kOk;
        if (firstFailure == kOk)
            firstFailure = status;

        if (status == kNotForAllUsers) {
            reportStop("Addonry is not able to install this type exteniosn for all, please do not use install_for_all");
            break;
        }
        if (!(run.flags & kOpSignatureVerified)) {
            reportStop("Failed before validate done at the first user, stop installing! status is " +
                       std::to_string(status));
            break;
        }
        reportInstall(packagePath, user.UserName, status);
        if (status == kOk)
            done.push_back(user.UserName);
    }
    if (isDoneForAnybody)
        CProgress(callbacks, KELTO_PHASE_INSTALL, 0, 100).finish();
    publishUsers(done);
    return firstFailure;
}

void CExtensionManager::publishOtherUsersWith(const std::string& extName, bool enabledOnly)
{
    std::vector<SUserHomeInfo> users;
    if (getUserHomeDirectories(users) != kOk)
        return;
    size_t count = 0;
    for (const SUserHomeInfo& user : users) {
        int userId = -1;
        int extId = -1;
        bool found = false;
        bool enabled = false;
        std::string version;
        // A user whom the catalogue does not know yet has nothing installed.
        if (catalogue().getUserId(user.UserName, userId) == kOk && userId != context().userId &&
            catalogue().getExtensionHandleForUser(userId, extName, extId) == kOk &&
            (!enabledOnly ||
             (catalogue().getExtensionStateByName(extName, extId, found, enabled, version, true, userId) == kOk &&
              found && enabled)))
            context().setReturnData(kKeyKeptForUser + std::to_string(count++), user.UserName);
    }
}

std::string CExtensionManager::otherUsersInstead(const std::string& extName)
{
    std::vector<SUserHomeInfo> users;
    if (getUserHomeDirectories(users) != kOk)
        return {};
    std::string current;
    std::vector<std::string> others;
    // The catalogue numbers its users as it meets them, and an install for all users meets every user it reaches. One
    // other user alone may as well have installed it for himself.
    int latestOther = -1;
    for (const SUserHomeInfo& user : users) {
        int userId = -1;
        int extId = -1;
        if (catalogue().getUserId(user.UserName, userId) != kOk)
            continue;
        if (userId == context().userId) {
            current = user.UserName;
        } else if (catalogue().getExtensionHandleForUser(userId, extName, extId) == kOk) {
            others.push_back(user.UserName);
            latestOther = std::max(latestOther, userId);
        }
    }
    if (current.empty() || others.empty())
        return {};
    if (others.size() >= 2 && others.size() + 1 == users.size() && latestOther < context().userId)
        return extName + " is installed for every other user of the machine, " +
               Poco::cat(std::string(", "), others.begin(), others.end()) + ", who were there before " + current +
               ": an install for all users reaches only the users that the machine has then, so install it again "
               "with --all-users, which reaches " +
               current + " too.";
    return extName + " is not installed for the user " + current + ", but for the users " +
           Poco::cat(std::string(", "), others.begin(), others.end()) + ": run it as one of them.";
}

void CExtensionManager::warnOfOtherUsersVersions(int handle)
{
    SExtBasicInfo installed;
    std::vector<int> productIds;
    std::vector<SUserHomeInfo> users;
    if (catalogue().getExtBasicInfoById(handle, installed, productIds) != kOk || getUserHomeDirectories(users) != kOk)
        return;
    std::vector<std::string> others;
    for (const SUserHomeInfo& user : users) {
        int userId = -1;
        int extId = -1;
        SExtBasicInfo theirs;
        if (catalogue().getUserId(user.UserName, userId) == kOk && userId != context().userId &&
            catalogue().getExtensionHandleForUser(userId, installed.ExtName, extId) == kOk &&
            catalogue().getExtBasicInfoById(extId, theirs, productIds) == kOk &&
            theirs.ExtVersion != installed.ExtVersion)
            others.push_back(user.UserName + " (" + theirs.ExtVersion + ")");
    }
    if (!others.empty())
        KELTO_ADVISE("Other users keep their versions of %s: %s. An install for one user changes only that user's; to "
                     "update it for every user, install the package for all users.",
                     installed.ExtName, Poco::cat(std::string(", "), others.begin(), others.end()));
}

int CExtensionManager::removeExtensionForAll(const std::string& extName, const KeltoStateCallbacks* callbacks)
{
    std::vector<SUserHomeInfo> users;
    KELTO_TRY(initAllUserInfo(users),
              "CExtensionManager::removeExtensionForAll: initAllUserInfo() failed, status is %d!");

    const KeltoStateCallbacks table = callbacks ? *callbacks : KeltoStateCallbacks{};
    int firstFailure = kOk;
    bool isDoneForAnybody = false;
    std::vector<std::string> done;
    for (size_t i = 0; i < users.size(); ++i) {
        const SUserHomeInfo& user = users[i];
        int extId = -1;
        int status = catalogue().getExtensionHandleForUser(user.UserID, extName, extId);
        if (status < 0) {
            KELTO_DEBUG(
                "CExtensionManager::removeExtensionForAll: Can not get handle by user name %s and extension name %s",
                user.UserName, extName);
        } else {
            context().clearReturnData();
            {
                const CProgressRun::CStretch stretch = CProgressRun::CStretch::share(i, users.size());
                status = uninstallExtension(extId, &table, &user);
            }
            isDoneForAnybody = isDoneForAnybody || status == kOk;
            reportRemoval(extName, user.UserName, status);
            if (status == kOk)
                done.push_back(user.UserName);
        }
        if (firstFailure == kOk && status != kDbNoRow)
            firstFailure = status;
    }
    // Users who do not have the extension take no time, and the last of them may come last.
    if (isDoneForAnybody)
        CProgress(&table, KELTO_PHASE_UNINSTALL, 0, 100).finish();
    publishUsers(done);
    return firstFailure;
}

} // namespace CORVANE_KELTO
