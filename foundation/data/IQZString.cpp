#include "foundation/data/IQZString.h"

#include "foundation/base/QZException.h"
#include "foundation/data/Data.h"
#include "foundation/util/Encoding.h"

#include <algorithm>

namespace qzfoundation::data {
namespace {

using namespace base;

/// Reads a string in pieces, so that one without units of its own costs no call for each unit.
class Window {
public:
    static constexpr uint32_t kSize = 64;

    explicit Window(const IQZString& string) : m_string(string), m_own(string.Chars()) {}

    /// The start of the range: all of it when the string has own units, else up to kSize.
    std::u16string_view Read(uint32_t start, uint32_t count)
    {
        if (m_own)
            return {m_own + start, count};
        count = std::min(count, kSize);
        m_string.GetChars(m_units, start, count);
        return {m_units, count};
    }

private:
    const IQZString& m_string;
    const char16_t* m_own;
    char16_t m_units[kSize];
};

} // namespace

bool IQZString::Equals(const IQZType* other) const
{
    const auto* string = dynamic_cast<const IQZString*>(other);
    return string == this || (string && string->Length() == Length() && HasAt(0, *string));
}

uint32_t IQZString::HashCode() const
{
    constexpr uint32_t kEachEnd = 8;
    const uint32_t length = Length();
    const uint32_t head = std::min(length, kEachEnd);
    const uint32_t tail = std::min(length - head, kEachEnd);
    char16_t units[2 * kEachEnd];
    GetChars(units, 0, head);
    GetChars(units + head, length - tail, tail);

    uint32_t hash = length;
    for (uint32_t i = 0; i < head + tail; ++i)
        hash = hash * 257 + units[i];
    return (hash << (length % 32)) + hash;
}

void IQZString::Describe(IQZStringAppender& text) const
{
    text.AppendString(this, 0, Length());
}

const char* IQZString::CString() const
{
    return CString(util::GetDefaultEncoding());
}

void IQZString::GetChars(char16_t* buffer, uint32_t start, uint32_t count) const
{
    CheckRange(start, count, Length());
    CheckLength(buffer, count);
    if (const char16_t* own = Chars()) {
        std::copy_n(own + start, count, buffer);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = CharAt(start + i);
}

char16_t IQZString::CharAt(uint32_t index) const
{
    CheckIndex(index, Length());
    return Chars()[index];
}

const char16_t* IQZString::WString() const
{
    if (const char16_t* own = Chars())
        return own;
    auto* copy = static_cast<char16_t*>(CreateScratchBuffer((Length() + 1) * sizeof(char16_t), Malloc::Get()));
    GetChars(copy, 0, Length());
    return copy;
}

uint32_t IQZString::GetBytes(uint32_t start, uint32_t count, const util::IQZEncoding* encoding, char replacement,
                             char* buffer, int32_t size, uint32_t& used) const
{
    CheckRange(start, count, Length());
    CheckLength(buffer, size);
    NotNull(encoding);

    used = 0;
    uint32_t consumed = 0;
    for (Window window(*this); consumed < count;) {
        std::u16string_view piece = window.Read(start + consumed, count - consumed);
        // A pair that the window cuts in two would be encoded as two lone surrogates.
        if (consumed + piece.size() < count && util::IsHighSurrogate(piece.back()))
            piece.remove_suffix(1);

        const auto length = static_cast<uint32_t>(piece.size());
        uint32_t taken = length;
        uint32_t written = 0;
        if (buffer)
            taken = encoding->Encode(piece.data(), length, replacement, buffer + used, size - used, written);
        else
            written = encoding->EncodedLength(piece.data(), length, replacement);
        used += written;
        consumed += taken;
        if (taken < length)
            break;
    }
    return consumed;
}

bool IQZString::GetCString(char* buffer, int32_t size, const util::IQZEncoding* encoding) const
{
    CheckLength(buffer, size);
    uint32_t used = 0;
    const uint32_t consumed = GetBytes(0, Length(), encoding, 0, buffer, size - 1, used);
    buffer[used] = '\0';
    return consumed == Length();
}

const char* IQZString::CString(const util::IQZEncoding* encoding) const
{
    const uint32_t size = NotNull(encoding)->MaxEncodedLength(Length()) + 1;
    auto* buffer = static_cast<char*>(CreateScratchBuffer(size, Malloc::Get()));
    if (!GetCString(buffer, size, encoding))
        ThrowException("IQZString::CString failed");
    return buffer;
}

Range IQZString::IndexOf(const IQZString* string, uint32_t start, uint32_t count) const
{
    CheckRange(start, count, Length());
    const uint32_t length = NotNull(string)->Length();
    for (uint32_t index = start; index + length <= start + count; ++index) {
        if (HasAt(index, *string))
            return {static_cast<int32_t>(index), length};
    }
    return {-1, 0};
}

bool IQZString::StartsWith(const IQZString* string) const
{
    return NotNull(string)->Length() <= Length() && HasAt(0, *string);
}

bool IQZString::EndsWith(const IQZString* string) const
{
    return NotNull(string)->Length() <= Length() && HasAt(Length() - string->Length(), *string);
}

bool IQZString::HasAt(uint32_t index, const IQZString& string) const
{
    Window own(*this);
    Window other(string);
    for (uint32_t done = 0, length = string.Length(); done < length; done += Window::kSize) {
        const uint32_t count = std::min(length - done, Window::kSize);
        if (own.Read(index + done, count) != other.Read(done, count))
            return false;
    }
    return true;
}

} // namespace qzfoundation::data
