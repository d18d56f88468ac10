#include "Extension/UndoLog.h"

#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

#include <optional>

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;

/// Whatever stands in the way of a rename is met again, and reported, by the copy that takes its place.
bool tryRename(const std::string& from, const std::string& to)
{
    try {
        return platform::fileSystem().rename(from, to);
    } catch (const Poco::Exception&) {
        return false;
    }
}

std::optional<std::vector<platform::FolderEntry>> entriesOfRealFolder(const std::string& path)
{
    try {
        if (platform::fileSystem().status(path).isRealFolder())
            return platform::fileSystem().list(path);
    } catch (const Poco::Exception&) {
    }
    return std::nullopt;
}

int deleteIfEmpty(const std::string& folder)
{
    EntryKind kind = EntryKind::Missing;
    bool isEmpty = false;
    KELTO_PASS(CFileOperation::inspect(folder, kind));
    if (kind == EntryKind::Folder)
        KELTO_PASS(CFileOperation::directoryIsEmpty(folder, isEmpty));
    return isEmpty ? CFileOperation::deleteFile(folder) : kOk;
}

} // namespace

CUndoLog::~CUndoLog()
{
    const CMutedReturnData muted; // the caller is to hear of the failure that led here
    bool backupsAreNeeded = false;
    for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
        const int status = undo(*step);
        if (status >= 0)
            continue;
        KELTO_ERROR("CUndoLog: failed to restore \"%s\" (kept as \"%s\"), status = %d!", step->path, step->backup,
                    status);
        backupsAreNeeded = backupsAreNeeded || !step->backup.empty();
    }
    if (backupsAreNeeded)
        m_backups.release();
}

int CUndoLog::undo(const SStep& step)
{
    switch (step.change) {
    case EChange::Created:
        return CFileOperation::deleteFile(step.path);
    case EChange::MadeFolder:
        return deleteIfEmpty(step.path);
    case EChange::RemovedFolder:
        return CFileOperation::makeDirectory(step.path);
    case EChange::MovedAside:
        return tryRename(step.backup, step.path) ? kOk : CFileOperation::copyFile(step.backup, step.path);
    case EChange::CopiedAside:
        // Renamed, the copy would bring the temporary folder's access rights along.
        return CFileOperation::copyFile(step.backup, step.path);
    }
    return kUnexpected;
}

int CUndoLog::makeDirectory(const std::string& path)
{
    std::vector<SStep> made;
    for (std::string folder = path; platform::isAbsolutePath(folder); folder = platform::parentPath(folder)) {
        EntryKind kind = EntryKind::Missing;
        KELTO_PASS(CFileOperation::inspect(folder, kind));
        if (kind != EntryKind::Missing)
            break;
        made.push_back({EChange::MadeFolder, folder});
    }
    m_steps.insert(m_steps.end(), made.rbegin(), made.rend());
    return CFileOperation::makeDirectory(path);
}

int CUndoLog::copyFile(const std::string& source, const std::string& destination)
{
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(destination, kind));
    if (kind == EntryKind::Folder)
        KELTO_PASS(takeAway(destination, kind));
    if (kind == EntryKind::Folder || kind == EntryKind::Missing) {
        m_steps.push_back({EChange::Created, destination});
        return CFileOperation::copyFile(source, destination);
    }

    bool moved = false;
    KELTO_PASS(tryMoveAside(destination, moved));
    if (!moved)
        KELTO_PASS(copyAside(destination));
    const int status = CFileOperation::copyFile(source, destination);
    // Some callers go on after a failed copy, so the old file comes back at once.
    if (status < 0 && (!moved || tryRename(m_steps.back().backup, destination)))
        m_steps.pop_back();
    return status;
}

int CUndoLog::copySpentFile(const std::string& source, const std::string& destination)
{
    try {
        if (platform::fileSystem().moveInPlaceOfCopy(source, destination)) {
            m_steps.push_back({EChange::Created, destination});
            return kOk;
        }
    } catch (const Poco::Exception&) {
        // The copy meets the same obstacle, and reports it.
    }
    return copyFile(source, destination);
}

int CUndoLog::deleteFile(const std::string& path)
{
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(path, kind));
    return kind == EntryKind::Missing ? kOk : takeAway(path, kind);
}

int CUndoLog::writeContentTofile(const std::string& path, const std::string& content)
{
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(path, kind));
    if (kind == EntryKind::Missing)
        m_steps.push_back({EChange::Created, path});
    else
        KELTO_PASS(copyAside(path));
    return forgetLastOnFailure(CUtility::writeContentTofile(path, content));
}

int CUndoLog::takeAway(const std::string& path, EntryKind kind)
{
    bool moved = false;
    KELTO_PASS(tryMoveAside(path, moved));
    if (moved)
        return kOk;

    // Entry by entry, so that a file in use stops the work before anything is gone that cannot be put back.
    if (const auto entries = entriesOfRealFolder(path)) {
        for (const platform::FolderEntry& entry : *entries)
            KELTO_PASS(takeAway(platform::joinPath(path, entry.name), entry.kind));
        m_steps.push_back({EChange::RemovedFolder, path});
        return CFileOperation::deleteFile(path);
    }
    KELTO_PASS(copyAside(path));
    const int status = CFileOperation::deleteFile(path);
    return kind == EntryKind::Folder ? status : forgetLastOnFailure(status);
}

int CUndoLog::tryMoveAside(const std::string& path, bool& moved)
{
    std::string backup;
    KELTO_PASS(nextBackupPath(backup));
    moved = tryRename(path, backup);
    if (moved)
        m_steps.push_back({EChange::MovedAside, path, std::move(backup)});
    return kOk;
}

int CUndoLog::copyAside(const std::string& path)
{
    std::string backup;
    KELTO_PASS(nextBackupPath(backup));
    const int status = CFileOperation::copyFile(path, backup);
    // A copy blames its destination, but the user has to be told which file to close.
    if (status == kSharingViolation || status == kLockViolation)
        return failWithPath(status, path);
    KELTO_PASS(status);
    m_steps.push_back({EChange::CopiedAside, path, std::move(backup)});
    return kOk;
}

/// A change of one file that failed has changed nothing, and whatever stopped it would stop the way back as well.
int CUndoLog::forgetLastOnFailure(int status)
{
    if (status < 0)
        m_steps.pop_back();
    return status;
}

int CUndoLog::nextBackupPath(std::string& backup)
{
    if (m_backups.path().empty()) {
        CTempPath folder(CUtility::getTempFolder());
        if (folder.path().empty())
            return kTokenNotFound;
        KELTO_PASS(CFileOperation::makeDirectory(folder.path()));
        m_backups = std::move(folder);
    }
    // A few hundred to a folder: after the commit, several threads delete them folder by folder, and the files of one
    // folder are deleted one at a time.
    constexpr size_t kPerFolder = 256;
    const std::string folder = platform::joinPath(m_backups.path(), std::to_string(m_backupCount / kPerFolder));
    if (m_backupCount % kPerFolder == 0)
        KELTO_PASS(CFileOperation::makeDirectory(folder));
    backup = platform::joinPath(folder, std::to_string(m_backupCount++));
    return kOk;
}

} // namespace CORVANE_KELTO
