#include "foundation/base/AutoReleasePool.h"

namespace qzfoundation::base {

AutoReleasePool::AutoReleasePool(thread::TLS::Holder& holder)
    : m_holder(holder), m_parent(static_cast<AutoReleasePool*>(holder.currentPool))
{
    m_holder.currentPool = this;
}

AutoReleasePool::~AutoReleasePool()
{
    Drain();
    m_holder.currentPool = m_parent;
}

IQZAutoReleasePool* AutoReleasePool::Create()
{
    AutoReleasePool* current = Current();
    if (!current || current->m_inUse)
        return new AutoReleasePool(thread::TLS::GetHolder());
    current->m_inUse = true;
    return current;
}

AutoReleasePool* AutoReleasePool::Current()
{
    return static_cast<AutoReleasePool*>(thread::TLS::GetHolder().currentPool);
}

void AutoReleasePool::Close()
{
    if (m_parent)
        return Destroy();
    Drain();
    m_inUse = false;
}

void AutoReleasePool::Destroy()
{
    // A destructor that runs while the pool drains may create a pool, and must not be given this one.
    m_inUse = true;
    delete this;
}

void AutoReleasePool::Add(const IQZType* object)
{
    if (!m_block)
        return IQZType::Release(object);
    if (m_inBlock == kBlockSlots) {
        m_block = new Block{m_block};
        m_inBlock = 0;
    }
    m_block->objects[m_inBlock++] = object;
    ++m_total;
}

void AutoReleasePool::Drain()
{
    while (m_holder.currentPool != this)
        m_holder.currentPool->Destroy();

    uint16_t count = m_inBlock;
    for (Block* block = std::exchange(m_block, nullptr); block; count = kBlockSlots) {
        for (uint16_t slot = 0; slot < count; ++slot)
            IQZType::Release(block->objects[slot]);
        if (Block* drained = std::exchange(block, block->previous); drained != &m_firstBlock)
            delete drained;
    }
    m_total = 0;
    m_inBlock = 0;
    m_block = &m_firstBlock;
}

} // namespace qzfoundation::base
