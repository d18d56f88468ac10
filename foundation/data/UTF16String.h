#pragma once

#include "foundation/data/IQZString.h"

#include <string>
#include <string_view>

namespace qzfoundation::data {

/// An immutable string that knows its length and remembers its hash.
class UTF16Base : public IQZString {
public:
    uint32_t HashCode() const override;
    uint32_t Length() const override { return m_length; }

protected:
    explicit UTF16Base(uint32_t length) : m_length(length) {}

private:
    const uint32_t m_length;
    /// 0 until it is asked for.
    mutable std::atomic<uint32_t> m_hash = 0;
};

/// The immutable string. Its units and one zero lie behind it, in the same block.
class UTF16String final : public UTF16Base, public Creatable<UTF16String> {
public:
    static Ref<IQZString> New(const char16_t* text);
    static Ref<IQZString> New(const char16_t* units, int32_t count);
    static Ref<IQZString> New(const IQZString* string, uint32_t start, uint32_t count);
    /// From UTF-8.
    static Ref<IQZString> New(const char* text);
    static Ref<IQZString> New(const char* bytes, int32_t length, const util::IQZEncoding* encoding);
    /// Takes over a block that holds `length` units behind room for the string itself. Nothing is copied.
    static Ref<IQZString> New(base::HeapBlock&& block, uint32_t length);

    const char16_t* Chars() const override { return reinterpret_cast<const char16_t*>(this + 1); }

private:
    explicit UTF16String(uint32_t length) : UTF16Base(length) {}
};

/// Unlike the makers above, this takes any bytes: a sequence that the text leaves unfinished becomes U+FFFD.
Ref<IQZString> FromUTF8(std::string_view text);
/// Unlike CString(), this needs no pool and keeps a zero inside the string.
std::string ToUTF8(const IQZString* string);

} // namespace qzfoundation::data
