/*
 * Puts the platform's local heap behind the allocator interface and turns a failed allocation or
 * resize into an out-of-memory exception, so callers get no null to check.
 */
#include "foundation/win32/LocalAllocator.h"

#include "foundation/base/QZException.h"
#include "platform/Runtime.h"

namespace qzfoundation::win32 {

void* LocalAllocator::Allocate(size_t size)
{
    void* block = platform::allocateLocal(size);
    if (!block)
        base::ThrowOutOfMemory();
    return block;
}

void LocalAllocator::Free(void* block)
{
    platform::freeLocal(block);
}

void* LocalAllocator::Reallocate(void* block, size_t size)
{
    if (!platform::resizeLocal(block, size))
        base::ThrowOutOfMemory();
    // Resized in place, so the caller's pointers stay valid.
    return block;
}

} // namespace qzfoundation::win32
