/*
 * Gives any object a monitor without a field in the object: a table lends a Record, with a
 * recursive lock and two events, to the object's address. Enter borrows the record and then locks
 * it; Leave unlocks it and then gives it back. The table's spin lock guards the list and the use
 * counts, and the record's section guards its depth and waiters, so notifying and waiting need the
 * monitor held. A waiting thread keeps its use, so the record stays with the object meanwhile.
 */
#include "foundation/thread/Monitor.h"

#include "foundation/base/FatalError.h"
#include "foundation/system/SystemCalls.h"
#include "foundation/thread/SpinLock.h"

#include <mutex>
#include <thread>

namespace qzfoundation::thread {
namespace {

class Event {
public:
    explicit Event(bool manualReset) : handle(system::CreateEvent(manualReset, false)) {}
    // Uses the platform call and drops its error, since an exception thrown by the checking
    // wrapper would end the program here.
    ~Event() { platform::closeHandle(handle); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    const system::Handle handle;
};

/// Lent to an object for as long as a thread holds or wants that object's monitor.
struct Record final : IQZMonitor {
    // Under the table's lock.
    Record* next = nullptr;
    const void* object = nullptr;
    // Counts each Enter without its Leave yet, nested ones and threads still blocked on the
    // section included. At 0 the record is free.
    int32_t uses = 0;

    std::recursive_mutex section;
    // Resets itself once it has let one waiter through, while notifyAll stays signalled until it
    // is reset in Wait.
    const Event notifyOne{false};
    const Event notifyAll{true};
    // Under the section.
    int32_t depth = 0;
    int32_t waiters = 0;

    void Lock(int32_t levels)
    {
        for (int32_t level = 0; level < levels; ++level)
            section.lock();
        depth += levels;
    }

    void Unlock(int32_t levels)
    {
        // Changed while the section is still held, so before the first unlock.
        depth -= levels;
        for (int32_t level = 0; level < levels; ++level)
            section.unlock();
    }

    void Signal(const Event& event) const
    {
        // With nobody waiting, a signal would stay set and let a later waiter through at once.
        if (waiters > 0)
            system::SetEvent(event.handle);
    }

    bool Wait(double seconds)
    {
        const system::Handle events[] = {notifyOne.handle, notifyAll.handle};
        // A thread that has entered three times must give up all three levels, or no other could
        // enter to notify it. The same three are taken again after the wait.
        const int32_t levels = depth;
        // Counted before the section is released, so that the next thread to enter sees a waiter.
        // A signal sent before the wait below begins is not lost, as the event stays set.
        ++waiters;
        Unlock(levels);
        const bool isNotified = system::WaitForMultipleObjects(events, system::ToMilliseconds(seconds)).has_value();
        Lock(levels);
        // However the last waiter woke, what is still signalled must not reach one that comes later.
        if (--waiters == 0) {
            system::ResetEvent(notifyOne.handle);
            system::ResetEvent(notifyAll.handle);
        }
        return isNotified;
    }
};

class Table {
public:
    Record& Borrow(const void* object)
    {
        const SpinLock::Scope lock(m_lock);
        if (!m_first)
            Prepare();
        // The object's own record is looked for before a free one; otherwise two threads could
        // lock different records for the same object.
        Record* record = Find(object);
        if (!record)
            record = Find(nullptr);
        if (!record)
            record = Add();
        record->object = object;
        // Counted under the table's lock and before the section is locked, so the record cannot
        // pass to another object while a thread blocks on it.
        ++record->uses;
        return *record;
    }

    void GiveBack(Record& record)
    {
        const SpinLock::Scope lock(m_lock);
        if (--record.uses == 0)
            record.object = nullptr;
    }

    void DestroyFreeRecords()
    {
        const SpinLock::Scope lock(m_lock);
        // `link` is the pointer that leads to a record, so the head is unlinked like the rest.
        // After a removal it stays, as it now leads to the next record. Records in use are kept.
        for (Record** link = &m_first; *link;) {
            if ((*link)->object)
                link = &(*link)->next;
            else
                delete std::exchange(*link, (*link)->next);
        }
    }

private:
    void Prepare();

    Record* Find(const void* object) const
    {
        Record* record = m_first;
        while (record && record->object != object)
            record = record->next;
        return record;
    }

    Record* Add()
    {
        auto* record = new Record;
        record->next = std::exchange(m_first, record);
        return record;
    }

    SpinLock m_lock;
    Record* m_first = nullptr;
};

// Initialized at compile time, so static initializers elsewhere can already enter monitors.
constinit Table g_table;

void Table::Prepare()
{
    constexpr int kRecordsMadeAhead = 5;
    for (int made = 0; made < kRecordsMadeAhead; ++made)
        Add();
    std::atexit([] { g_table.DestroyFreeRecords(); });
}

Record& RecordOf(IQZMonitor* monitor)
{
    return *static_cast<Record*>(base::NotNull(monitor));
}

} // namespace

IQZMonitor* IQZMonitor::Enter(const void* object) noexcept
{
    if (!object)
        return nullptr;
    return base::FatalOnException("qzfoundation::thread::IQZMonitor::Enter", [&] {
        Record& record = g_table.Borrow(object);
        // The table's lock is free again by now, so blocking here does not hold up threads that
        // want other objects.
        record.Lock(1);
        return &record;
    });
}

void IQZMonitor::Leave(IQZMonitor* monitor) noexcept
{
    if (auto* record = static_cast<Record*>(monitor)) {
        // Unlocked first, because after GiveBack the record may be lent to another object or
        // deleted.
        record->Unlock(1);
        g_table.GiveBack(*record);
    }
}

void QZSynchronized::Notify() const noexcept
{
    base::FatalOnException("qzfoundation::thread::QZSynchronized::Notify",
                           [&] { RecordOf(m_monitor).Signal(RecordOf(m_monitor).notifyOne); });
}

void QZSynchronized::NotifyAll() const noexcept
{
    base::FatalOnException("qzfoundation::thread::QZSynchronized::NotifyAll",
                           [&] { RecordOf(m_monitor).Signal(RecordOf(m_monitor).notifyAll); });
}

bool QZSynchronized::WaitFor(double seconds) const noexcept
{
    return base::FatalOnException("qzfoundation::thread::QZSynchronized::WaitFor",
                                  [&] { return RecordOf(m_monitor).Wait(seconds); });
}

void Sleep(double seconds)
{
    const uint32_t milliseconds = system::ToMilliseconds(seconds);
    // A finite time runs the body once; kNoTimeLimit repeats it for ever.
    do
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    while (milliseconds == platform::kNoTimeLimit);
}

} // namespace qzfoundation::thread
