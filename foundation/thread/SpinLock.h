#pragma once

#include <atomic>
#include <cstdint>

namespace qzfoundation::thread {

/// For a few instructions. It is not re-entrant, and works before any constructor has run.
class SpinLock {
public:
    void Lock();
    void Unlock() { m_word.exchange(0, std::memory_order_release); }

    class Scope {
    public:
        explicit Scope(SpinLock& lock) : m_lock(lock) { m_lock.Lock(); }
        ~Scope() { m_lock.Unlock(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SpinLock& m_lock;
    };

private:
    std::atomic<uint32_t> m_word = 0;
};

} // namespace qzfoundation::thread
