#include "Extension/UndoLog.h"

#include "Util/Context.h"
#include "Util/ElevatedFileOperationClient.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/HeldFile.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

#include <algorithm>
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

/// Whether a change that just failed with `status` may have acted all the same.
bool mayHaveActed(int status)
{
    const bool isElevated = status == kElevationUnavailable || status == kElevatedCopyFailed ||
                            status == kElevatedDeleteFailed || status == kElevatedMakeFolderFailed;
    return isElevated && CElevatedFileOperationClient::lastRequestWasLost();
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

bool isThere(const std::string& path)
{
    EntryKind kind = EntryKind::Missing;
    return CFileOperation::inspect(path, kind) >= 0 && kind != EntryKind::Missing;
}

/// Takes one step back: the one way back, for an operation that fails and for a start that settles a killed one.
/// What is not there was not made yet, or is taken back already.
int takeBack(const CJournal::SRecord& record)
{
    const std::string& tag = record.tag;
    if (tag == CJournal::kCreated)
        return isThere(record.path) ? CFileOperation::deleteFile(record.path) : kOk;
    if (tag == CJournal::kMade)
        return deleteIfEmpty(record.path);
    if (tag == CJournal::kRemoved)
        return isThere(record.path) ? kOk : CFileOperation::makeDirectory(record.path);
    if (tag != CJournal::kMoved && tag != CJournal::kCopied)
        return kOk;
    // Nothing set aside: the step did not act yet, or was taken back already.
    if (!isThere(record.aside))
        return kOk;
    // What was moved aside keeps its own access rights; a copy renamed would bring the temporary folder's along.
    if (tag == CJournal::kMoved && tryRename(record.aside, record.path))
        return kOk;
    return CFileOperation::copyFile(record.aside, record.path);
}

} // namespace

CUndoLog::CUndoLog(CJournal* journal) : m_journal(journal), m_lostAnswers(CElevatedFileOperationClient::lostAnswers())
{}

/// An elevated server that ended before it answered may have left what it staged; the journal names where, and stays
/// for the next start or operation to take it away.
void CUndoLog::keepJournalIfAnswersWereLost() const
{
    if (m_journal && CElevatedFileOperationClient::lostAnswers() != m_lostAnswers) {
        KELTO_WARNING("CUndoLog: an elevated server ended in a request, so \"%s\" stays", m_journal->name());
        m_journal->keep();
    }
}

void CUndoLog::commit()
{
    m_steps.clear();
    keepJournalIfAnswersWereLost();
}

CUndoLog::~CUndoLog()
{
    const CMutedReturnData muted; // the caller is to hear of the failure that led here
    if (!m_steps.empty())
        keepJournalIfAnswersWereLost();
    bool backupsAreNeeded = false;
    for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
        const int status = takeBack(step->record);
        if (status >= 0) {
            if (m_journal)
                m_journal->noteUndone(step->index);
            continue;
        }
        KELTO_ERROR("CUndoLog: failed to restore \"%s\" (kept as \"%s\"), status = %d!", step->record.path,
                    step->record.aside, status);
        // The steps before this one may need it taken back first: a start does the rest, once this process ends.
        if (m_journal) {
            m_journal->keep();
            m_backups.release();
            m_homeBackups.release();
            return;
        }
        backupsAreNeeded = backupsAreNeeded || !step->record.aside.empty();
    }
    if (backupsAreNeeded) {
        m_backups.release();
        m_homeBackups.release();
    }
}

std::vector<CTempPath> CUndoLog::takeAllBackups()
{
    std::vector<CTempPath> all;
    all.push_back(std::move(m_backups));
    if (!m_homeBackups.path().empty())
        all.push_back(std::move(m_homeBackups));
    return all;
}

namespace {

void giveWhole(const std::string& path, const std::string& home)
{
    CUtility::giveToOwnerOfHome(path, home);
    if (const auto entries = entriesOfRealFolder(path)) {
        for (const platform::FolderEntry& entry : *entries) {
            if (!entry.isLink)
                giveWhole(platform::joinPath(path, entry.name), home);
        }
    }
}

} // namespace

void CUndoLog::giveToHomesOwner(const std::string& path, bool isWhole) const
{
    if (!m_journal || !m_journal->isInPart(path))
        return;
    if (isWhole)
        giveWhole(path, *m_journal->partHome());
    else
        CUtility::giveToOwnerOfHome(path, *m_journal->partHome());
}

void CUndoLog::giveBackupToHomesOwner(const std::string& backup) const
{
    if (m_journal && m_journal->partHome() && CUtility::isBelowFolder(backup, *m_journal->partHome()))
        giveWhole(backup, *m_journal->partHome());
}

int CUndoLog::makeDirectory(const std::string& path)
{
    std::vector<SStep> made;
    for (std::string folder = path; platform::isAbsolutePath(folder); folder = platform::parentPath(folder)) {
        EntryKind kind = EntryKind::Missing;
        KELTO_PASS(CFileOperation::inspect(folder, kind));
        // A folder that is there already is no step, and needs no second look.
        if (kind == EntryKind::Folder && made.empty())
            return kOk;
        if (kind != EntryKind::Missing)
            break;
        made.push_back({{CJournal::kMade, folder, ""}});
    }
    std::vector<std::string> outermostFirst;
    for (auto step = made.rbegin(); step != made.rend(); ++step)
        outermostFirst.push_back(step->record.path);
    size_t record = nextRecord();
    if (!outermostFirst.empty())
        KELTO_PASS(note(CJournal::kMade, outermostFirst));
    for (auto step = made.rbegin(); step != made.rend(); ++step) {
        step->index = record++;
        m_steps.push_back(*step);
    }
    if (!m_journal || !m_journal->isInPart(path)) {
        KELTO_PASS(CFileOperation::makeDirectory(path));
        return kOk;
    }
    // In another user's home each folder is his before the next goes in it: killed in between, the operation leaves
    // at most one empty folder of its own there, which his start can take away, as he may change what his folders
    // hold; one of the operation's with another of its own in it would be beyond him.
    for (const std::string& folder : outermostFirst) {
        KELTO_PASS(CFileOperation::makeDirectory(folder));
        giveToHomesOwner(folder);
    }
    KELTO_PASS(CFileOperation::makeDirectory(path));
    giveToHomesOwner(path);
    return kOk;
}

int CUndoLog::copyFile(const std::string& source, const std::string& destination)
{
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(destination, kind));
    if (kind == EntryKind::Folder)
        KELTO_PASS(takeAway(destination, kind));
    if (kind == EntryKind::Folder || kind == EntryKind::Missing) {
        const size_t record = nextRecord();
        KELTO_PASS(note(CJournal::kCreated, {destination}));
        m_steps.push_back({{CJournal::kCreated, destination, ""}, record});
        KELTO_PASS(CFileOperation::copyFile(source, destination));
        giveToHomesOwner(destination);
        return kOk;
    }

    bool moved = false;
    KELTO_PASS(tryMoveAside(destination, moved));
    if (!moved)
        KELTO_PASS(copyAside(destination, kind));
    const int status = CFileOperation::copyFile(source, destination);
    if (status >= 0)
        giveToHomesOwner(destination);
    // Some callers go on after a failed copy, so the old file comes back at once.
    if (status < 0 && (mayHaveActed(status) ? takeBack(m_steps.back().record) >= 0
                                            : !moved || tryRename(m_steps.back().record.aside, destination)))
        m_steps.pop_back();
    return status;
}

int CUndoLog::copySpentFile(const std::string& source, const std::string& destination)
{
    // Where something stands, it is set aside first, and the copy takes its place: the record of a file put where
    // nothing stood would have the way back take that something away.
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(destination, kind));
    if (kind != EntryKind::Missing)
        return copyFile(source, destination);
    // The move, or the copy where it is refused, is one step with one record.
    const size_t record = nextRecord();
    KELTO_PASS(note(CJournal::kCreated, {destination}));
    m_steps.push_back({{CJournal::kCreated, destination, ""}, record});
    try {
        // What goes into place has to be on the disk before the rename that puts it there.
        platform::syncChangedFiles();
        if (platform::fileSystem().moveInPlaceOfCopy(source, destination)) {
            giveToHomesOwner(destination);
            return kOk;
        }
    } catch (const Poco::Exception&) {
        // The copy meets the same obstacle, and reports it.
    }
    KELTO_PASS(CFileOperation::copyFile(source, destination));
    giveToHomesOwner(destination);
    return kOk;
}

int CUndoLog::moveSpentFolder(const std::string& source, const std::string& destination, bool& moved)
{
    moved = false;
    // The way back deletes the folder with all it holds, so it has to be sure that nothing stood there.
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(destination, kind));
    if (kind != EntryKind::Missing)
        return kOk;
    const size_t record = nextRecord();
    KELTO_PASS(note(CJournal::kCreated, {destination}));
    try {
        platform::syncChangedFiles();
        moved = platform::fileSystem().moveInPlaceOfCopy(source, destination);
    } catch (const Poco::Exception&) {
        // The files one by one meet the same obstacle, and report it.
    }
    if (moved) {
        m_steps.push_back({{CJournal::kCreated, destination, ""}, record});
        giveToHomesOwner(destination, true);
    }
    return kOk;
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
    if (kind == EntryKind::Missing) {
        const size_t record = nextRecord();
        KELTO_PASS(note(CJournal::kCreated, {path}));
        m_steps.push_back({{CJournal::kCreated, path, ""}, record});
    } else {
        KELTO_PASS(copyAside(path, kind));
    }
    KELTO_PASS(forgetLastOnFailure(CUtility::writeContentTofile(path, content)));
    giveToHomesOwner(path);
    return kOk;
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
        const size_t record = nextRecord();
        KELTO_PASS(note(CJournal::kRemoved, {path}));
        m_steps.push_back({{CJournal::kRemoved, path, ""}, record});
        return CFileOperation::deleteFile(path);
    }
    KELTO_PASS(copyAside(path, kind));
    const int status = CFileOperation::deleteFile(path);
    return kind == EntryKind::Folder ? status : forgetLastOnFailure(status);
}

int CUndoLog::tryMoveAside(const std::string& path, bool& moved)
{
    std::string backup;
    KELTO_PASS(nextBackupPath(path, backup));
    const size_t record = nextRecord();
    KELTO_PASS(noteAside(CJournal::kMoved, path, backup));
    moved = tryRename(path, backup);
    if (moved)
        m_steps.push_back({{CJournal::kMoved, path, std::move(backup)}, record});
    return kOk;
}

int CUndoLog::copyAside(const std::string& path, EntryKind kind)
{
    std::string backup;
    KELTO_PASS(nextBackupPath(path, backup));
    // The copy can come back after a power loss only into the folders that were on the disk before it was made.
    try {
        platform::syncChanges();
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("CUndoLog: failed to put the folders of \"%s\" on the disk: %s!", path, error.displayText());
        return failWithPath(kWriteFailed, path);
    }
    const size_t record = nextRecord();
    KELTO_PASS(noteAside(CJournal::kCopied, path, backup));
    // A backup's name is new, and the caller has just looked at what it copies.
    const int status =
        kind == EntryKind::File ? CFileOperation::copyToNewName(path, backup) : CFileOperation::copyFile(path, backup);
    // A copy blames its destination, but the user has to be told which file to close.
    if (status == kSharingViolation || status == kLockViolation)
        return failWithPath(status, path);
    KELTO_PASS(status);
    m_steps.push_back({{CJournal::kCopied, path, backup}, record});
    giveBackupToHomesOwner(backup);
    // The copy, and its name, have to be on the disk before the step that replaces or deletes what it copied.
    try {
        platform::syncChanges();
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("CUndoLog: failed to put the copy of \"%s\" on the disk: %s!", path, error.displayText());
        return failWithPath(kWriteFailed, backup);
    }
    return kOk;
}

/// A change of one file that failed has changed nothing, and whatever stopped it would stop the way back as well;
/// unless the elevated server that made it ended before it answered, and so the step stays for the way back.
int CUndoLog::forgetLastOnFailure(int status)
{
    if (status < 0 && !mayHaveActed(status))
        m_steps.pop_back();
    return status;
}

int CUndoLog::nextBackupPath(const std::string& path, std::string& backup)
{
    const std::optional<std::string> home =
        m_journal && m_journal->isInPart(path) ? m_journal->partHome() : std::nullopt;
    CTempPath& backups = home ? m_homeBackups : m_backups;
    size_t& count = home ? m_homeBackupCount : m_backupCount;
    if (backups.path().empty()) {
        // What is set aside may be a file that only the user could read, and is copied back from here: no other
        // user may read it, or put something else in its place.
        // Named after the journal, which is this operation's alone, and noted in it before it is made: a kill at
        // any instant leaves no folder that a start does not find.
        CTempPath folder;
        std::string name;
        if (m_journal) {
            const std::string& journal = m_journal->name();
            name = "TMP_" + journal.substr(0, journal.rfind('.')) + (home ? "-home" : "");
        }
        try {
            folder = CUtility::createPrivateTempFolder(
                home, name, [&](const std::string& made) { return note(CJournal::kAside, {made}); });
        } catch (const Poco::Exception& error) {
            KELTO_ERROR("CUndoLog: failed to make a private folder for what is set aside: %s", error.displayText());
            return kMakeFolderFailed;
        }
        if (folder.path().empty())
            return kTokenNotFound;
        backups = std::move(folder);
    }
    // A few hundred to a folder: after the commit, several threads delete them folder by folder, and the files of one
    // folder are deleted one at a time.
    constexpr size_t kPerFolder = 256;
    const std::string folder = platform::joinPath(backups.path(), std::to_string(count / kPerFolder));
    if (count % kPerFolder == 0) {
        KELTO_PASS(CFileOperation::makeDirectory(folder));
        giveBackupToHomesOwner(folder);
        // What is set aside there can be found after a power loss only once the new folders are on the disk.
        try {
            platform::syncChanges();
        } catch (const Poco::Exception& error) {
            KELTO_ERROR("CUndoLog: failed to put \"%s\" on the disk: %s!", folder, error.displayText());
            return failWithPath(kWriteFailed, folder);
        }
    }
    backup = platform::joinPath(folder, std::to_string(count++));
    return kOk;
}

int CUndoLog::note(const char* tag, const std::vector<std::string>& paths) const
{
    return m_journal ? m_journal->add(tag, paths) : kOk;
}

int CUndoLog::noteAside(const char* tag, const std::string& path, const std::string& aside) const
{
    return m_journal ? m_journal->addAside(tag, path, aside) : kOk;
}

namespace {

/// What a step set aside comes back only if it is what the library made there: the temporary folder lies where other
/// users may reach.
bool isBelievableAside(const std::string& aside)
{
    std::string why;
    try {
        const platform::FileStatus status = platform::fileSystem().status(aside);
        if (status.isRealFolder() ? platform::isOwnFolder(aside, why) : platform::isOwnFile(aside, why))
            return true;
    } catch (const Poco::Exception& error) {
        why = error.displayText();
    }
    KELTO_WARNING("CUndoLog: refused \"%s\", which does not come back: %s", aside, why);
    return false;
}

/// Whether a step before `index` set aside what stood at `path`, or a folder above it.
bool wasSetAsideBefore(const std::vector<CJournal::SRecord>& records, size_t index, const std::string& path)
{
    const std::string key = platform::foldCase(path);
    for (size_t i = 0; i < index; ++i) {
        const CJournal::SRecord& record = records[i];
        if (record.tag != CJournal::kMoved && record.tag != CJournal::kCopied && record.tag != CJournal::kRemoved)
            continue;
        const std::string folder = platform::foldCase(record.path);
        if (key == folder || (key.starts_with(folder) && key[folder.size()] == '\\'))
            return true;
    }
    return false;
}

int undoRecorded(const std::vector<CJournal::SRecord>& records, size_t index,
                 const std::function<bool(const std::string&)>& isHeld)
{
    const CJournal::SRecord& record = records[index];
    const std::string& tag = record.tag;
    if (tag == CJournal::kCreated) {
        if (!isThere(record.path))
            return kOk;
        if (isHeld(record.path) && !wasSetAsideBefore(records, index, record.path)) {
            KELTO_NOTICE("CUndoLog: \"%s\" is recorded as placed, and stays", record.path);
            return kOk;
        }
        return takeBack(record);
    }
    if ((tag == CJournal::kMoved || tag == CJournal::kCopied) && isThere(record.aside) &&
        !isBelievableAside(record.aside))
        return kOk;
    return takeBack(record);
}

} // namespace

bool CUndoLog::rollBack(const CJournal::CLeft& left, const std::function<bool(const std::string&)>& isHeld)
{
    const std::vector<CJournal::SRecord>& records = left.records();
    size_t end = records.size();
    for (const CJournal::SRecord& record : records) {
        if (record.tag == CJournal::kUndone)
            end = std::min<size_t>(end, std::stoul(record.path));
    }
    const CMutedReturnData muted;
    for (size_t index = std::min(end, records.size()); index-- > 0;) {
        const CJournal::SRecord& record = records[index];
        if (record.tag != CJournal::kCreated && record.tag != CJournal::kMade && record.tag != CJournal::kRemoved &&
            record.tag != CJournal::kMoved && record.tag != CJournal::kCopied)
            continue;
        const int status = undoRecorded(records, index, isHeld);
        if (status < 0) {
            KELTO_WARNING("CUndoLog: failed to take back \"%s\" %s, which waits for a later start, status = %d",
                          record.tag, record.path, status);
            return false;
        }
        try {
            left.noteUndone(index);
        } catch (const Poco::Exception& error) {
            KELTO_WARNING("CUndoLog: failed to note the way back in \"%s\": %s", left.name(), error.displayText());
            return false;
        }
    }
    return true;
}

} // namespace CORVANE_KELTO
