#include "foundation/base/QZMemory.h"

#include "foundation/base/QZException.h"

#include <cstdlib>
#include <cstring>

namespace qzfoundation::base {
namespace {

void* OrOutOfMemory(void* block)
{
    if (!block)
        ThrowOutOfMemory();
    return block;
}

} // namespace

void* QZMemory::operator new(size_t size)
{
    return OrOutOfMemory(std::malloc(size));
}

void* QZMemory::operator new(size_t size, ExtraBytes extra)
{
    const bool fits = extra.count <= (kMaxBlockSize - size) / extra.elementSize;
    return OrOutOfMemory(fits ? std::calloc(1, size + extra.count * extra.elementSize) : nullptr);
}

void QZMemory::operator delete(void* block)
{
    std::free(block);
}

HeapBlock& HeapBlock::operator=(HeapBlock&& other) noexcept
{
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_size, other.m_size);
    return *this;
}

HeapBlock::~HeapBlock()
{
    std::free(m_bytes);
}

void HeapBlock::Resize(size_t size)
{
    m_bytes = static_cast<std::byte*>(OrOutOfMemory(size <= kMaxBlockSize ? std::realloc(m_bytes, size) : nullptr));
    if (size > m_size)
        std::memset(m_bytes + m_size, 0, size - m_size);
    m_size = size;
}

void* HeapBlock::Detach()
{
    m_size = 0;
    return std::exchange(m_bytes, nullptr);
}

} // namespace qzfoundation::base
