#include "Util/FileOperation.h"

#include "Util/Context.h"
#include "Util/ElevatedFileOperationClient.h"
#include "Util/Log.h"
#include "Util/TempPath.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/HeldFile.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <optional>

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;
using platform::FileStatus;
using Elevated = CElevatedFileOperationClient;

/// Reads what is at a trimmed path. `whenDenied` gives the status when the user may not look.
template <class Answer, class WhenDenied>
int withStatus(const std::string& untrimmed, Answer answer, WhenDenied whenDenied)
{
    const std::string path = Poco::trim(untrimmed);
    if (path.empty())
        return failWithPath(kBadPath, untrimmed);
    try {
        return answer(path, platform::fileSystem().status(path));
    } catch (const Poco::FileAccessDeniedException&) {
        return whenDenied(path);
    } catch (const Poco::PathSyntaxException&) {
        KELTO_ERROR("File path \"%s\" is invalid when judging file existence.", path);
        return failWithPath(kBadPath, path);
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Error occurred when judging existence of \"%s\": %s.", path, error.displayText());
        return failWithPath(kInspectFailed, path);
    }
}

int testKind(const std::string& untrimmed, bool (*matches)(const FileStatus&), int mismatch,
             int (Elevated::*askServer)(const std::string&))
{
    return withStatus(
        untrimmed,
        [&](const std::string& path, const FileStatus& status) {
            if (status.exists())
                return matches(status) ? kOk : failWithPath(mismatch, path);
            KELTO_DEBUG("File doesn't exist: %s", path);
            return failWithPath(kFileNotFound, path);
        },
        [&](const std::string& path) { return (Elevated::getInstance().*askServer)(path); });
}

int inspectElevated(const std::string& path, EntryKind& kind)
{
    Elevated& server = Elevated::getInstance();
    kind = EntryKind::Missing;
    if (const int status = server.exist(path); status != kOk)
        return status == kFileNotFound ? kOk : status;
    const int status = server.isDirectory(path);
    kind = status == kOk ? EntryKind::Folder : EntryKind::File;
    return status == kFileNotFound ? kOk : status;
}

/// Whether the failure of a copy names its source, or a file below it, rather than its destination.
bool namesSource(const Poco::Exception& error, const std::string& from)
{
    const std::string source = platform::foldCase(": " + platform::normalizePath(platform::absolutePath(from)));
    const std::string message = platform::foldCase(error.message());
    return message.ends_with(source) || message.find(source + '\\') != std::string::npos;
}

/// Gives the status of a copy of `from` to `to`: kOk, or what it threw. Where the user's rights do not reach,
/// `whenDenied` takes the elevated route; what no other status names is `otherwise`.
template <class Copy, class WhenDenied>
int copyReported(const std::string& from, const std::string& to, const Copy& copy, const WhenDenied& whenDenied,
                 int otherwise = kCopyFailed)
{
    try {
        copy();
        return kOk;
    } catch (const Poco::FileNotFoundException&) {
        KELTO_ERROR("File not found in file copy operation: %s", from);
        return failWithPath(kFileNotFound, from);
    } catch (const Poco::PathNotFoundException&) {
        KELTO_ERROR("Path not found when copying \"%s\" to \"%s\"", from, to);
        return failWithPath(kPathNotFound, to);
    } catch (const Poco::FileAccessDeniedException& error) {
        KELTO_WARNING("Access denied when copying \"%s\" to \"%s\": %s", from, to, error.displayText());
        return whenDenied();
    } catch (const Poco::FileExistsException&) {
        KELTO_ERROR("File has already existed when copying \"%s\" to \"%s\"", from, to);
        return failWithPath(kFileExists, to);
    } catch (const Poco::PathSyntaxException& error) {
        KELTO_ERROR("Path syntax error when copying \"%s\" to \"%s\": %s", from, to, error.displayText());
        return failWithPath(kBadPath, from);
    } catch (const Poco::FileReadOnlyException&) {
        KELTO_ERROR("File is readonly when copying \"%s\" to \"%s\"", from, to);
        return failWithPath(kReadOnly, to);
    } catch (const Poco::CreateFileException& error) {
        KELTO_ERROR("Failed to create file when copying \"%s\" to \"%s\": %s", from, to, error.displayText());
        return failWithPath(kCreateFailed, to);
    } catch (const Poco::OpenFileException& error) {
        KELTO_ERROR("Failed to open file when copying \"%s\" to \"%s\": %s", from, to, error.displayText());
        return failWithPath(kOpenFailed, from);
    } catch (const Poco::ReadFileException& error) {
        KELTO_ERROR("Failed to read file when copying \"%s\" to \"%s\": %s", from, to, error.displayText());
        return failWithPath(kReadFailed, from);
    } catch (const Poco::WriteFileException& error) {
        KELTO_ERROR("Failed to write file when copying \"%s\" to \"%s\": %s", from, to, error.displayText());
        return failWithPath(kWriteFailed, to);
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("FileException thrown when copying \"%s\" to \"%s\": %s", from, to, error.displayText());
        // Another program may hold either file open.
        if (const int inUse = CFileOperation::inUseStatus(error, kOk))
            return failWithPath(inUse, namesSource(error, from) ? from : to);
        if (otherwise != kCopyFailed)
            return failWithPath(otherwise, to);
        context().setReturnData(kKeyDestinationPath, to);
        return failWithPath(kCopyFailed, from);
    }
}

int copyTrimmed(const std::string& from, const std::string& to)
{
    return copyReported(
        from, to, [&] { platform::replaceWithCopy(from, to); },
        [&] { return Elevated::getInstance().copyFile(from, to); });
}

} // namespace

int CFileOperation::exist(const std::string& path)
{
    return withStatus(
        path,
        [](const std::string& trimmed, const FileStatus& status) {
            return status.exists() ? kOk : failWithPath(kFileNotFound, trimmed);
        },
        [](const std::string& trimmed) { return Elevated::getInstance().exist(trimmed); });
}

bool CFileOperation::isPresent(const std::string& path)
{
    const CMutedReturnData muted;
    return exist(path) == kOk;
}

int CFileOperation::isDirectory(const std::string& path)
{
    const auto matches = [](const FileStatus& status) { return status.kind == EntryKind::Folder; };
    return testKind(path, matches, kNotAFolder, &Elevated::isDirectory);
}

int CFileOperation::isFile(const std::string& path)
{
    const auto matches = [](const FileStatus& status) { return status.kind == EntryKind::File; };
    return testKind(path, matches, kNotAFile, &Elevated::isFile);
}

int CFileOperation::isLink(const std::string& path)
{
    const auto matches = [](const FileStatus& status) { return status.isLink; };
    return testKind(path, matches, kNotALink, &Elevated::isLink);
}

int CFileOperation::inspect(const std::string& path, EntryKind& kind)
{
    return withStatus(
        path,
        [&](const std::string&, const FileStatus& status) {
            kind = status.kind;
            return kOk;
        },
        [&](const std::string& trimmed) { return inspectElevated(trimmed, kind); });
}

int CFileOperation::makeDirectory(const std::string& path)
{
    if (Poco::trim(path).empty())
        return failWithPath(kBadPath, path);
    if (isPresent(path)) {
        if (isDirectory(path) == kOk)
            return kOk;
        KELTO_ERROR("There is already a file with the same name as the directory \"%s\".", path);
        return failWithPath(kMakeFolderFailed, path);
    }
    try {
        platform::createFolders(path);
        return kOk;
    } catch (const Poco::PathNotFoundException&) {
        KELTO_ERROR("Path not found when creating directory \"%s\".", path);
        return failWithPath(kPathNotFound, path);
    } catch (const Poco::FileAccessDeniedException& error) {
        KELTO_NOTICE("Access denied when creating directory \"%s\": %s", path, error.displayText());
        return Elevated::getInstance().createDirectory(path);
    } catch (const Poco::PathSyntaxException& error) {
        KELTO_ERROR("Path syntax error when creating directory \"%s\": %s", path, error.displayText());
        return failWithPath(kBadPath, path);
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("FileException thrown when creating directory \"%s\": %s", path, error.displayText());
        return failWithPath(kMakeFolderFailed, path);
    }
}

int CFileOperation::copyFile(const std::string& source, const std::string& destination)
{
    const std::string from = Poco::trim(source);
    const std::string to = Poco::trim(destination);
    return from.empty() || to.empty() ? failWithPath(kBadPath, destination) : copyTrimmed(from, to);
}

int CFileOperation::copyToNewName(const std::string& source, const std::string& destination)
{
    const std::string from = Poco::trim(source);
    const std::string to = Poco::trim(destination);
    if (from.empty() || to.empty())
        return failWithPath(kBadPath, destination);
    return copyReported(
        from, to, [&] { platform::copyFileToNewName(from, to); },
        [&] { return Elevated::getInstance().copyFile(from, to); });
}

int CFileOperation::writeFile(const std::string& destination, const std::string& content)
{
    const std::string to = Poco::trim(destination);
    if (to.empty())
        return failWithPath(kBadPath, destination);
    const auto throughDraft = [&] {
        // The elevated route copies files: what it puts in place is written into a private folder first, where no
        // other user can put a draft of their own in its place.
        std::string draft;
        CTempPath folder;
        try {
            folder = CUtility::createPrivateTempFolder();
            if (folder.path().empty())
                return kTokenNotFound;
            draft = platform::joinPath(folder.path(), "draft");
            platform::writeNewFile(draft, content);
        } catch (const Poco::Exception&) {
            return failWithPath(kWriteFailed, to);
        }
        return Elevated::getInstance().copyFile(draft, to);
    };
    return copyReported(
        to, to, [&] { platform::replaceWithContent(to, content); }, throughDraft, kWriteFailed);
}

int CFileOperation::moveFile(const std::string& source, const std::string& destination)
{
    KELTO_TRY(copyFile(source, destination),
              "CFileOperation::moveFile: copyFile() failed to copy \"%s\" to \"%s\", status = %d!", source,
              destination);
    // Moved onto itself or onto a folder that held it, the source now lives only in the copy.
    if (platform::isSourceInCopyTarget(Poco::trim(source), Poco::trim(destination)))
        return kOk;
    KELTO_TRY(deleteFile(source), "CFileOperation::moveFile: deleteFile() failed for \"%s\", status = %d!", source);
    return kOk;
}

int CFileOperation::deleteFile(const std::string& untrimmed)
{
    const std::string path = Poco::trim(untrimmed);
    if (path.empty())
        return failWithPath(kBadPath, untrimmed);
    try {
        platform::removeTree(path);
        return kOk;
    } catch (const Poco::FileAccessDeniedException& error) {
        KELTO_WARNING("Access denied when deleting \"%s\": %s", path, error.displayText());
        return Elevated::getInstance().deleteFile(path);
    } catch (const Poco::PathSyntaxException& error) {
        KELTO_ERROR("Path syntax error when deleting \"%s\": %s", path, error.displayText());
        return failWithPath(kBadPath, path);
    } catch (const Poco::WriteFileException& error) {
        KELTO_ERROR("Failed to write file when deleting \"%s\": %s", path, error.displayText());
        return failWithPath(kWriteFailed, path);
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("FileException thrown when deleting \"%s\": %s", path, error.displayText());
        return failWithPath(inUseStatus(error, kDeleteFailed), path);
    }
}

int CFileOperation::directoryIsEmpty(const std::string& path, bool& isEmpty)
{
    try {
        isEmpty = platform::fileSystem().list(path).empty();
        return kOk;
    } catch (const Poco::FileAccessDeniedException&) {
        const int status = Elevated::getInstance().directoryIsEmpty(path);
        if (status != kOk && status != kFailed)
            return status;
        isEmpty = status == kOk;
        return kOk;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Failed to list files in directory \"%s\": %s", path, error.displayText());
        return failWithPath(kListFailed, path);
    }
}

int CFileOperation::inUseStatus(const Poco::Exception& error, int otherwise)
{
    if (error.message().starts_with("lock violation"))
        return kLockViolation;
    // A link that another user can change stays as it is, and stops the work as a file in use would.
    const std::string& message = error.message();
    return message.starts_with("sharing violation") || message.starts_with("link in the way") ? kSharingViolation
                                                                                              : otherwise;
}

int readOwnFile(const std::string& path, size_t limit, std::string& content)
{
    content.clear();
    std::string why;
    try {
        if (std::optional<std::string> read = platform::readOwnFile(path, limit, why)) {
            content = std::move(*read);
            return kOk;
        }
    } catch (const Poco::Exception& error) {
        why = error.displayText();
    }
    KELTO_WARNING("readOwnFile: refused \"%s\": %s", path, why);
    return failWithPath(kReadFailed, path);
}

} // namespace CORVANE_KELTO
