#include "foundation/base/Allocators.h"

#include "foundation/base/QZException.h"
#include "foundation/system/SystemCalls.h"

#include <algorithm>
#include <cstdlib>

namespace qzfoundation::base {

void* Malloc::Allocate(size_t size)
{
    void* block = std::calloc(1, size);
    if (!block && size > 0)
        ThrowOutOfMemory();
    return block;
}

void Malloc::Free(void* block)
{
    std::free(block);
}

void* Malloc::Reallocate(void* block, size_t size)
{
    if (size == 0) {
        Free(block);
        return nullptr;
    }
    void* resized = std::realloc(block, size);
    if (!resized)
        ThrowOutOfMemory();
    return resized;
}

void* WinVMAlloc::Allocate(size_t size)
{
    return system::VirtualAlloc(std::max<size_t>(size, 1));
}

void WinVMAlloc::Free(void* block)
{
    if (block)
        system::VirtualFree(block);
}

void* WinVMAlloc::Reallocate(void*, size_t)
{
    ThrowUnsupportedOperation("qzfoundation::base::WinVMAlloc::Reallocate");
}

} // namespace qzfoundation::base
