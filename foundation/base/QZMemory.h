#pragma once

#include <cstddef>
#include <utility>

namespace qzfoundation::base {

/// No block is larger, so that every size in bytes fits a signed 32-bit count.
constexpr size_t kMaxBlockSize = 0x7FFFF000;

/// Room behind an object, for one that carries its elements in the same block.
struct ExtraBytes {
    size_t count;
    size_t elementSize = 1;
};

/// The root of all that lives on the heap. Memory comes from the C heap; QZOutOfMemory is thrown when it has none.
class QZMemory {
public:
    virtual ~QZMemory() = default;

    static void* operator new(size_t size);
    /// Filled with zeros.
    static void* operator new(size_t size, ExtraBytes extra);
    /// In the caller's storage, which is a block of the C heap unless the object is immortal.
    static void* operator new(size_t, void* storage) { return storage; }

    static void operator delete(void* block);
    static void operator delete(void* block, ExtraBytes) { operator delete(block); }
    static void operator delete(void*, void*) {}
};

/// Owns a block of the C heap, until an object is made in it.
class HeapBlock {
public:
    HeapBlock() = default;
    HeapBlock(HeapBlock&& other) noexcept { *this = std::move(other); }
    HeapBlock& operator=(HeapBlock&& other) noexcept;
    ~HeapBlock();

    /// Keeps the content, which may move; what is new is filled with zeros. The size is above 0.
    void Resize(size_t size);

    std::byte* Bytes() const { return m_bytes; }
    size_t Size() const { return m_size; }
    void* Detach();

private:
    std::byte* m_bytes = nullptr;
    size_t m_size = 0;
};

} // namespace qzfoundation::base
