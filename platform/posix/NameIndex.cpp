#include "platform/posix/NameIndex.h"

#include "platform/Path.h"
#include "platform/posix/Descriptor.h"

#include <atomic>
#include <climits>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/inotify.h>
#include <unordered_map>

namespace platform::posix {
namespace {

class FolderNames {
public:
    explicit FolderNames(const std::string& folder)
    {
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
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
    std::optional<std::string> find(const std::string& folder, const std::string& name)
    {
        const std::lock_guard lock(m_mutex);
        attach();
        readEvents();
        if (m_folders.size() >= kMostFolders)
            forgetAll();

        // The kernel gives one folder the same number each time, under whatever path it is found.
        const int watch = ::inotify_add_watch(m_events.get(), folder.c_str(), kAdded | kRemoved | IN_ONLYDIR);
        if (watch >= 0)
            return m_folders.try_emplace(watch, folder).first->second.find(name);
        return errno == ENOENT || errno == ENOTDIR ? std::nullopt : FolderNames(folder).find(name);
    }

private:
    static constexpr uint32_t kAdded = IN_CREATE | IN_MOVED_TO;
    static constexpr uint32_t kRemoved = IN_DELETE | IN_MOVED_FROM;
    /// Watches are a resource that all programs of the user share.
    static constexpr size_t kMostFolders = 1024;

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
            m_folders.erase(folder);
        else if (event.mask & (kAdded | kRemoved))
            folder->second.set(event.name, event.mask & kAdded);
    }

    void forgetAll()
    {
        for (const auto& [watch, names] : m_folders)
            ::inotify_rm_watch(m_events.get(), watch);
        m_folders.clear();
    }

    std::mutex m_mutex;
    /// How many times this process came out of a fork: the count of the parent, and one more in each child.
    static inline std::atomic<unsigned> s_forkCount = 0;

    Descriptor m_events;
    unsigned m_forkCount = 0;
    std::unordered_map<int, FolderNames> m_folders;
};

} // namespace

std::optional<std::string> findName(const std::string& folder, const std::string& name)
{
    static NameIndex index;
    return index.find(folder, name);
}

} // namespace platform::posix
