#include "platform/NamedMutex.h"

#include "platform/posix/Descriptor.h"
#include "platform/posix/Drives.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace platform {

// A lock on a file belongs to one opening of it, so it holds off other threads as well as other processes, and the
// kernel frees it when its holder dies. A thread that takes it again shares the opening that it holds.
struct NamedMutex::State {
    std::string path;
    std::shared_ptr<posix::Descriptor> file;
    State* outer = nullptr;

    static inline thread_local State* innermost = nullptr;
    /// Orders the memory of one holder before that of the next, in a way that the thread sanitizer knows too.
    static inline std::atomic<unsigned> handovers = 0;

    bool take(int flags)
    {
        for (const State* held = innermost; held && !file; held = held->outer) {
            if (held->path == path)
                file = held->file;
        }
        if (!file && !lockFile(flags))
            return false;
        outer = std::exchange(innermost, this);
        return true;
    }

    bool lockFile(int flags)
    {
        // In a folder that all users share, Linux may refuse O_CREAT on the file of another.
        posix::Descriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!opened) {
            opened = posix::Descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_CREAT, 0644));
            ::fchmod(opened.get(), 0644);
        }
        if (opened && posix::uninterrupted([&] { return ::flock(opened.get(), LOCK_EX | flags); }) == 0) {
            ++handovers;
            file = std::make_shared<posix::Descriptor>(std::move(opened));
            return true;
        }
        if (errno != EWOULDBLOCK)
            throw Poco::SystemException("cannot lock", path, errno);
        return false;
    }

    ~State()
    {
        for (State** link = &innermost; *link; link = &(*link)->outer) {
            if (*link == this) {
                *link = outer;
                break;
            }
        }
        // Closing is not enough while a child that is being started still has the file open.
        if (file.use_count() == 1) {
            ++handovers;
            ::flock(file->get(), LOCK_UN);
        }
    }
};

NamedMutex::NamedMutex(const std::string& name) : m_state(std::make_unique<State>())
{
    m_state->path = posix::runFolder() + '/' + name + ".lock";
}

NamedMutex::~NamedMutex() = default;

bool NamedMutex::tryLock()
{
    return m_state->take(LOCK_NB);
}

void NamedMutex::lock()
{
    m_state->take(0);
}

} // namespace platform
