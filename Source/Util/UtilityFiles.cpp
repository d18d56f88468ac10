#include "Util/Utility.h"

#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/TempPath.h"
#include "Util/WebTransfer.h"
#include "Util/Xml.h"
#include "platform/Files.h"
#include "platform/HeldFile.h"
#include "platform/Machine.h"
#include "platform/Path.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/LocalDateTime.h>
#include <Poco/String.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;

EntryKind kindOrMissing(const std::string& path)
{
    try {
        return platform::fileSystem().status(path).kind;
    } catch (const Poco::Exception&) {
        return EntryKind::Missing;
    }
}

std::string findFile(const std::string& folder, const char* relative)
{
    std::string path = platform::joinPath(folder, relative);
    return kindOrMissing(path) == EntryKind::File ? path : std::string();
}

/// The local time to the millisecond, moved on where it would repeat an earlier answer. The offset of the local time
/// is looked up once a minute, not for each name: Windows reads it from the registry, and an operation makes names by
/// the hundred.
std::string nextTempName()
{
    static std::mutex mutex;
    static Poco::Timestamp::TimeVal lastMillisecond = 0;
    static Poco::Timestamp offsetLookedUp = 0;
    static Poco::Timestamp::TimeVal offsetMilliseconds = 0;

    const std::lock_guard lock(mutex);
    const Poco::Timestamp now;
    if (offsetLookedUp == 0 || now - offsetLookedUp >= 60 * Poco::Timestamp::resolution()) {
        offsetMilliseconds = Poco::Timestamp::TimeVal{Poco::LocalDateTime(now).tzd()} * 1000;
        offsetLookedUp = now;
    }
    lastMillisecond = std::max(now.epochMicroseconds() / 1000 + offsetMilliseconds, lastMillisecond + 1);
    return Poco::DateTimeFormatter::format(Poco::Timestamp(lastMillisecond * 1000), "TMP_%Y%m%d%H%M%S%i");
}

/// Only a copy gets past a refusal, since only copying has an elevated form.
int readThroughCopy(const std::string& path, std::string& content, uint64_t limit)
{
    // Where nobody else can put a file of their own in the copy's place before it is read.
    const CTempPath folder = CUtility::createPrivateTempFolder();
    if (folder.path().empty())
        return kTokenNotFound;
    const std::string copy = platform::joinPath(folder.path(), "copy");
    KELTO_PASS(CFileOperation::copyFile(path, copy));
    content = platform::readFile(copy, limit);
    return kOk;
}

} // namespace

std::string CUtility::findLbdFile(const std::string& folder)
{
    try {
        for (const platform::FolderEntry& entry : platform::fileSystem().list(folder)) {
            if (entry.kind == EntryKind::File && Poco::toLower(entry.name).ends_with(".lbd"))
                return Poco::toLower(platform::joinPath(folder, entry.name));
        }
    } catch (const Poco::Exception&) {
    }
    return {};
}

std::string CUtility::findManifestFile(const std::string& folder)
{
    return findFile(folder, "HVLX/manifest.xml");
}

std::string CUtility::findSignatureFile(const std::string& folder)
{
    return findFile(folder, "META-INF/signatures.xml");
}

std::string CUtility::findMetaInfoFile(const std::string& folder)
{
    return findFile(folder, "metainfo");
}

int CUtility::makeWritableForAllUsers(const std::string& path)
{
    if (CFileOperation::exist(path) != kOk) {
        KELTO_ERROR("CUtility::makeWritableForAllUsers: %s does NOT exist!", path);
        return failWithPath(kFileNotFound, path);
    }
    switch (platform::grantAllUsers(path)) {
    case platform::GrantResult::Started:
        KELTO_TRACE("CUtility::makeWritableForAllUsers: Succeed to make writable for all users.");
        return kOk;
    case platform::GrantResult::PathNotConvertible:
        KELTO_ERROR("CUtility::makeWritableForAllUsers: MultiByteToWideChar() failed for path %s!", path);
        context().setReturnData(kKeyToken, path);
        return kPathNotConvertible;
    default:
        KELTO_TRACE("CUtility::makeWritableForAllUsers: failed to make %s writable for all users", path);
        return failWithPath(kGrantFailed, path);
    }
}

int CUtility::readContentFromFile(const std::string& path, std::string& content, uint64_t limit)
{
    // A file that is not there reads as empty, which is nobody's failure.
    if (Poco::trim(path).empty())
        return failWithPath(kBadPath, path);
    try {
        try {
            content = platform::readFile(Poco::trim(path), limit);
            return kOk;
        } catch (const Poco::FileNotFoundException&) {
            return kOk;
        } catch (const Poco::PathNotFoundException&) {
            return kOk;
        } catch (const Poco::FileAccessDeniedException&) {
            // Where the user may not look, only the elevated route tells whether it is there.
            platform::EntryKind kind = platform::EntryKind::Missing;
            KELTO_PASS(CFileOperation::inspect(path, kind));
            return kind == platform::EntryKind::Missing ? kOk : readThroughCopy(path, content, limit);
        }
    } catch (const platform::FileTooLargeException& error) {
        KELTO_ERROR("CUtility::readContentFromFile: refused \"%s\", which is left as it is: %s", path,
                    error.displayText());
        return failWithPath(kReadFailed, path);
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("CUtility::readContentFromFile: failed to read \"%s\": %s", path, error.displayText());
        return failWithPath(CFileOperation::inUseStatus(error, kReadFailed), path);
    }
}

int CUtility::writeContentTofile(const std::string& path, const std::string& content)
{
    return CFileOperation::writeFile(path, content);
}

namespace {

/// A path in `folder` that names nothing and was never given out before.
std::string newTempPath(const std::string& folder)
{
    for (;;) {
        std::string path = platform::joinPath(folder, nextTempName());
        if (kindOrMissing(path) != EntryKind::Missing)
            continue;
        if (context().noteTemporary)
            context().noteTemporary(path);
        return path;
    }
}

} // namespace

std::string CUtility::getTempFolder()
{
    std::string shared;
    if (const int status = context().tokens.getTokenValue("$shareddatafolder", shared); status < 0) {
        KELTO_ERROR("CUtility::getTempFolder: getSharedTokenValue() failed, status = %d!", status);
        return {};
    }
    return newTempPath(platform::joinPath(shared, kLibraryFolder) + "\\Temp");
}

void CUtility::giveToOwnerOfHome(const std::string& path, const std::string& home)
{
    for (std::string each = path; isBelowFolder(each, home) && platform::foldCase(each) != platform::foldCase(home);
         each = platform::parentPath(each)) {
        try {
            platform::giveToOwnerOf(each, home);
        } catch (const Poco::Exception& error) {
            KELTO_WARNING("CUtility::giveToOwnerOfHome: \"%s\" stays the caller's: %s", each, error.displayText());
        }
    }
}

CTempPath CUtility::createPrivateTempFolder(const std::optional<std::string>& home, const std::string& name,
                                            const std::function<int(const std::string&)>& beforeMaking)
{
    // Among the user's own things, where no other user can rename a folder on the way, as nobody but the owner may
    // in the shared temporary folder only where the bit that says so is set, which the caller often cannot set.
    std::string data;
    if (const int status = context().tokens.getTokenValue("$userdatafolder", data); status < 0) {
        KELTO_ERROR("CUtility::createPrivateTempFolder: getTokenValue() failed, status = %d!", status);
        return {};
    }
    // In another user's home, the way to it is his to rename: it is closed to everybody else.
    std::optional<platform::AlsoTrusted> trusted;
    if (home) {
        replaceUserHomeFolder(data, *home);
        trusted.emplace(*home);
    }
    const std::string parent = platform::joinPath(platform::joinPath(data, kLibraryFolder), "Private");
    bool isParentMade = false;
    for (int tries = 0;; ++tries) {
        std::string path = name.empty() ? newTempPath(parent) : platform::joinPath(parent, name);
        if (beforeMaking && beforeMaking(path) < 0)
            throw Poco::WriteFileException("the journal of the operation", path);
        try {
            std::shared_ptr<void> hold = platform::fileSystem().createPrivateFolder(path);
            if (home)
                giveToOwnerOfHome(path, *home);
            return CTempPath(std::move(path), std::move(hold));
        } catch (const Poco::FileExistsException&) {
            // Another process of the user's took the name first, and the next one is free; a name of the caller's
            // own stays his.
            if (tries >= 100 || !name.empty())
                throw;
        } catch (const Poco::PathNotFoundException&) {
            if (std::exchange(isParentMade, true))
                throw;
            platform::createFolders(platform::parentPath(parent));
            try {
                platform::fileSystem().createPrivateFolder(parent);
            } catch (const Poco::FileExistsException&) {
            }
        } catch (const Poco::FileAccessDeniedException& error) {
            KELTO_ERROR("CUtility::createPrivateTempFolder: refused to work in \"%s\": %s", path, error.displayText());
            throw;
        }
    }
}

bool CUtility::getFileVersion(const std::string& modulePath, std::string& version)
{
    unsigned numbers[4] = {};
    const platform::VersionResult result = platform::fileVersion(modulePath, numbers);
    if (result == platform::VersionResult::NoInformation)
        KELTO_DEBUG("Failed to get file version information size");
    else if (result == platform::VersionResult::Unreadable)
        KELTO_DEBUG("Failed to get version information");
    else if (result == platform::VersionResult::Found)
        version = formatText("%d.%d.%d", {numbers[0], numbers[1], numbers[2]});
    return result == platform::VersionResult::Found;
}

std::string CUtility::getOndriConfigVersion(const std::string& source, bool isFile)
{
    try {
        const XmlDocument document =
            parseXml(isFile ? platform::readFile(source, kDocumentLimits.maxBodySize) : source);
        const auto roots = childElements(*document, "Configuration");
        if (roots.empty())
            KELTO_ERROR("can't find the root node: Configuration");
        else if (!roots[0]->hasAttribute("version"))
            KELTO_ERROR("can't find the attribute node: Version");
        else
            return roots[0]->getAttribute("version");
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("%s", error.displayText());
    }
    return {};
}

} // namespace CORVANE_KELTO
