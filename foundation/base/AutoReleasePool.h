#pragma once

#include "foundation/thread/TLS.h"

namespace qzfoundation::base {

class IQZAutoReleasePool {
public:
    virtual ~IQZAutoReleasePool() = default;
    /// Releases what the pool has taken, and closes the pools made after it. Called on the thread that created it.
    virtual void Close() = 0;
};

/// Holds references until it is closed. A thread's outermost pool stays with it between uses, until the thread ends.
class AutoReleasePool final : public IQZAutoReleasePool, public thread::TLS::Base {
public:
    /// The pool that the thread uses from now on. The caller closes it.
    static IQZAutoReleasePool* Create();
    /// Null when the thread has never had one.
    static AutoReleasePool* Current();

    void Close() override;
    void Destroy() override;

    /// Takes over the caller's reference.
    void Add(const IQZType* object);
    uint32_t Count() const { return m_total; }

private:
    static constexpr uint16_t kBlockSlots = 127;

    struct Block {
        Block* previous = nullptr;
        const IQZType* objects[kBlockSlots];
    };

    explicit AutoReleasePool(thread::TLS::Holder& holder);
    ~AutoReleasePool() override;

    void Drain();

    thread::TLS::Holder& m_holder;
    AutoReleasePool* const m_parent;
    uint32_t m_total = 0;
    uint16_t m_inBlock = 0;
    bool m_inUse = true;
    Block m_firstBlock;
    /// Null while the pool drains.
    Block* m_block = &m_firstBlock;
};

/// A pool for as long as it lives.
class PoolScope {
public:
    PoolScope() : m_pool(AutoReleasePool::Create()) {}
    ~PoolScope() { m_pool->Close(); }
    PoolScope(const PoolScope&) = delete;
    PoolScope& operator=(const PoolScope&) = delete;

private:
    IQZAutoReleasePool* m_pool;
};

} // namespace qzfoundation::base
