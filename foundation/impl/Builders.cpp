#include "foundation/impl/Builders.h"

#include "foundation/base/QZException.h"
#include "foundation/data/UTF16String.h"
#include "foundation/util/Encoding.h"

#include <algorithm>
#include <cstring>

namespace qzfoundation::impl {

using namespace base;

template <class Unit>
void Builder<Unit>::Reserve(uint32_t capacity)
{
    if (capacity <= m_capacity)
        return;
    if (capacity > kMaxBlockSize / sizeof(Unit))
        ThrowOutOfMemory();

    const bool wasInline = !IsOnHeap();
    m_block.Resize((m_header + capacity * sizeof(Unit) + kStep) / kStep * kStep);
    m_buffer = reinterpret_cast<Unit*>(m_block.Bytes() + m_header);
    m_capacity = static_cast<uint32_t>((m_block.Size() - m_header) / sizeof(Unit) - 1);
    if (wasInline)
        std::copy_n(m_inline, m_length, m_buffer);
}

template <class Unit>
Unit* Builder<Unit>::Splice(uint32_t start, uint32_t count, uint32_t newCount)
{
    if (newCount > count)
        Room(newCount - count);
    // The zero at the end moves with the rest.
    std::memmove(m_buffer + start + newCount, m_buffer + start + count, (m_length - start - count + 1) * sizeof(Unit));
    m_length = m_length - count + newCount;
    return m_buffer + start;
}

template <class Unit>
void Builder<Unit>::UseInline(Unit* storage, uint16_t capacity)
{
    m_buffer = m_inline = storage;
    m_capacity = m_inlineCapacity = capacity;
    m_length = 0;
    m_buffer[0] = 0;
}

template <class Unit>
Unit* Builder<Unit>::Room(uint32_t count)
{
    if (count > kMaxBlockSize)
        ThrowOutOfMemory();
    Reserve(m_length + count);
    return m_buffer + m_length;
}

template <class Unit>
void Builder<Unit>::Commit(uint32_t count)
{
    m_length += count;
    m_buffer[m_length] = 0;
}

template <class Unit>
HeapBlock Builder<Unit>::TakeBlock()
{
    UseInline(m_inline, m_inlineCapacity);
    return std::move(m_block);
}

template class Builder<char16_t>;
template class Builder<char>;

UTF16Builder::UTF16Builder() : Builder(sizeof(data::UTF16String)) {}

void UTF16Builder::AppendUTF16(const char16_t* units, int32_t count)
{
    CheckLength(units, count);
    std::copy_n(units, count, Room(count));
    Commit(count);
}

void UTF16Builder::AppendString(const data::IQZString* string, uint32_t start, uint32_t count)
{
    CheckRange(start, count, NotNull(string)->Length());
    string->GetChars(Room(count), start, count);
    Commit(count);
}

void UTF16Builder::AppendBytes(const char* bytes, int32_t length, const util::IQZEncoding* encoding)
{
    CheckLength(bytes, length);
    const uint32_t needed = NotNull(encoding)->DecodedLength(bytes, length);
    uint32_t written = 0;
    const bool isWhole =
        encoding->Decode(bytes, length, Room(needed), needed, written) == static_cast<uint32_t>(length);
    Commit(isWhole ? written : 0);
    if (!isWhole)
        ThrowIllegalArgument("decode failed");
}

void UTF16Builder::AppendASCII(const char* bytes, int32_t length)
{
    CheckLength(bytes, length);
    std::copy_n(reinterpret_cast<const signed char*>(bytes), length, Room(length));
    Commit(length);
}

Ref<data::IQZString> UTF16Builder::ToString()
{
    const uint32_t length = Length();
    if (IsOnHeap())
        return data::UTF16String::New(TakeBlock(), length);
    Ref<data::IQZString> copy = data::UTF16String::New(Text(), length);
    Splice(0, length, 0);
    return copy;
}

void UTF8Builder::AppendUTF16(const char16_t* units, int32_t count)
{
    CheckLength(units, count);
    const uint32_t needed = util::GetUTF8()->EncodedLength(units, count, 0);
    uint32_t written = 0;
    util::GetUTF8()->Encode(units, count, 0, Room(needed), needed, written);
    Commit(written);
}

void UTF8Builder::AppendString(const data::IQZString* string, uint32_t start, uint32_t count)
{
    uint32_t needed = 0;
    NotNull(string)->GetBytes(start, count, util::GetUTF8(), 0, nullptr, 0, needed);
    uint32_t written = 0;
    string->GetBytes(start, count, util::GetUTF8(), 0, Room(needed), needed, written);
    Commit(written);
}

void UTF8Builder::AppendBytes(const char* bytes, int32_t length, const util::IQZEncoding* encoding)
{
    if (encoding == util::GetASCII() || encoding == util::GetUTF8())
        return AppendASCII(bytes, length);
    UTF16BuilderT<255> decoded;
    decoded.AppendBytes(bytes, length, encoding);
    AppendUTF16(decoded.Text(), decoded.Length());
}

void UTF8Builder::AppendASCII(const char* bytes, int32_t length)
{
    CheckLength(bytes, length);
    std::copy_n(bytes, length, Room(length));
    Commit(length);
}

} // namespace qzfoundation::impl
