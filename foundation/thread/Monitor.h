// Every address has a monitor: a recursive lock with wait and notify. Nothing here throws; a failure ends the process.
#pragma once

namespace qzfoundation::thread {

class IQZMonitor {
public:
    /// Waits until this thread holds the object's monitor. Null has none, and gives null.
    static IQZMonitor* Enter(const void* object) noexcept;
    /// Gives one level back. Passes over null.
    static void Leave(IQZMonitor* monitor) noexcept;

protected:
    ~IQZMonitor() = default;
};

/// Holds an object's monitor for as long as it lives.
class QZSynchronized {
public:
    explicit QZSynchronized(const void* object) : m_monitor(IQZMonitor::Enter(object)) {}
    ~QZSynchronized() { IQZMonitor::Leave(m_monitor); }
    QZSynchronized(const QZSynchronized&) = delete;
    QZSynchronized& operator=(const QZSynchronized&) = delete;

    // A notification for which nobody waits is lost.
    void Notify() const noexcept;
    void NotifyAll() const noexcept;
    /// Gives up every level of the monitor while it waits. False when the time ran out. A notification that was meant
    /// for another can end the wait too, so the caller looks at its condition again.
    bool WaitFor(double seconds) const noexcept;

private:
    IQZMonitor* m_monitor;
};

void Sleep(double seconds);

} // namespace qzfoundation::thread
