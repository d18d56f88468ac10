// Appenders that keep a short text inside themselves and move a longer one to the heap. They are not counted: they live
// on the stack or inside a mutable string.
#pragma once

#include "foundation/data/IQZString.h"

namespace qzfoundation::impl {

template <class Unit>
class Builder : public data::IQZStringAppender {
public:
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    /// With a zero at the end.
    const Unit* Text() const { return m_buffer; }
    uint32_t Length() const { return m_length; }
    uint32_t Capacity() const { return m_capacity; }
    bool IsOnHeap() const { return m_buffer != m_inline; }

    void Reserve(uint32_t capacity);
    /// Makes a range, which the caller has checked, `newCount` units long, and gives it to the caller to fill.
    Unit* Splice(uint32_t start, uint32_t count, uint32_t newCount);

protected:
    /// A block of the heap is a multiple of this many bytes.
    static constexpr size_t kStep = 512;

    /// `header` bytes are kept free before the units of a block of the heap.
    explicit Builder(size_t header) : m_header(header) {}

    /// Starts afresh in storage for `capacity` units and a zero, which the subclass holds.
    void UseInline(Unit* storage, uint16_t capacity);
    /// Room for more units at the end, which count as written after Commit().
    Unit* Room(uint32_t count);
    void Commit(uint32_t count);
    /// Gives up the block of the heap and starts afresh.
    base::HeapBlock TakeBlock();

private:
    const size_t m_header;
    base::HeapBlock m_block;
    Unit m_empty[1] = {};
    Unit* m_inline = m_empty;
    uint16_t m_inlineCapacity = 0;
    Unit* m_buffer = m_empty;
    uint32_t m_length = 0;
    uint32_t m_capacity = 0;
};

class UTF16Builder : public Builder<char16_t> {
public:
    UTF16Builder();

    void AppendUTF16(const char16_t* units, int32_t count) override;
    void AppendString(const data::IQZString* string, uint32_t start, uint32_t count) override;
    void AppendBytes(const char* bytes, int32_t length, const util::IQZEncoding* encoding) override;
    void AppendASCII(const char* bytes, int32_t length) override;

    /// Hands the text over and is empty afterwards. A text on the heap becomes the string without being copied.
    Ref<data::IQZString> ToString();
};

class UTF8Builder : public Builder<char> {
public:
    UTF8Builder() : Builder(0) {}

    void AppendUTF16(const char16_t* units, int32_t count) override;
    void AppendString(const data::IQZString* string, uint32_t start, uint32_t count) override;
    void AppendBytes(const char* bytes, int32_t length, const util::IQZEncoding* encoding) override;
    void AppendASCII(const char* bytes, int32_t length) override;
};

template <uint16_t kInlineCapacity>
class UTF16BuilderT final : public UTF16Builder {
public:
    UTF16BuilderT() { UseInline(m_storage, kInlineCapacity); }

private:
    char16_t m_storage[kInlineCapacity + 1];
};

template <uint16_t kInlineCapacity>
class UTF8BuilderT final : public UTF8Builder {
public:
    UTF8BuilderT() { UseInline(m_storage, kInlineCapacity); }

private:
    char m_storage[kInlineCapacity + 1];
};

} // namespace qzfoundation::impl
