#include "Util/BackgroundThread.h"

#include "Util/Context.h"
#include "Util/Log.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace CORVANE_KELTO {
namespace {

/// A thread that takes longer is waiting for a server or for the process lock, and is harmless while it does.
constexpr std::chrono::seconds kExitGrace{5};

std::atomic<bool> g_isExiting = false;

} // namespace

/// Made at the first start, and so destroyed before everything that existed by then: OpenSSL, the log, the context.
struct CBackgroundThread::SExitWatch {
    std::mutex mutex;
    std::set<CBackgroundThread*> threads;

    static void add(CBackgroundThread* thread)
    {
        static SExitWatch watch;
        const std::lock_guard lock(watch.mutex);
        watch.threads.insert(thread);
    }

    ~SExitWatch()
    {
        g_isExiting = true;
        const auto deadline = std::chrono::steady_clock::now() + kExitGrace;
        for (CBackgroundThread* thread : threads) {
            const long left = (deadline - std::chrono::steady_clock::now()) / std::chrono::milliseconds(1);
            const std::unique_lock lock(thread->m_mutex, std::try_to_lock);
            if (lock && thread->m_thread && thread->m_thread->tryJoin(std::max(left, 0L)))
                thread->m_thread.reset();
        }
    }
};

void CBackgroundThread::start(Poco::Runnable& body)
{
    SExitWatch::add(this);
    const std::lock_guard lock(m_mutex);
    join();
    m_body = &body;
    m_isRunning = true;
    try {
        m_thread.emplace().start(*this);
    } catch (...) {
        m_thread.reset();
        m_isRunning = false;
        throw;
    }
}

void CBackgroundThread::wait()
{
    const std::lock_guard lock(m_mutex);
    join();
}

bool CBackgroundThread::wait(std::chrono::milliseconds timeLimit)
{
    const std::lock_guard lock(m_mutex);
    if (m_thread && !m_thread->tryJoin(static_cast<long>(std::max<int64_t>(timeLimit.count(), 0))))
        return false;
    m_thread.reset();
    return true;
}

bool CBackgroundThread::isProcessExiting()
{
    return g_isExiting;
}

void CBackgroundThread::run()
{
    const CMutedReturnData muted;
    try {
        m_body->run();
    } catch (const std::exception& error) {
        KELTO_ERROR("CBackgroundThread::run: the thread ended with an exception: %s", error.what());
    }
    m_isRunning = false;
}

void CBackgroundThread::join()
{
    if (m_thread)
        m_thread->join();
    m_thread.reset();
}

} // namespace CORVANE_KELTO
