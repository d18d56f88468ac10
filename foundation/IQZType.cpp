#include "foundation/IQZType.h"

#include "foundation/base/AutoReleasePool.h"
#include "foundation/base/FatalError.h"
#include "foundation/util/Log.h"

namespace qzfoundation {

bool IQZType::Equals(const IQZType* other) const
{
    return other == this;
}

uint32_t IQZType::HashCode() const
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
}

void IQZType::Describe(data::IQZStringAppender& text) const
{
    impl::Format(text, "<%& %#p>", this, this);
}

void IQZType::AddReference(const IQZType* object)
{
    if (object && !object->IsImmortal())
        object->m_count.fetch_add(1, std::memory_order_relaxed);
}

void IQZType::Release(const IQZType* object)
{
    if (object && !object->IsImmortal() && object->m_count.fetch_sub(1, std::memory_order_acq_rel) <= 1)
        delete object;
}

void IQZType::AddToPool(const IQZType* object) noexcept
{
    if (!object || object->IsImmortal())
        return;
    base::FatalOnException("qzfoundation::IQZType::AutoRelease", [&] {
        if (base::AutoReleasePool* pool = base::AutoReleasePool::Current())
            return pool->Add(object);
        util::LogError(
            "*** IQZAutoReleasePool: Object %p of class %& autoreleased with no pool in place - just leaking", object,
            object);
    });
}

} // namespace qzfoundation
