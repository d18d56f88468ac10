#include "foundation/data/UTF16String.h"

#include "foundation/base/QZException.h"
#include "foundation/impl/Builders.h"
#include "foundation/util/Encoding.h"

#include <algorithm>

namespace qzfoundation::data {
namespace {

using namespace base;

size_t BlockSize(uint32_t length)
{
    if (length > kMaxBlockSize / sizeof(char16_t))
        ThrowOutOfMemory();
    return sizeof(UTF16String) + (length + 1) * sizeof(char16_t);
}

char16_t* UnitsIn(const HeapBlock& block)
{
    return reinterpret_cast<char16_t*>(block.Bytes() + sizeof(UTF16String));
}

Ref<IQZString> NewFilled(uint32_t length, auto fill)
{
    HeapBlock block;
    block.Resize(BlockSize(length));
    fill(UnitsIn(block));
    return UTF16String::New(std::move(block), length);
}

} // namespace

uint32_t UTF16Base::HashCode() const
{
    uint32_t hash = m_hash.load(std::memory_order_relaxed);
    if (hash == 0) {
        hash = IQZString::HashCode();
        m_hash.store(hash, std::memory_order_relaxed);
    }
    return hash;
}

Ref<IQZString> UTF16String::New(const char16_t* text)
{
    return New(text, static_cast<int32_t>(std::u16string_view(NotNull(text)).size()));
}

Ref<IQZString> UTF16String::New(const char16_t* units, int32_t count)
{
    CheckLength(units, count);
    return NewFilled(count, [&](char16_t* own) { std::copy_n(units, count, own); });
}

Ref<IQZString> UTF16String::New(const IQZString* string, uint32_t start, uint32_t count)
{
    CheckRange(start, count, NotNull(string)->Length());
    return NewFilled(count, [&](char16_t* own) { string->GetChars(own, start, count); });
}

Ref<IQZString> UTF16String::New(const char* text)
{
    return New(text, static_cast<int32_t>(std::string_view(NotNull(text)).size()), util::GetDefaultEncoding());
}

Ref<IQZString> UTF16String::New(const char* bytes, int32_t length, const util::IQZEncoding* encoding)
{
    impl::UTF16BuilderT<255> text;
    text.AppendBytes(bytes, length, encoding);
    return text.ToString();
}

Ref<IQZString> UTF16String::New(HeapBlock&& block, uint32_t length)
{
    block.Resize(BlockSize(length));
    UnitsIn(block)[length] = 0;
    return Adopt(new (block.Detach()) UTF16String(length));
}

Ref<IQZString> FromUTF8(std::string_view text)
{
    const auto length = static_cast<uint32_t>(text.size());
    uint32_t units = 0;
    const uint32_t whole = util::GetUTF8()->Decode(text.data(), length, nullptr, util::kNoLimit, units);

    impl::UTF16BuilderT<255> decoded;
    decoded.AppendBytes(text.data(), whole, util::GetUTF8());
    if (whole < length)
        decoded.AppendUTF16(&util::kReplacementCharacter, 1);
    return decoded.ToString();
}

std::string ToUTF8(const IQZString* string)
{
    impl::UTF8BuilderT<1023> text;
    NotNull(string)->Describe(text);
    return {text.Text(), text.Length()};
}

} // namespace qzfoundation::data
