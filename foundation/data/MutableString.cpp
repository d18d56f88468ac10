#include "foundation/data/MutableString.h"

#include "foundation/base/QZException.h"
#include "foundation/data/UTF16String.h"

#include <cwctype>

namespace qzfoundation::data {

using namespace base;

uint32_t IQZMutableString::ReplaceAll(const IQZString* find, const IQZString* replacement)
{
    const Ref<IQZString> wanted = UTF16String::New(find, 0, NotNull(find)->Length());
    const Ref<IQZString> instead = UTF16String::New(replacement, 0, NotNull(replacement)->Length());

    uint32_t replaced = 0;
    for (uint32_t start = 0;; ++replaced) {
        const Range found = IndexOf(wanted.get(), start, Length() - start);
        if (found.count == 0)
            return replaced;
        Replace(found.start, found.count, instead.get());
        start = found.start + instead->Length();
    }
}

Ref<IQZMutableString> MutableString::New(int32_t capacity)
{
    CheckSize(capacity);
    Ref<MutableString> string = Adopt(new MutableString);
    string->m_builder.Reserve(capacity);
    return string;
}

IQZString* MutableString::Clone()
{
    return UTF16String::New(this, 0, Length()).release();
}

IQZMutableString* MutableString::AppendBytes(const char* bytes, int32_t length, const util::IQZEncoding* encoding)
{
    m_builder.AppendBytes(bytes, length, encoding);
    return this;
}

IQZMutableString* MutableString::AppendFormat(const char* format, impl::FormatArguments arguments)
{
    impl::FormatV(m_builder, format, arguments);
    return this;
}

IQZMutableString* MutableString::Insert(uint32_t index, const char16_t* units, int32_t count)
{
    CheckIndex(index, Length() + 1);
    // The units may be this string's own, which are about to move.
    return Replace(index, 0, UTF16String::New(units, count).get());
}

IQZMutableString* MutableString::Insert(uint32_t index, const char16_t* text)
{
    return Insert(index, UTF16String::New(text).get());
}

IQZMutableString* MutableString::Insert(uint32_t index, const IQZString* string, uint32_t start, uint32_t count)
{
    return Insert(index, UTF16String::New(string, start, count).get());
}

IQZMutableString* MutableString::Insert(uint32_t index, const IQZString* string)
{
    CheckIndex(index, Length() + 1);
    return Replace(index, 0, string);
}

IQZMutableString* MutableString::Delete(uint32_t start, uint32_t count)
{
    CheckRange(start, count, Length());
    m_builder.Splice(start, count, 0);
    return this;
}

IQZMutableString* MutableString::Clear()
{
    return Delete(0, Length());
}

IQZMutableString* MutableString::Trim()
{
    uint32_t end = Length();
    while (end > 0 && std::iswspace(Chars()[end - 1]))
        --end;
    uint32_t start = 0;
    while (start < end && std::iswspace(Chars()[start]))
        ++start;
    return Delete(end, Length() - end)->Delete(0, start);
}

IQZMutableString* MutableString::Replace(uint32_t start, uint32_t count, const IQZString* string)
{
    CheckRange(start, count, Length());
    if (string == this)
        return Replace(start, count, Adopt(Clone()).get());
    const uint32_t length = NotNull(string)->Length();
    string->GetChars(m_builder.Splice(start, count, length), 0, length);
    return this;
}

} // namespace qzfoundation::data
