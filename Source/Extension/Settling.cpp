#include "Extension/ReplacedFiles.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/JournalReach.h"
#include "Extension/KeptPlaces.h"
#include "Extension/UndoLog.h"
#include "Util/Context.h"
#include "Util/ElevatedFileOperationClient.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"
#include "platform/HeldFile.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <algorithm>
#include <memory>
#include <set>

namespace CORVANE_KELTO {
using namespace kept;
namespace {

using platform::EntryKind;

bool isFile(const std::string& path)
{
    EntryKind kind = EntryKind::Missing;
    return CFileOperation::inspect(path, kind) == kOk && kind == EntryKind::File;
}

std::string userRoot()
{
    const std::string& store = context().perUserKLStorePath;
    return store.empty() ? store : platform::joinPath(store, kReplacedFolder);
}

std::vector<std::string> storeRoots()
{
    std::vector<std::string> roots;
    for (const std::string& root : {CReplacedFiles::machineRoot(), userRoot()}) {
        if (!root.empty())
            roots.push_back(root);
    }
    return roots;
}

/// The machine's lock of operations, held alone by the elevated server until this goes, which gives the server's share
/// back.
class CHeldByServer {
public:
    explicit CHeldByServer(std::string lock) : m_lock(std::move(lock)) {}
    ~CHeldByServer() { CElevatedFileOperationClient::getInstance().shareOperations(m_lock); }
    CHeldByServer(const CHeldByServer&) = delete;
    CHeldByServer& operator=(const CHeldByServer&) = delete;

private:
    std::string m_lock;
};

} // namespace

void CReplacedFiles::settleAll()
{
    // Nobody asked for this work, so it asks for no raised rights: what needs them waits for an operation.
    const CElevatedFileOperationClient::CWithheld withheld;
    try {
        // The lock of operations is made here, by the first start, so that every operation finds it.
        if (!machineRoot().empty())
            platform::tryLockAlone(platform::joinPath(machineRoot(), kLockFile));
        if (!userLock().empty())
            platform::tryLockAlone(userLock(), true);
    } catch (const Poco::Exception&) {
    }
    settleAllLeft();
}

void CReplacedFiles::settleBeforeOperation()
{
    settleAllLeft();
}

void CReplacedFiles::settleAllLeft()
{
    const CMutedReturnData muted; // nobody asked for this work
    // Made only when a journal was left, since an operation runs this first, every time.
    std::unique_ptr<const CReplacedFiles> none;
    const auto settle = [&none](const CJournal::CLeft& left) {
        if (!none)
            none.reset(new CReplacedFiles(-1, std::nullopt, false)); // the constructor is this class's own
        return none->settleLeft(left);
    };
    // What a journal's way back needs lies in the temporary folder, so the journals of the temporary files come
    // last, and only when nothing else waits.
    bool isAnyLeft = false;
    CJournal::forEachLeft([&](const CJournal::CLeft& left) {
        if (CJournal::namesOnlyTemporaries(left.records()))
            return false;
        const bool isSettled = settle(left);
        isAnyLeft = isAnyLeft || !isSettled;
        return isSettled;
    });
    if (!isAnyLeft)
        CJournal::forEachLeft([&](const CJournal::CLeft& left) {
            return CJournal::namesOnlyTemporaries(left.records()) && settle(left);
        });
}

namespace {

/// The last, which for a part names the one that was made.
const CJournal::SRecord* findRecord(const std::vector<CJournal::SRecord>& records, const char* tag)
{
    const auto found = std::find_if(records.rbegin(), records.rend(),
                                    [&](const CJournal::SRecord& record) { return record.tag == tag; });
    return found == records.rend() ? nullptr : &*found;
}

/// The journal with each record that a part in `home` has (`isInside` false) or cannot have (true) left out. The
/// part's journal lies in the library's folder of that home.
CJournal::CLeft withoutRecordsBelow(const CJournal::CLeft& left, const std::string& home, bool isInside,
                                    const std::string& partPath)
{
    const std::string library = platform::parentPath(platform::parentPath(partPath));
    std::vector<CJournal::SRecord> records = left.records();
    for (CJournal::SRecord& record : records) {
        if (record.tag == CJournal::kStaging || record.tag == CJournal::kUndone || record.tag == CJournal::kCommit ||
            record.tag == CJournal::kHome)
            continue;
        const bool isBelow = CJournal::isInPart(record.path, home, library) &&
                             (record.aside.empty() || CUtility::isBelowFolder(record.aside, home));
        if (isBelow == isInside)
            continue;
        if (isInside)
            KELTO_WARNING("CReplacedFiles::settleAll: refused \"%s\" %s of \"%s\": it lies outside the home of the "
                          "part, \"%s\"",
                          record.tag, record.path, left.name(), home);
        record = {.tag = "refused"};
    }
    return left.withRecords(std::move(records));
}

} // namespace

bool CReplacedFiles::settleLeft(const CJournal::CLeft& journal) const
{
    // The part of an operation for all users that lies in this user's home: its records decide only what lies there,
    // and only this user's start, or that of the administrator whose journal names it, settles it.
    if (const CJournal::SRecord* home = findRecord(journal.records(), CJournal::kHome)) {
        std::string own;
        std::string universalName;
        context().getHomeFolderUNC(own, universalName);
        if (platform::foldCase(platform::normalizePath(own)) !=
            platform::foldCase(platform::normalizePath(home->path))) {
            KELTO_WARNING("CReplacedFiles::settleAll: refused \"%s\", the part of an operation in \"%s\", which is "
                          "not this user's home",
                          journal.name(), home->path);
            return false;
        }
        return settleRecords(
            withoutRecordsBelow(journal, home->path, true, platform::joinPath(CJournal::folder(), journal.name())));
    }
    const CJournal::SRecord* part = findRecord(journal.records(), CJournal::kPart);
    if (!part)
        return settleRecords(journal);
    // Whoever holds the part settles that user's home: the user at his own start, or this start with the records
    // of its own journal; the other finds it done. What the user owns there is believed as his.
    const std::string& partHome = part->aside;
    bool isSettled = false;
    const CJournal::EPart held = CJournal::holdPart(part->path, partHome, [&](const CJournal::CLeft&) {
        const platform::AlsoTrusted trusted(partHome);
        isSettled = settleRecords(journal);
        return isSettled;
    });
    switch (held) {
    case CJournal::EPart::Held:
        if (isSettled)
            catalogue().removeConfigValueByKey(CJournal::committedName(platform::fileName(part->path)));
        return isSettled;
    case CJournal::EPart::InUse:
        KELTO_NOTICE("CReplacedFiles::settleAll: the part \"%s\" of \"%s\" is settled elsewhere, so it waits",
                     part->path, journal.name());
        return false;
    case CJournal::EPart::Gone: {
        const platform::AlsoTrusted trusted(partHome);
        return settleRecords(withoutRecordsBelow(journal, partHome, false, part->path));
    }
    case CJournal::EPart::Refused:
        break;
    }
    const platform::AlsoTrusted trusted(partHome);
    return settleRecords(journal);
}

bool CReplacedFiles::settleRecords(const CJournal::CLeft& journal) const
{
    const CJournal::CLeft left = withinReach(journal);
    const std::vector<CJournal::SRecord>& records = left.records();
    const auto has = [&](const char* tag) {
        return std::any_of(records.begin(), records.end(),
                           [&](const CJournal::SRecord& record) { return record.tag == tag; });
    };
    // Killed between the catalogue's commit and the journal's, an operation is known to the catalogue by name; killed
    // just after the journal's, the catalogue still names it.
    std::string committedInCatalogue;
    const std::string committedName = CJournal::committedName(left.name());
    if (catalogue().getConfigValueByKey(committedName, committedInCatalogue) < 0 && !has(CJournal::kCommit)) {
        KELTO_WARNING("CReplacedFiles::settleAll: cannot tell whether \"%s\" was committed, so it waits", left.name());
        return false;
    }
    const bool isCommitted = has(CJournal::kCommit) || !committedInCatalogue.empty();
    KELTO_NOTICE("CReplacedFiles::settleAll: %s \"%s\", which a stopped operation left",
                 isCommitted ? "carrying to its end" : "taking back", left.name());
    // First what the process staged, which is never whole, and which keeps a folder that it made from being empty;
    // then the way back, last step first; then what a stopped run put where nothing stood: none of it is kept, so
    // none of it may be taken for the host's. What was set aside goes last, once nothing needs it.
    bool isSettled = takeAwayStaged(records);
    isSettled =
        isSettled && (isCommitted || (CUndoLog::rollBack(left, [&](const std::string& path) { return isHeld(path); }) &&
                                      takeAwayLeftovers(records)));
    isSettled = isSettled && takeAwayAside(records);
    if (isSettled && !committedInCatalogue.empty()) {
        // Known as committed from the catalogue alone, the operation is noted so in its journal before the catalogue
        // forgets it: a start that stopped between the two would otherwise take back what was committed.
        try {
            if (!has(CJournal::kCommit))
                left.noteCommitted();
            catalogue().removeConfigValueByKey(committedName);
        } catch (const Poco::Exception& error) {
            KELTO_WARNING("CReplacedFiles::settleAll: failed to note the commit in \"%s\": %s", left.name(),
                          error.displayText());
            isSettled = false;
        }
    }
    if (!has(CJournal::kKept))
        return isSettled;

    // The places in the user's own store wait only for the user's own operations, whose lock nobody else can hold;
    // those beside the machine's store wait for every user's, whose lock only administrators can hold: a caller
    // without their rights has the elevated server hold it for him, which a start never asks.
    const auto tryAlone = [](const std::string& lock, bool isPrivate) -> std::shared_ptr<void> {
        try {
            return lock.empty() ? nullptr : platform::tryLockAlone(lock, isPrivate);
        } catch (const Poco::FileAccessDeniedException&) {
            if (!isPrivate && CElevatedFileOperationClient::getInstance().holdOperationsAlone(lock) == kOk)
                return std::make_shared<CHeldByServer>(lock);
        } catch (const Poco::Exception&) {
        }
        return nullptr;
    };
    const std::shared_ptr<void> aloneHere = tryAlone(userLock(), true);
    if (!aloneHere) {
        KELTO_NOTICE("CReplacedFiles::settleAll: an operation runs, so the kept places are settled at a later start");
        return false;
    }
    const std::shared_ptr<void> aloneOnMachine =
        tryAlone(machineRoot().empty() ? std::string() : platform::joinPath(machineRoot(), kLockFile), false);
    std::set<std::string> roots;
    std::set<std::string> ownRoots;
    for (const std::string& root : storeRoots())
        ownRoots.insert(folded(root));
    bool isAnyWaiting = false;
    for (const CJournal::SRecord& record : records) {
        if (record.tag != CJournal::kKept)
            continue;
        const std::string root = folded(platform::parentPath(platform::normalizePath(record.path)));
        if (!ownRoots.contains(root)) {
            logRefused(record.path, "no kept place of this user or of the machine");
            continue;
        }
        if (!aloneOnMachine && root == folded(machineRoot())) {
            isAnyWaiting = true;
            continue;
        }
        if (platform::fileSystem().status(record.path).exists())
            settle(record.path, roots);
    }
    for (const std::string& root : roots)
        deleteIfHoldingNothingBut(root, "");
    if (isAnyWaiting)
        KELTO_NOTICE("CReplacedFiles::settleAll: an operation runs, so the machine's kept places of \"%s\" are "
                     "settled at a later start",
                     left.name());
    return isSettled && !isAnyWaiting;
}

bool CReplacedFiles::isRecorded(const std::string& path) const
{
    if (!m_recorded) {
        std::vector<std::pair<std::string, bool>> placed;
        if (catalogue().getPlacedPaths(placed) < 0)
            return true; // what cannot be told is left
        m_recorded.emplace();
        for (const auto& [placedPath, isWhole] : placed) {
            m_recorded->first.insert(folded(placedPath));
            if (isWhole)
                m_recorded->second.push_back(folded(placedPath) + '\\');
        }
    }
    const std::string key = folded(path);
    if (m_recorded->first.contains(key))
        return true;
    return std::any_of(m_recorded->second.begin(), m_recorded->second.end(),
                       [&](const std::string& folder) { return key.starts_with(folder); });
}

bool CReplacedFiles::isHeld(const std::string& path) const
{
    if (!isRecorded(path))
        return false;
    std::vector<int> users;
    if (enabledUsers(path, -1, users) < 0 || !users.empty())
        return true;
    const std::string key = folded(path);
    return std::any_of(m_recorded->second.begin(), m_recorded->second.end(), [&](const std::string& folder) {
        return key.starts_with(folder) &&
               (enabledUsers(folder.substr(0, folder.size() - 1), -1, users) < 0 || !users.empty());
    });
}

/// A file that no extension holds and for which nothing is kept had nothing in its place before the stopped run. A
/// line that ends in a separator names a folder that the run made, and whose files are all its own; the folders stay,
/// as the run that completes the work expects. A journal that reached its commit names what the catalogue has recorded
/// since, and what the catalogue records is never taken away, whatever a journal says.
bool CReplacedFiles::takeAwayLeftovers(const std::vector<CJournal::SRecord>& records) const
{
    bool isSettled = true;
    for (const CJournal::SRecord& record : records) {
        if (record.tag != CJournal::kPlacing)
            continue;
        const std::string& path = record.path;
        if (path.ends_with('\\'))
            isSettled = takeAwayLeftoversIn(path.substr(0, path.size() - 1)) && isSettled;
        else
            isSettled = takeAwayLeftover(path) && isSettled;
    }
    return isSettled;
}

bool CReplacedFiles::takeAwayLeftoversIn(const std::string& folder) const
{
    if (isRecorded(folder))
        return true;
    std::vector<platform::FolderEntry> entries;
    if (listFolder(folder, entries) < 0)
        return false;
    bool isSettled = true;
    for (const platform::FolderEntry& entry : entries) {
        const std::string path = platform::joinPath(folder, entry.name);
        if (entry.isRealFolder())
            isSettled = takeAwayLeftoversIn(path) && isSettled;
        else if (entry.kind == EntryKind::File && !entry.isLink)
            isSettled = takeAwayLeftover(path) && isSettled;
    }
    return isSettled;
}

bool CReplacedFiles::takeAwayLeftover(const std::string& path) const
{
    std::vector<int> users;
    std::vector<SCopy> copies;
    if (!isFile(path) || isRecorded(path))
        return true;
    if (enabledUsers(path, -1, users) < 0 || readCopies(folderFor(path), copies) < 0)
        return false;
    if (!users.empty() || !copies.empty())
        return true;
    KELTO_TRACE("CReplacedFiles::settleAll: taking away \"%s\", which a stopped run left", path);
    if (const int status = CFileOperation::deleteFile(path); status < 0) {
        KELTO_WARNING("CReplacedFiles::settleAll: left \"%s\" for a later start or operation, status = %d", path,
                      status);
        return false;
    }
    return true;
}

/// Makes the place as the catalogue says it has to be: with no copy for whoever holds it, and none for those who do not
/// want it. Only what the library made is believed, and only for the place that the folder's name stands for.
void CReplacedFiles::settle(const std::string& folder, std::set<std::string>& roots) const
{
    std::string path;
    std::vector<SCopy> copies;
    std::vector<int> users;
    const std::string pathFile = platform::joinPath(folder, kPathFile);
    std::string why;
    if (!platform::isOwnFolder(folder, why)) {
        logRefused(folder, why);
        return;
    }
    if (!isFile(pathFile)) {
        if (readCopies(folder, copies) == kOk && copies.empty())
            deleteLogged(folder); // made by a run that was stopped before it kept anything
        return;
    }
    if (readOwnFile(pathFile, CJournal::kLongestPath, path) < 0)
        return;
    if (path.empty() || !platform::isAbsolutePath(path) ||
        Poco::icompare(keyOf(path), platform::fileName(folder)) != 0) {
        logRefused(pathFile, "it names another place");
        return;
    }
    if (readCopies(folder, copies) < 0 || enabledUsers(path, -1, users) < 0)
        return;
    const auto hasCopy = [&](int user) {
        return std::any_of(copies.begin(), copies.end(), [&](const SCopy& copy) { return copy.owner == user; });
    };
    const bool isHeld = std::any_of(users.begin(), users.end(), [&](int user) { return !hasCopy(user); });
    const SCopy* back = nullptr;
    if (!isHeld) {
        back = latest(copies, [&](const SCopy& copy) { return copy.owner != kHost && isIn(users, copy.owner); });
        if (!back && users.empty())
            back = latest(copies, [](const SCopy& copy) { return copy.owner == kHost; });
    }
    if (back && !isBelievable(*back))
        return;
    if (back && CFileOperation::copyFile(back->path, path) < 0) {
        KELTO_ERROR(
            "CReplacedFiles::settleAll: failed to give \"%s\" back from \"%s\", which is left for a later start!", path,
            back->path);
        return;
    }
    for (const SCopy& copy : copies) {
        const bool isWanted = copy.owner == kHost ? !users.empty() : isIn(users, copy.owner);
        if (&copy == back || !isWanted)
            deleteLogged(copy.path);
    }
    deleteIfHoldingNothingBut(folder, kPathFile);
    roots.insert(platform::parentPath(folder));
}

namespace {

bool deleteOrLeave(const std::string& path)
{
    const int status = CFileOperation::deleteFile(path);
    if (status < 0)
        KELTO_WARNING("CReplacedFiles::settleAll: left \"%s\" for a later start, status = %d", path, status);
    return status >= 0;
}

} // namespace

bool CReplacedFiles::takeAwayStaged(const std::vector<CJournal::SRecord>& records)
{
    std::string prefix;
    std::set<std::string> folders;
    for (const CJournal::SRecord& record : records) {
        if (record.tag == CJournal::kStaging)
            prefix = record.path;
        else if (record.tag == CJournal::kAside)
            folders.insert(platform::parentPath(record.path));
        else if (record.tag == CJournal::kKept || record.tag == CJournal::kStages)
            folders.insert(record.path);
        else if (platform::isAbsolutePath(record.path))
            folders.insert(platform::parentPath(
                record.path.ends_with('\\') ? record.path.substr(0, record.path.size() - 1) : record.path));
    }
    bool isSettled = true;
    const auto takeAway = [&](const std::string& path) { isSettled = deleteOrLeave(path) && isSettled; };
    std::set<std::string> seen;
    for (const std::string& folder : folders) {
        std::vector<platform::FolderEntry> entries;
        EntryKind kind = EntryKind::Missing;
        if (prefix.empty() || !seen.insert(folded(folder)).second || CFileOperation::inspect(folder, kind) < 0 ||
            kind != EntryKind::Folder || listFolder(folder, entries) < 0)
            continue;
        for (const platform::FolderEntry& entry : entries) {
            // Only what this journal's process staged: its names carry the process's own mark.
            if (Poco::icompare(entry.name.substr(0, prefix.size()), prefix) == 0 && entry.name.ends_with(".tmp"))
                takeAway(platform::joinPath(folder, entry.name));
        }
    }
    return isSettled;
}

bool CReplacedFiles::takeAwayAside(const std::vector<CJournal::SRecord>& records)
{
    bool isSettled = true;
    const auto takeAway = [&](const std::string& path) { isSettled = deleteOrLeave(path) && isSettled; };
    for (const CJournal::SRecord& record : records) {
        if (record.tag != CJournal::kAside)
            continue;
        const std::string& aside = record.path;
        std::string why;
        EntryKind kind = EntryKind::Missing;
        if (CFileOperation::inspect(aside, kind) < 0 || kind == EntryKind::Missing)
            continue;
        if (kind == EntryKind::Folder ? platform::isOwnFolder(aside, why) : platform::isOwnFile(aside, why))
            takeAway(aside);
        else
            KELTO_WARNING("CReplacedFiles::settleAll: refused \"%s\", which is left as it is: %s", aside, why);
    }
    return isSettled;
}

} // namespace CORVANE_KELTO
