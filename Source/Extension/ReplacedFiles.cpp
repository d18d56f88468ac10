#include "Extension/ReplacedFiles.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/KeptPlaces.h"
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
#include <Poco/String.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace CORVANE_KELTO {
using namespace kept;
namespace {

using platform::EntryKind;

constexpr char kHostName[] = "host";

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

} // namespace CORVANE_KELTO
