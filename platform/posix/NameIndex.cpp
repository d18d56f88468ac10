#include "platform/posix/NameIndex.h"

#include "platform/Path.h"
#include "platform/posix/Descriptor.h"

#include <atomic>
#include <climits>
#include <dirent.h>
#include <list>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unordered_map>

namespace platform::posix {
namespace {

struct FolderIdHash {
    size_t operator()(const FolderId& id) const { return std::hash<ino_t>()(id.inode) ^ std::hash<dev_t>()(id.device); }
};

std::optional<FolderId> idOf(const struct stat& info)
{
    return S_ISDIR(info.st_mode) ? std::optional(FolderId{info.st_dev, info.st_ino}) : std::nullopt;
}

class FolderNames {
public:
    /// `id` is that of the folder that was read, if it could be.
    FolderNames(const std::string& folder, std::optional<FolderId>& id)
    {
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
        struct stat info;
        id = listing && ::fstat(::dirfd(listing.get()), &info) == 0 ? idOf(info) : std::nullopt;
        while (const dirent* entry = listing ? ::readdir(listing.get()) : nullptr)
            m_byKey.emplace(foldCase(entry->d_name), entry->d_name);
    }

    /// Linux lets several spellings of one name stand side by side; each is kept until it goes itself.
    void set(const std::string& name, bool present)
    {
        std::string key = foldCase(name);
        for (auto [entry, end] = m_byKey.equal_range(key); entry != end;)
            entry = entry->second == name ? m_byKey.erase(entry) : std::next(entry);
        if (present)
            m_byKey.emplace(std::move(key), name);
    }

    std::optional<std::string> find(const std::string& name) const
    {
        const std::string* best = nullptr;
        for (auto [entry, end] = m_byKey.equal_range(foldCase(name)); entry != end; ++entry) {
            if (!best || entry->second == name)
                best = &entry->second;
        }
        return best ? std::optional(*best) : std::nullopt;
    }

private:
    std::unordered_multimap<std::string, std::string> m_byKey;
};

class NameIndex {
public:
    std::optional<std::string> find(const std::string& folder, const std::string& name, std::optional<FolderId> id)
    {
        struct stat info;
        if (!id && ::stat(folder.c_str(), &info) == 0)
            id = idOf(info);

        const std::lock_guard lock(m_mutex);
        attach();
        // A folder that went, and one that came under its number since, are told apart by the events read here.
        readEvents();
        if (const auto known = id ? m_watches.find(*id) : m_watches.end(); known != m_watches.end())
            return use(m_folders.at(known->second)).names.find(name);

        // The kernel gives one folder the same number each time, under whatever path it is found.
        const int watch = ::inotify_add_watch(m_events.get(), folder.c_str(), kAdded | kRemoved | IN_ONLYDIR);
        if (watch < 0) {
            std::optional<FolderId> ignored;
            return errno == ENOENT || errno == ENOTDIR ? std::nullopt : FolderNames(folder, ignored).find(name);
        }
        if (const auto watched = m_folders.find(watch); watched != m_folders.end())
            return use(watched->second).names.find(name);

        if (m_folders.size() >= kMostFolders)
            forget(m_recent.back());
        std::optional<FolderId> listed;
        FolderNames names(folder, listed);
        // Known by its number only if the folder that was read is the one that was looked at before.
        listed = listed == id ? listed : std::nullopt;
        m_recent.push_front(watch);
        Folder& added = m_folders.try_emplace(watch, Folder{std::move(names), listed, m_recent.begin()}).first->second;
        if (listed)
            m_watches[*listed] = watch;
        return added.names.find(name);
    }

private:
    static constexpr uint32_t kAdded = IN_CREATE | IN_MOVED_TO;
    static constexpr uint32_t kRemoved = IN_DELETE | IN_MOVED_FROM;
    /// Watches are a resource that all programs of the user share: the folders used least recently give theirs back.
    static constexpr size_t kMostFolders = 1024;

    struct Folder {
        FolderNames names;
        std::optional<FolderId> id;
        std::list<int>::iterator recent;
    };

    Folder& use(Folder& folder)
    {
        m_recent.splice(m_recent.begin(), m_recent, folder.recent);
        return folder;
    }

    /// A forked child would take its parent's events, so it starts afresh.
    void attach()
    {
        static std::once_flag registered;
        std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, [] { ++s_forkCount; }); });
        if (m_events && m_forkCount == s_forkCount)
            return;
        m_events = Descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        m_forkCount = s_forkCount;
        m_folders.clear();
        m_watches.clear();
        m_recent.clear();
    }

    void readEvents()
    {
        alignas(inotify_event) char buffer[16384];
        // The kernel hands over as many events as fit, so a read that left room for the longest one has taken all.
        constexpr ssize_t kFull = sizeof buffer - (sizeof(inotify_event) + NAME_MAX + 1);
        for (ssize_t size = kFull; size >= kFull && (size = ::read(m_events.get(), buffer, sizeof buffer)) > 0;) {
            for (const char* next = buffer; next < buffer + size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(next);
                apply(*event);
                next += sizeof(inotify_event) + event->len;
            }
        }
    }

    void apply(const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW)
            return forgetAll();
        const auto folder = m_folders.find(event.wd);
        if (folder == m_folders.end())
            return;
        if (event.mask & IN_IGNORED)
            drop(folder);
        else if (event.mask & (kAdded | kRemoved))
            folder->second.names.set(event.name, event.mask & kAdded);
    }

    void drop(std::unordered_map<int, Folder>::iterator folder)
    {
        if (folder->second.id)
            m_watches.erase(*folder->second.id);
        m_recent.erase(folder->second.recent);
        m_folders.erase(folder);
    }

    /// Its last events, and the kernel's word that the watch is gone, find no folder any more and are passed over.
    void forget(int watch)
    {
        ::inotify_rm_watch(m_events.get(), watch);
        drop(m_folders.find(watch));
    }

    void forgetAll()
    {
        while (!m_recent.empty())
            forget(m_recent.back());
    }

    std::mutex m_mutex;
    /// How many times this process came out of a fork: the count of the parent, and one more in each child.
    static inline std::atomic<unsigned> s_forkCount = 0;

    Descriptor m_events;
    unsigned m_forkCount = 0;
    std::unordered_map<int, Folder> m_folders;
    std::unordered_map<FolderId, int, FolderIdHash> m_watches;
    /// The watches, the one used last first.
    std::list<int> m_recent;
};

} // namespace

std::optional<std::string> findName(const std::string& folder, const std::string& name, std::optional<FolderId> id)
{
    static NameIndex index;
    return index.find(folder, name, id);
}

} // namespace platform::posix
