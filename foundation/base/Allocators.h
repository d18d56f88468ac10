#pragma once

#include "foundation/IQZType.h"

namespace qzfoundation::base {

/// Each allocator is a singleton, which any thread may use.
class IQZAllocator : public IQZType {
public:
    /// Filled with zeros.
    virtual void* Allocate(size_t size) = 0;
    virtual void Free(void* block) = 0;
    virtual void* Reallocate(void* block, size_t size) = 0;
};

/// The C heap.
class Malloc final : public IQZAllocator {
public:
    static IQZAllocator* Get() { return Singleton<Malloc>(); }

    void* Allocate(size_t size) override;
    void Free(void* block) override;
    /// A size of 0 frees the block and gives null.
    void* Reallocate(void* block, size_t size) override;
};

/// Whole pages of virtual memory, which cannot be resized. Failures are system errors.
class WinVMAlloc final : public IQZAllocator {
public:
    static IQZAllocator* Get() { return Singleton<WinVMAlloc>(); }

    void* Allocate(size_t size) override;
    void Free(void* block) override;
    void* Reallocate(void* block, size_t size) override;
};

} // namespace qzfoundation::base
