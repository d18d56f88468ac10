#pragma once

#include "foundation/base/Allocators.h"
#include "foundation/util/IQZCloning.h"

namespace qzfoundation::data {

/// Immutable bytes.
class IQZData : public util::IQZCloning {
public:
    bool Equals(const IQZType* other) const override;
    /// Mixes at most the first sixteen bytes.
    uint32_t HashCode() const override;
    void Describe(IQZStringAppender& text) const override;

    virtual const uint8_t* Bytes() const = 0;
    virtual uint32_t Length() const = 0;
};

/// Its bytes lie behind it, in the same block.
class Data final : public IQZData, public Creatable<Data> {
public:
    /// Takes over a block that holds `length` bytes behind room for the object itself. Nothing is copied.
    static Ref<IQZData> New(base::HeapBlock&& block, uint32_t length);

    const uint8_t* Bytes() const override { return reinterpret_cast<const uint8_t*>(this + 1); }
    uint32_t Length() const override { return m_length; }

private:
    explicit Data(uint32_t length) : m_length(length) {}

    const uint32_t m_length;
};

/// Owns a buffer that an allocator gave.
class DataWrapper final : public IQZData, public Creatable<DataWrapper> {
public:
    static Ref<IQZData> New(void* buffer, int32_t length, base::IQZAllocator* allocator);
    /// Over a new buffer, filled with zeros, which the caller may write for as long as it alone has the object.
    static Ref<DataWrapper> New(int32_t length, base::IQZAllocator* allocator);
    ~DataWrapper() override;

    const uint8_t* Bytes() const override { return Buffer(); }
    uint32_t Length() const override { return m_length; }
    uint8_t* Buffer() const { return static_cast<uint8_t*>(m_buffer); }

private:
    DataWrapper(void* buffer, uint32_t length, base::IQZAllocator* allocator);

    const Ref<base::IQZAllocator> m_allocator;
    const uint32_t m_length;
    void* m_buffer;
};

/// Filled with zeros, and valid until the current pool is closed.
void* CreateScratchBuffer(int32_t size, base::IQZAllocator* allocator);

} // namespace qzfoundation::data
