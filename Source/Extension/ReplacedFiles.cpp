#include "Extension/ReplacedFiles.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/JournalReach.h"
#include "Extension/UndoLog.h"
#include "Util/Context.h"
#include "Util/ElevatedFileOperationClient.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"
#include "platform/HeldFile.h"
#include "platform/Parallel.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/SHA1Engine.h>
#include <Poco/String.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;

constexpr char kReplacedFolder[] = "Replaced";
constexpr char kPathFile[] = "path";
constexpr char kLockFile[] = "operations.lock";
constexpr char kHostName[] = "host";
/// The owner of what no extension placed.
constexpr int kHost = 0;

std::string copyName(int number, int owner)
{
    return std::to_string(number) + '-' + (owner == kHost ? std::string(kHostName) : std::to_string(owner));
}

/// Reads "<number>-<owner>"; anything else is none of ours.
bool parseCopyName(const std::string& name, int& number, int& owner)
{
    const size_t dash = name.find('-');
    if (dash == std::string::npos)
        return false;
    const char* end = name.data() + dash;
    if (std::from_chars(name.data(), end, number).ptr != end || number <= 0)
        return false;
    const std::string ownerName = name.substr(dash + 1);
    if (ownerName == kHostName) {
        owner = kHost;
        return true;
    }
    const char* ownerEnd = ownerName.data() + ownerName.size();
    return std::from_chars(ownerName.data(), ownerEnd, owner).ptr == ownerEnd && owner > 0;
}

std::string folded(const std::string& path)
{
    return platform::foldCase(platform::normalizePath(path));
}

/// The same place whatever the spelling of its path.
std::string keyOf(const std::string& path)
{
    Poco::SHA1Engine engine;
    engine.update(folded(path));
    return Poco::DigestEngine::digestToHex(engine.digest());
}

bool isFile(const std::string& path)
{
    EntryKind kind = EntryKind::Missing;
    return CFileOperation::inspect(path, kind) == kOk && kind == EntryKind::File;
}

bool isIn(const std::vector<int>& list, int item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

/// The one with the highest number among those that `pick` accepts, or none.
template <class Pick>
const auto* latest(const auto& copies, Pick pick)
{
    const typename std::remove_reference_t<decltype(copies)>::value_type* found = nullptr;
    for (const auto& copy : copies) {
        if (pick(copy) && (!found || copy.number > found->number))
            found = &copy;
    }
    return found;
}

std::string userRoot()
{
    const std::string& store = context().perUserKLStorePath;
    return store.empty() ? store : platform::joinPath(store, kReplacedFolder);
}

/// The lock of the user's own operations, which nobody else can open, and so nobody else can hold.
std::string userLock()
{
    const std::string journals = CJournal::folder();
    return journals.empty() ? journals : platform::joinPath(platform::parentPath(journals), kLockFile);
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

/// What stands at each place, looked at on several threads, since nothing is changed. A place in a folder that is
/// missing is missing too, so the folders are looked at first. Empty where a place could not be looked at quietly:
/// the ordinary way asks for higher rights where they are needed, and says why it failed.
std::vector<std::optional<EntryKind>> lookQuietly(const std::vector<std::string>& places)
{
    const auto kindAt = [](const std::string& untrimmed) -> std::optional<EntryKind> {
        try {
            if (const std::string path = Poco::trim(untrimmed); !path.empty())
                return platform::fileSystem().status(path).kind;
        } catch (const Poco::Exception&) {
            // left to the ordinary way
        }
        return std::nullopt;
    };
    std::vector<std::string> folders;
    std::unordered_map<std::string, size_t> indexOfFolder;
    std::vector<size_t> folderOf;
    for (const std::string& place : places) {
        std::string folder = platform::parentPath(Poco::trim(place));
        const auto [found, isNew] = indexOfFolder.try_emplace(platform::foldCase(folder), folders.size());
        if (isNew)
            folders.push_back(std::move(folder));
        folderOf.push_back(found->second);
    }
    std::vector<std::optional<EntryKind>> folderKinds(folders.size());
    platform::runInParallel(folders.size(), [&](size_t, size_t i) {
        folderKinds[i] = kindAt(folders[i]);
        return true;
    });
    std::vector<std::optional<EntryKind>> kinds(places.size());
    platform::runInParallel(places.size(), [&](size_t, size_t i) {
        kinds[i] = folderKinds[folderOf[i]] == EntryKind::Missing ? EntryKind::Missing : kindAt(places[i]);
        return true;
    });
    return kinds;
}

/// What is left of a copy is found again, and deleted, by settleAll().
void deleteLogged(const std::string& path)
{
    // A scanner that still holds a new file has mostly let go of it by the second try.
    if (CFileOperation::deleteFile(path) < 0)
        KELTO_LOG_FAILURE(CFileOperation::deleteFile(path),
                          "CReplacedFiles: failed to delete \"%s\", which is no longer needed, status = %d!", path);
}

/// What a folder holds; nothing when it is not there or is no folder.
int listFolder(const std::string& folder, std::vector<platform::FolderEntry>& entries)
{
    entries.clear();
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(folder, kind));
    if (kind != EntryKind::Folder)
        return kOk;
    try {
        entries = platform::fileSystem().list(folder);
        return kOk;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("CReplacedFiles: failed to list \"%s\": %s", folder, error.displayText());
        return failWithPath(kListFailed, folder);
    }
}

/// Nothing but what `spare` names. What is not there holds nothing to be deleted.
int holdsNothingBut(const std::string& folder, const std::string& spare, bool& nothingElse)
{
    EntryKind kind = EntryKind::Missing;
    std::vector<platform::FolderEntry> entries;
    KELTO_PASS(CFileOperation::inspect(folder, kind));
    KELTO_PASS(listFolder(folder, entries));
    nothingElse = kind == EntryKind::Folder &&
                  std::all_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.name == spare; });
    return kOk;
}

void deleteIfHoldingNothingBut(const std::string& folder, const std::string& spare)
{
    // As with deleteLogged(), a second look mostly gets past what stopped the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool nothingElse = false;
        if (holdsNothingBut(folder, spare, nothingElse) < 0)
            continue;
        if (nothingElse)
            deleteLogged(folder);
        return;
    }
}

/// Once they hold no copy any more, and then the stores' folders of such places that are empty. Each of those is
/// looked at once, however many places went.
void deleteIfSpent(const std::set<std::string>& folders)
{
    std::set<std::string> roots;
    for (const std::string& folder : folders) {
        deleteIfHoldingNothingBut(folder, kPathFile);
        roots.insert(platform::parentPath(folder));
    }
    for (const std::string& root : roots)
        deleteIfHoldingNothingBut(root, "");
}

/// The places below each store's "Replaced" folder that have a folder, read once for each operation: most files of an
/// operation have none, and looking for the folder of each would cost as much again as the file work itself. The
/// instances of CReplacedFiles that live at once share it, since an operation may start others (an extension that
/// enables those it requires); the first of them to start forgets what an earlier operation read, since another process
/// may have kept or dropped copies since. It may name a place whose folder is gone, never miss one that is there: every
/// place that is made is added.
class CKnownPlaces {
public:
    static CKnownPlaces& instance()
    {
        static CKnownPlaces places;
        return places;
    }

    void join()
    {
        const std::lock_guard lock(m_mutex);
        if (m_users++ == 0)
            m_byRoot.clear();
    }

    void leave()
    {
        const std::lock_guard lock(m_mutex);
        --m_users;
    }

    /// False only when the place's folder is known not to be there.
    bool mayBeThere(const std::string& folder)
    {
        const std::lock_guard lock(m_mutex);
        const std::string root = platform::foldCase(platform::parentPath(folder));
        auto known = m_byRoot.find(root);
        if (known == m_byRoot.end()) {
            std::vector<platform::FolderEntry> entries;
            // When the folder of places cannot be listed, each place is looked for on its own.
            if (listFolder(platform::parentPath(folder), entries) < 0)
                return true;
            known = m_byRoot.emplace(root, std::unordered_set<std::string>()).first;
            for (const platform::FolderEntry& entry : entries)
                known->second.insert(platform::foldCase(entry.name));
        }
        return known->second.contains(platform::foldCase(platform::fileName(folder)));
    }

    void add(const std::string& folder)
    {
        const std::lock_guard lock(m_mutex);
        if (const auto known = m_byRoot.find(platform::foldCase(platform::parentPath(folder))); known != m_byRoot.end())
            known->second.insert(platform::foldCase(platform::fileName(folder)));
    }

private:
    std::mutex m_mutex;
    int m_users = 0;
    std::unordered_map<std::string, std::unordered_set<std::string>> m_byRoot;
};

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

/// Says what was refused, and that nothing is done for it.
void logRefused(const std::string& path, const std::string& why)
{
    KELTO_WARNING("CReplacedFiles: refused \"%s\", for which nothing is written or deleted: %s", path, why);
}

} // namespace

std::string CReplacedFiles::machineRoot()
{
    const std::string& store = context().perMachineKLStorePath;
    return store.empty() ? store : platform::joinPath(platform::parentPath(store), kReplacedFolder);
}

CReplacedFiles::CReplacedFiles(int extId, std::optional<std::string> otherHome, bool isOperation)
    : m_extId(extId), m_otherHome(std::move(otherHome))
{
    CKnownPlaces::instance().join();
    // Without it a start in another session might settle what this operation keeps. Only administrators can open
    // it: what a caller without their rights does beside the machine's store goes through the elevated server, which
    // shares it for him. A start holds it alone for moments; the operation goes on all the same when that fails.
    if (isOperation && !machineRoot().empty()) {
        const std::string lock = platform::joinPath(machineRoot(), kLockFile);
        bool isServers = false;
        try {
            m_running = platform::shareLock(lock);
        } catch (const Poco::FileAccessDeniedException&) {
            CElevatedFileOperationClient::getInstance().shareOperationsOnLaunch(lock);
            isServers = true;
        } catch (const Poco::Exception& error) {
            KELTO_WARNING("CReplacedFiles: failed to share the lock of operations: %s", error.displayText());
        }
        if (!m_running && !isServers)
            KELTO_WARNING("CReplacedFiles: the lock of operations in \"%s\" is held elsewhere", machineRoot());
    }
    if (isOperation && !userLock().empty()) {
        try {
            m_runningHere = platform::shareLock(userLock(), true);
        } catch (const Poco::Exception& error) {
            KELTO_WARNING("CReplacedFiles: failed to share the lock of the user's operations: %s", error.displayText());
        }
        if (!m_runningHere)
            KELTO_WARNING("CReplacedFiles: the lock of the user's operations \"%s\" cannot be shared", userLock());
    }
}

/// The operation has been recorded, or undone, by now: the journal goes.
CReplacedFiles::~CReplacedFiles()
{
    m_journal.reset();
    CKnownPlaces::instance().leave();
}

int CReplacedFiles::notePlaces(const std::vector<std::string>& paths)
{
    m_fresh.clear();
    std::vector<std::string> places;
    for (const std::string& path : paths)
        places.push_back(path.ends_with('\\') ? path.substr(0, path.size() - 1) : path);
    const std::vector<std::optional<EntryKind>> kinds = lookQuietly(places);
    std::vector<std::string> fresh;
    for (size_t i = 0; i < paths.size(); ++i) {
        EntryKind kind = kinds[i].value_or(EntryKind::Missing);
        if (!kinds[i])
            KELTO_PASS(CFileOperation::inspect(places[i], kind));
        if (kind == EntryKind::Missing) {
            fresh.push_back(paths[i]);
            m_fresh.insert(folded(paths[i]));
        }
    }
    if (fresh.empty())
        return kOk;
    CJournal* operation = nullptr;
    KELTO_PASS(journal(operation));
    return operation->add(CJournal::kPlacing, fresh);
}

/// A user's own file is kept among that user's things, where the others cannot read it.
std::string CReplacedFiles::folderFor(const std::string& path) const
{
    std::string home;
    std::string universalName;
    context().getHomeFolderUNC(home, universalName);
    std::string root = context().perMachineKLStorePath;
    if (CUtility::isInHomeFolder(path, m_otherHome.value_or(home))) {
        root = context().perUserKLStorePath;
        if (m_otherHome)
            CUtility::replaceUserHomeFolder(root, *m_otherHome);
    }
    return platform::joinPath(root == context().perMachineKLStorePath ? machineRoot()
                                                                      : platform::joinPath(root, kReplacedFolder),
                              keyOf(path));
}

int CReplacedFiles::readCopies(const std::string& folder, std::vector<SCopy>& copies) const
{
    copies.clear();
    if (!CKnownPlaces::instance().mayBeThere(folder))
        return kOk;
    std::vector<platform::FolderEntry> entries;
    KELTO_PASS(listFolder(folder, entries));
    std::string why;
    if (!entries.empty() && !platform::isOwnFolder(folder, why)) {
        logRefused(folder, why);
        return kOk;
    }
    // What the library did not make is no copy: it neither keeps the place from being kept nor comes back.
    for (const platform::FolderEntry& entry : entries) {
        SCopy copy{0, kHost, platform::joinPath(folder, entry.name)};
        if (!parseCopyName(entry.name, copy.number, copy.owner))
            continue;
        if (entry.isLink || entry.kind != EntryKind::File)
            logRefused(copy.path, entry.isLink ? "a link" : "no plain file");
        else if (!platform::isOwnFile(copy.path, why))
            logRefused(copy.path, why);
        else
            copies.push_back(std::move(copy));
    }
    return kOk;
}

bool CReplacedFiles::isBelievable(const SCopy& copy)
{
    std::string why;
    const std::string folder = platform::parentPath(copy.path);
    if (!platform::isOwnFolder(platform::parentPath(folder), why) || !platform::isOwnFolder(folder, why) ||
        !platform::isOwnFile(copy.path, why)) {
        logRefused(copy.path, why);
        return false;
    }
    return true;
}

bool CReplacedFiles::isLive(const SCopy& copy) const
{
    return !m_spent.contains(copy.path);
}

void CReplacedFiles::markSpent(std::vector<std::string>& list, const std::string& path)
{
    list.push_back(path);
    m_spent.insert(path);
}

int CReplacedFiles::notePlace(const std::string& folder) const
{
    if (!m_notedPlaces.insert(platform::foldCase(folder)).second)
        return kOk;
    CJournal* operation = nullptr;
    KELTO_PASS(journal(operation));
    return operation->add(CJournal::kKept, {folder});
}

int CReplacedFiles::journal(CJournal*& journal) const
{
    if (!m_operationJournal && !m_journal)
        KELTO_PASS(CJournal::begin(m_journal));
    journal = m_operationJournal ? m_operationJournal : m_journal.get();
    return kOk;
}

int CReplacedFiles::enabledUsers(const std::string& path, int except, std::vector<int>& users)
{
    users.clear();
    KELTO_TRY(catalogue().getEnabledExtIdListByPath(path, users),
              "CReplacedFiles: getEnabledExtIdListByPath( %s ) failed, status = %d!", path);
    std::erase(users, except);
    return kOk;
}

int CReplacedFiles::keep(IFileChanges& files, const std::string& path, bool standsOwn)
{
    // Nothing stood there a moment ago, and nothing of this operation has come since.
    if (m_givenBack.empty() && m_fresh.contains(platform::foldCase(platform::normalizePath(path))))
        return kOk;
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(path, kind));
    // A copy that is still to be given back decides, whatever an unfinished run has left at the path.
    if (kind != EntryKind::File && m_givenBack.empty())
        return kOk;
    const std::string folder = folderFor(path);
    std::vector<SCopy> copies;
    KELTO_PASS(readCopies(folder, copies));
    if (!copies.empty())
        KELTO_PASS(notePlace(folder));

    // The extension takes the place, so what it had kept of its own there says nothing any more.
    for (const SCopy& copy : copies) {
        if (copy.owner == m_extId && isLive(copy))
            markSpent(m_abandoned, copy.path);
    }
    // This operation gives that copy back, or has given it back a moment ago: it is kept still.
    for (const SCopy& copy : copies) {
        if (!m_spent.contains(copy.path))
            continue;
        if (const auto given = std::find(m_givenBack.begin(), m_givenBack.end(), copy.path);
            given != m_givenBack.end()) {
            m_givenBack.erase(given);
            m_spent.erase(m_spent.find(copy.path));
            std::erase_if(m_pending, [&](const SPendingCopy& pending) { return pending.copy == copy.path; });
            return kOk;
        }
    }
    if (kind != EntryKind::File)
        return kOk;

    std::vector<int> users;
    KELTO_PASS(enabledUsers(path, -1, users));
    // Enabled for another user, the extension has its own file in place already: that is nobody else's to keep.
    if (m_extId >= 0 && isIn(users, m_extId) &&
        std::none_of(copies.begin(), copies.end(), [&](const SCopy& copy) { return copy.owner == m_extId; }))
        return kOk;
    std::erase(users, m_extId);
    for (const int user : users) {
        const bool hasCopy = std::any_of(copies.begin(), copies.end(),
                                         [&](const SCopy& copy) { return copy.owner == user && isLive(copy); });
        if (!hasCopy)
            return store(files, folder, path, copies, user);
    }
    // A run that did not finish has kept what stood there before it, and left its own file in its place.
    if (standsOwn || std::any_of(copies.begin(), copies.end(), [&](const SCopy& copy) { return isLive(copy); }))
        return kOk;
    return store(files, folder, path, copies, kHost);
}

int CReplacedFiles::store(IFileChanges& files, const std::string& folder, const std::string& path,
                          const std::vector<SCopy>& copies, int owner) const
{
    KELTO_TRACE("CReplacedFiles: keeping \"%s\" of %s", path, owner == kHost ? kHostName : std::to_string(owner));
    KELTO_PASS(notePlace(folder));
    // What the library did not make has no place among its copies: it goes, and the place is kept anew.
    std::string why;
    if (CFileOperation::isPresent(folder) && !platform::isOwnFolder(folder, why)) {
        logRefused(folder, why);
        KELTO_PASS(files.deleteFile(folder));
    }
    KELTO_PASS(files.makeDirectory(folder));
    CKnownPlaces::instance().add(folder);
    const std::string pathFile = platform::joinPath(folder, kPathFile);
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(pathFile, kind));
    if (kind == EntryKind::Missing)
        KELTO_PASS(files.writeContentTofile(pathFile, path));
    int number = 0;
    for (const SCopy& copy : copies)
        number = std::max(number, copy.number);
    return files.copyFile(path, platform::joinPath(folder, copyName(number + 1, owner)));
}

int CReplacedFiles::giveBack(IFileChanges& files, const SInstalledFileInfo& record, bool isThere, EGiveBack& outcome)
{
    outcome = EGiveBack::NotKept;
    if (record.IsFolder)
        return kOk;
    const std::string folder = folderFor(record.FilePath);
    std::vector<SCopy> copies;
    KELTO_PASS(readCopies(folder, copies));
    if (copies.empty())
        return kOk;
    KELTO_PASS(notePlace(folder));

    // Somebody placed a file over this extension's: that one stays, and this extension's copy is of no use any more.
    bool hadOwnCopy = false;
    for (const SCopy& copy : copies) {
        if (copy.owner == m_extId && isLive(copy)) {
            markSpent(m_abandoned, copy.path);
            hadOwnCopy = true;
        }
    }
    if (hadOwnCopy)
        outcome = EGiveBack::OthersHoldIt;
    if (hadOwnCopy || !isThere)
        return kOk;

    std::vector<int> users;
    KELTO_PASS(enabledUsers(record.FilePath, m_extId, users));
    const auto hasLiveCopy = [&](int user) {
        return std::any_of(copies.begin(), copies.end(),
                           [&](const SCopy& copy) { return copy.owner == user && isLive(copy); });
    };
    if (std::any_of(users.begin(), users.end(), [&](int user) { return !hasLiveCopy(user); })) {
        outcome = EGiveBack::OthersHoldIt;
        return kOk;
    }

    const SCopy* back = latest(
        copies, [&](const SCopy& copy) { return isLive(copy) && copy.owner != kHost && isIn(users, copy.owner); });
    if (!back) {
        back = latest(copies, [&](const SCopy& copy) { return isLive(copy) && copy.owner == kHost; });
        if (!back)
            return kOk;
        // Nobody else wants the place: whatever is left of the others goes with the host's copy.
        for (const SCopy& copy : copies) {
            if (isLive(copy) && &copy != back)
                markSpent(m_abandoned, copy.path);
        }
    }
    // What is not the library's own goes neither back nor away; the extension's file goes as if nothing were kept.
    if (!isBelievable(*back)) {
        std::erase_if(m_abandoned, [&](const std::string& path) {
            const bool isOfThePlace =
                std::any_of(copies.begin(), copies.end(), [&](const SCopy& copy) { return copy.path == path; });
            if (isOfThePlace)
                m_spent.erase(m_spent.find(path));
            return isOfThePlace;
        });
        return kOk;
    }
    KELTO_TRACE("CReplacedFiles: giving \"%s\" back from \"%s\"", record.FilePath, back->path);
    if (m_defers)
        m_pending.push_back({back->path, record.FilePath});
    else
        KELTO_PASS(files.copyFile(back->path, record.FilePath));
    markSpent(m_givenBack, back->path);
    outcome = EGiveBack::GivenBack;
    return kOk;
}

int CReplacedFiles::completeGivingBack(IFileChanges& files)
{
    m_defers = false;
    for (const SPendingCopy& pending : m_pending)
        KELTO_PASS(files.copyFile(pending.copy, pending.destination));
    m_pending.clear();
    return kOk;
}

void CReplacedFiles::dropSpent()
{
    // The catalogue has recorded the operation: whatever the journal names is the extension's now. The journal of an
    // operation that this is part of has its commit already.
    if (m_journal && !m_operationJournal)
        m_journal->commit();
    std::set<std::string> folders;
    for (const std::vector<std::string>* list : {&m_givenBack, &m_abandoned}) {
        for (const std::string& path : *list) {
            deleteLogged(path);
            folders.insert(platform::parentPath(path));
        }
    }
    deleteIfSpent(folders);
    keepAll();
}

void CReplacedFiles::keepAll()
{
    m_givenBack.clear();
    m_abandoned.clear();
    m_spent.clear();
    m_pending.clear();
}

int CReplacedFiles::hostsCopy(const std::string& path, std::string& copy) const
{
    copy.clear();
    std::vector<SCopy> copies;
    KELTO_PASS(readCopies(folderFor(path), copies));
    const SCopy* host = latest(copies, [&](const SCopy& kept) { return isLive(kept) && kept.owner == kHost; });
    if (host && isBelievable(*host))
        copy = host->path;
    return kOk;
}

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
    if (isSettled && !committedInCatalogue.empty())
        catalogue().removeConfigValueByKey(committedName);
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
