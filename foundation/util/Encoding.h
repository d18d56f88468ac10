#pragma once

#include "foundation/data/IQZString.h"

namespace qzfoundation::util {

constexpr uint32_t kNoLimit = 0xFFFFFFFF;
constexpr char16_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(char16_t unit)
{
    return (unit & 0xFC00) == 0xD800;
}

/// Turns UTF-16 units into bytes and back. Both directions stop before what does not fit or is unfinished, and give the
/// amount that they consumed; without a buffer they only count.
class IQZEncoding : public IQZType {
public:
    void Describe(data::IQZStringAppender& text) const override { Name()->Describe(text); }

    /// A unit that the encoding lacks becomes `replacement`, or ends the work when that is 0.
    virtual uint32_t Encode(const char16_t* units, uint32_t count, char replacement, char* buffer, uint32_t size,
                            uint32_t& written) const = 0;
    virtual uint32_t Decode(const char* bytes, uint32_t length, char16_t* buffer, uint32_t capacity,
                            uint32_t& written) const = 0;
    virtual uint32_t EncodedLength(const char16_t* units, uint32_t count, char replacement) const;
    virtual uint32_t DecodedLength(const char* bytes, uint32_t length) const;
    /// Bytes enough for any `count` units.
    virtual uint32_t MaxEncodedLength(uint32_t count) const = 0;
    virtual bool IsASCIICompatible() const = 0;
    virtual bool CanEncodeAll() const = 0;
    virtual uint32_t MaxCodePoint() const = 0;
    virtual data::IQZString* Name() const = 0;
};

/// Reads a byte above 127 as the unit of that value.
IQZEncoding* GetASCII();
/// Reads leniently: overlong forms, surrogates and wrong continuation bytes all give some unit. So bytes from outside
/// may decode to a text that they do not spell.
IQZEncoding* GetUTF8();
IQZEncoding* GetDefaultEncoding();

} // namespace qzfoundation::util
