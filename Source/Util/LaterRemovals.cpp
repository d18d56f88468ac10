#include "Util/LaterRemovals.h"

#include "Util/BackgroundThread.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"

#include <Poco/Exception.h>

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <list>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace CORVANE_KELTO {
namespace {

/// A virus scanner that holds a file a moment has mostly let go of it by the second try.
bool removeQuietly(const std::string& path)
{
    for (int tries = 0; tries < 2; ++tries) {
        try {
            platform::removeTree(path);
            return true;
        } catch (const Poco::Exception&) {
        } catch (const std::exception&) {
        }
    }
    return false;
}

class CQueue final : public Poco::Runnable {
public:
    void add(std::string path, std::function<void(bool)> then)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_items.push_back({std::move(path), std::move(then)});
            if (std::exchange(m_isBusy, true))
                return;
        }
        try {
            m_thread.start(*this);
        } catch (...) {
            // Without a thread of its own, the caller waits for the removal as it would for any of its steps.
            run();
        }
    }

    void waitForAll()
    {
        {
            std::unique_lock lock(m_mutex);
            m_idle.wait(lock, [&] { return !m_isBusy; });
        }
        m_thread.wait();
    }

private:
    struct SItem {
        std::string path;
        std::function<void(bool)> then;
    };

    void run() override
    {
        for (;;) {
            SItem item;
            {
                const std::lock_guard lock(m_mutex);
                if (m_items.empty()) {
                    m_isBusy = false;
                    m_idle.notify_all();
                    return;
                }
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            bool isRemoved = false;
            {
                // The folder is no part of any call, and what a call set up to watch its file work need not see
                // the removal's many steps. The end of the journal is a step like any other.
                const platform::Unwrapped unwrapped;
                isRemoved = removeQuietly(item.path);
            }
            try {
                if (item.then)
                    item.then(isRemoved);
            } catch (...) {
                // A journal that cannot be deleted is settled by a start.
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    /// A list holds no memory while it is empty, so nothing stays behind when the library is unloaded.
    std::list<SItem> m_items;
    bool m_isBusy = false;
    CBackgroundThread m_thread;
};

CQueue& queue()
{
    // Never destroyed, as its thread may outlive main(); not on the heap, where it would outlive an unloaded library.
    alignas(CQueue) static std::byte room[sizeof(CQueue)];
    static auto* const instance = new (room) CQueue;
    return *instance;
}

} // namespace

void CLaterRemovals::add(CTempPath folder, std::function<void(bool isRemoved)> then)
{
    std::string path = folder.release();
    if (path.empty()) {
        if (then)
            then(true);
        return;
    }
    queue().add(std::move(path), std::move(then));
}

void CLaterRemovals::waitForAll()
{
    queue().waitForAll();
}

} // namespace CORVANE_KELTO
