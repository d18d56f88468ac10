// What the file calls of this process changed and did not put on the disk yet, so that one syncChanges() before a
// commit puts it there in one batch, however many calls there were.
#include "platform/FileSystemSteps.h"
#include "platform/HeldFile.h"
#include "platform/Parallel.h"
#include "platform/Path.h"

#include <future>
#include <map>
#include <mutex>

namespace platform {
namespace {

/// Paths by their spelling without regard to letter case, as the system finds them.
using Places = std::map<std::string, std::string>;

/// Every call passes to the file system that fileSystem() stands for, and those that change something leave their
/// places behind: the file whose data they wrote, the folders that gained or lost an entry.
class ChangedPlaces final : public FileSystem {
public:
    void syncChanges(bool withFolders)
    {
        waitForSyncing();
        Places files, folders;
        {
            const std::lock_guard lock(m_mutex);
            files.swap(m_files);
            if (withFolders)
                folders.swap(m_folders);
        }
        // The data first: a name that reaches the disk before its file's data would stand for an empty file.
        inner().syncFiles(valuesOf(files));
        if (withFolders)
            inner().syncFolders(valuesOf(folders));
    }

    void syncChangesHolding(HeldFile& held, const std::string& heldPath)
    {
        waitForSyncing();
        bool isNoted = false;
        {
            const std::lock_guard lock(m_mutex);
            isNoted = m_files.erase(foldCase(heldPath)) > 0;
        }
        if (isNoted)
            inner().appendDurably(held, heldPath, {});
        syncChanges(true);
    }

    /// Begins what syncChanges() does on a thread of its own, when many places changed, so that the disk writes
    /// them while the caller goes on; every sync after waits for it. What changes meanwhile is left to those syncs.
    void startSyncing()
    {
        const std::lock_guard ahead(m_aheadMutex);
        if (m_ahead.valid())
            return;
        Places files, folders;
        {
            const std::lock_guard lock(m_mutex);
            if (m_files.size() + m_folders.size() < kManyToSync)
                return;
            files.swap(m_files);
            folders.swap(m_folders);
        }
        // Where the calls of the caller's thread go, which a thread of its own would not know.
        FileSystem& target = inner();
        const ThreadReach reach;
        m_ahead = std::async(std::launch::async,
                             [this, &target, reach, files = std::move(files), folders = std::move(folders)]() mutable {
                                 reach.run([&] {
                                     try {
                                         target.syncFiles(valuesOf(files));
                                         target.syncFolders(valuesOf(folders));
                                     } catch (...) {
                                         // Still to be synced, and the next sync tells why it failed.
                                         const std::lock_guard lock(m_mutex);
                                         m_files.merge(files);
                                         m_folders.merge(folders);
                                         throw;
                                     }
                                 });
                             });
    }

    FileStatus status(const std::string& path) override { return inner().status(path); }
    std::vector<FolderEntry> list(const std::string& folder) override { return inner().list(folder); }

    void createFolder(const std::string& path) override
    {
        inner().createFolder(path);
        noteEntryOf(path);
    }

    std::shared_ptr<void> createPrivateFolder(const std::string& path) override
    {
        auto held = inner().createPrivateFolder(path);
        noteEntryOf(path);
        return held;
    }

    std::unique_ptr<ReadableFile> openFile(const std::string& path) override { return inner().openFile(path); }

    std::unique_ptr<WritableFile> createFile(const std::string& path) override
    {
        auto file = inner().createFile(path);
        noteFile(path);
        return file;
    }

    void copyFile(const std::string& source, const std::string& destination) override
    {
        inner().copyFile(source, destination);
        noteFile(destination);
    }

    bool rename(const std::string& from, const std::string& to) override
    {
        waitForSyncing();
        const bool renamed = inner().rename(from, to);
        if (renamed)
            noteMove(from, to);
        return renamed;
    }

    bool moveInPlaceOfCopy(const std::string& from, const std::string& to) override
    {
        waitForSyncing();
        const bool moved = inner().moveInPlaceOfCopy(from, to);
        if (moved)
            noteMove(from, to);
        return moved;
    }

    void removeFile(const std::string& path) override
    {
        waitForSyncing();
        inner().removeFile(path);
        noteRemoval(path);
    }

    void removeFolder(const std::string& path) override
    {
        waitForSyncing();
        inner().removeFolder(path);
        noteRemoval(path);
    }

    void syncFiles(const std::vector<std::string>& paths) override
    {
        waitForSyncing();
        inner().syncFiles(paths);
        const std::lock_guard lock(m_mutex);
        for (const std::string& path : paths)
            m_files.erase(foldCase(path));
    }

    void syncFolders(const std::vector<std::string>& folders) override
    {
        waitForSyncing();
        inner().syncFolders(folders);
        const std::lock_guard lock(m_mutex);
        for (const std::string& folder : folders)
            m_folders.erase(foldCase(folder));
    }

    bool renameDurably(const std::string& from, const std::string& to) override
    {
        waitForSyncing();
        const bool renamed = inner().renameDurably(from, to);
        if (renamed)
            noteMove(from, to, false);
        return renamed;
    }

    void appendDurably(HeldFile& file, const std::string& path, std::string_view text) override
    {
        inner().appendDurably(file, path, text);
    }

private:
    static FileSystem& inner() { return routedFileSystem(); }

    /// A sync may count only on what the one begun before it put on the disk once that is done. A rename or a removal
    /// waits for it too: it syncs each file by its name where there are few, and would miss one that moved meanwhile.
    void waitForSyncing()
    {
        std::future<void> ahead;
        {
            const std::lock_guard lock(m_aheadMutex);
            ahead = std::move(m_ahead);
        }
        if (ahead.valid())
            ahead.get();
    }

    static std::vector<std::string> valuesOf(const Places& places)
    {
        std::vector<std::string> values;
        values.reserve(places.size());
        for (const auto& [key, path] : places)
            values.push_back(path);
        return values;
    }

    static void add(Places& places, const std::string& path) { places.emplace(foldCase(path), path); }

    void noteEntryOf(const std::string& path)
    {
        const std::lock_guard lock(m_mutex);
        add(m_folders, parentPath(path));
    }

    void noteFile(const std::string& path)
    {
        const std::lock_guard lock(m_mutex);
        add(m_files, path);
        add(m_folders, parentPath(path));
    }

    /// What lay at `from` or below lies at `to` now; both folders changed, unless the rename put that on the disk.
    void noteMove(const std::string& from, const std::string& to, bool foldersChanged = true)
    {
        const std::lock_guard lock(m_mutex);
        for (Places* places : {&m_files, &m_folders}) {
            for (auto& [key, path] : takeAt(*places, from))
                add(*places, to + path.substr(from.size()));
        }
        if (foldersChanged) {
            add(m_folders, parentPath(from));
            add(m_folders, parentPath(to));
        }
    }

    void noteRemoval(const std::string& path)
    {
        const std::lock_guard lock(m_mutex);
        takeAt(m_files, path);
        takeAt(m_folders, path);
        add(m_folders, parentPath(path));
    }

    /// Takes out the place `path` and all below it.
    static Places takeAt(Places& places, const std::string& path)
    {
        Places taken;
        const std::string key = foldCase(path);
        if (const auto found = places.find(key); found != places.end())
            taken.insert(places.extract(found));
        const std::string below = joinPath(key, "");
        for (auto next = places.lower_bound(below); next != places.end() && next->first.starts_with(below);)
            taken.insert(places.extract(next++));
        return taken;
    }

    std::mutex m_mutex;
    Places m_files;
    Places m_folders;
    std::mutex m_aheadMutex;
    std::future<void> m_ahead;
};

ChangedPlaces& changedPlaces()
{
    static ChangedPlaces instance;
    return instance;
}

} // namespace

void FileSystem::appendDurably(HeldFile& file, const std::string& /*path*/, std::string_view text)
{
    file.append(text, true);
}

FileSystem& trackedFileSystem()
{
    return changedPlaces();
}

void syncChanges()
{
    changedPlaces().syncChanges(true);
}

void syncChangesHolding(HeldFile& held, const std::string& heldPath)
{
    changedPlaces().syncChangesHolding(held, heldPath);
}

void syncChangedFiles()
{
    changedPlaces().syncChanges(false);
}

void startSyncingChanges()
{
    changedPlaces().startSyncing();
}

} // namespace platform
