#include "platform/Parallel.h"

#include "platform/FileSystem.h"
#include "platform/Machine.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
namespace {

/// Beyond this, the disk and the kernel's locks gain nothing from more threads.
constexpr size_t kMostWorkers = 8;
/// A 32-bit process shares 2 GiB with its host, and each thread reserves a stack there.
constexpr size_t kMostWorkersIn32Bits = 4;

/// Work that a task starts stays on the task's thread, so that the threads do not multiply.
thread_local bool t_isWorker = false;

enum class EOutcome : char { Pending, Succeeded, Failed };

class CWork {
public:
    CWork(size_t count, const std::function<bool(size_t, size_t)>& task) : m_task(task), m_outcomes(count) {}

    void work(size_t worker)
    {
        t_isWorker = true;
        for (size_t i; !m_isStopped && (i = m_next++) < m_outcomes.size();) {
            EOutcome outcome = EOutcome::Failed;
            try {
                if (m_task(worker, i))
                    outcome = EOutcome::Succeeded;
            } catch (...) {
                const std::lock_guard lock(m_mutex);
                if (!m_error)
                    m_error = std::current_exception();
            }
            finish(i, outcome);
        }
        const std::lock_guard lock(m_mutex);
        ++m_finishedWorkers;
        m_changed.notify_all();
    }

    /// Waits for the outcome of task `i`, or for the end of all work, whichever comes first.
    EOutcome waitFor(size_t i, size_t workers)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_outcomes[i] != EOutcome::Pending || m_finishedWorkers == workers; });
        return m_outcomes[i];
    }

    void stop() { m_isStopped = true; }

    std::exception_ptr error()
    {
        const std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    void finish(size_t i, EOutcome outcome)
    {
        if (outcome != EOutcome::Succeeded)
            m_isStopped = true;
        const std::lock_guard lock(m_mutex);
        m_outcomes[i] = outcome;
        m_changed.notify_all();
    }

    const std::function<bool(size_t, size_t)>& m_task;
    std::atomic<size_t> m_next = 0;
    std::atomic<bool> m_isStopped = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<EOutcome> m_outcomes;
    size_t m_finishedWorkers = 0;
    std::exception_ptr m_error;
};

/// Whatever way the calling thread leaves, the workers have ended first.
class CWorkers {
public:
    CWorkers(CWork& work, size_t count) : m_work(work)
    {
        // Each thread has a file-system redirection of its own, and a worker reaches the folders that the calling
        // thread would.
        const ThreadReach reach;
        // A thread that cannot be had, for want of a thread or of memory, leaves the work to fewer threads, or to the
        // calling thread when there are none. No failure may leave this constructor once a thread runs: the threads
        // would be destroyed unjoined, and that ends the process.
        try {
            m_threads.reserve(count);
            for (size_t worker = 0; worker < count; ++worker) {
                m_threads.emplace_back([&work, worker, reach] { reach.run([&] { work.work(worker); }); });
            }
        } catch (...) {
        }
    }
    ~CWorkers()
    {
        m_work.stop();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    CWorkers(const CWorkers&) = delete;
    CWorkers& operator=(const CWorkers&) = delete;

    size_t size() const { return m_threads.size(); }

private:
    CWork& m_work;
    std::vector<std::thread> m_threads;
};

bool runHere(size_t count, const std::function<bool(size_t, size_t)>& task, const std::function<void(size_t)>& done)
{
    for (size_t i = 0; i < count; ++i) {
        if (!task(0, i))
            return false;
        if (done)
            done(i);
    }
    return true;
}

} // namespace

size_t workerCount()
{
    const size_t most = sizeof(void*) < 8 ? kMostWorkersIn32Bits : kMostWorkers;
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, most);
}

bool runInParallel(size_t count, const std::function<bool(size_t worker, size_t i)>& task,
                   const std::function<void(size_t i)>& done)
{
    const size_t workers = t_isWorker ? 1 : std::min(workerCount(), count);
    if (workers <= 1)
        return runHere(count, task, done);

    CWork work(count, task);
    bool succeeded = true;
    {
        CWorkers threads(work, workers);
        if (threads.size() == 0)
            return runHere(count, task, done);
        for (size_t i = 0; i < count && succeeded; ++i) {
            succeeded = work.waitFor(i, threads.size()) == EOutcome::Succeeded;
            if (succeeded && done)
                done(i);
        }
    }
    if (const std::exception_ptr error = work.error())
        std::rethrow_exception(error);
    return succeeded;
}

ThreadReach::ThreadReach()
    : m_isRedirectionOff(RedirectionOff::isOnThisThread()), m_isUnwrapped(Unwrapped::isOnThisThread())
{}

void ThreadReach::run(const std::function<void()>& work) const
{
    std::optional<RedirectionOff> redirection;
    if (m_isRedirectionOff)
        redirection.emplace();
    std::optional<Unwrapped> unwrapped;
    if (m_isUnwrapped)
        unwrapped.emplace();
    work();
}

} // namespace platform
