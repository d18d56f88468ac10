#pragma once

#include "foundation/base/Allocators.h"

namespace qzfoundation::win32 {

/// The local heap, on which the system hands out blocks of its own.
class LocalAllocator final : public base::IQZAllocator {
public:
    static IQZAllocator* Get() { return Singleton<LocalAllocator>(); }

    void* Allocate(size_t size) override;
    void Free(void* block) override;
    /// The block does not move.
    void* Reallocate(void* block, size_t size) override;
};

} // namespace qzfoundation::win32
