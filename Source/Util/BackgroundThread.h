#pragma once

#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

namespace CORVANE_KELTO {

/// A thread of the library's own, which leaves no return data and lets no exception out. Any thread may call.
///
/// Neither the object nor its body may ever be destroyed: a caller that exits without KeltoTerminate leaves the
/// thread running. Such an exit gives it a few seconds to finish before what it uses is torn down.
class CBackgroundThread final : private Poco::Runnable {
public:
    /// Waits for the previous run first. Throws when the system has no thread to give.
    void start(Poco::Runnable& body);
    /// Never waits.
    bool isRunning() const { return m_isRunning; }
    /// Returns at once when the thread was never started.
    void wait();
    /// The same, for at most that long. True when the thread has ended.
    bool wait(std::chrono::milliseconds timeLimit);

    /// A body that has several steps takes no further one once this is true.
    static bool isProcessExiting();

private:
    struct SExitWatch;

    void run() override;
    void join();

    std::mutex m_mutex;
    Poco::Runnable* m_body = nullptr;
    /// Empty once it has been joined.
    std::optional<Poco::Thread> m_thread;
    std::atomic<bool> m_isRunning = false;
};

} // namespace CORVANE_KELTO
