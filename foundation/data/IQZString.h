#pragma once

#include "foundation/util/IQZCloning.h"

namespace qzfoundation::util {
class IQZEncoding;
}

namespace qzfoundation::data {

struct Range {
    int32_t start;
    uint32_t count;

    bool operator==(const Range&) const = default;
};

/// A sequence of UTF-16 units. Strings of every kind are equal, and hash alike, when their units are. A kind of string
/// supplies Length() and either Chars() or CharAt().
class IQZString : public util::IQZCloning {
public:
    bool Equals(const IQZType* other) const override;
    /// Mixes at most the first and the last eight units.
    uint32_t HashCode() const override;
    void Describe(IQZStringAppender& text) const override;
    IQZString* Clone() override { return Retain(this); }

    /// In UTF-8.
    virtual const char* CString() const;
    virtual uint32_t Length() const = 0;
    virtual void GetChars(char16_t* buffer, uint32_t start, uint32_t count) const;
    virtual char16_t CharAt(uint32_t index) const;
    /// With a zero at the end. Valid while the string is unchanged and the current pool open.
    virtual const char16_t* WString() const;
    /// The string's own units, with a zero at the end, or null when it keeps its text in another form.
    virtual const char16_t* Chars() const = 0;
    /// Encodes a range as far as it goes and gives the number of units taken. A unit that the encoding lacks becomes
    /// `replacement`, or ends the work when that is 0. Without a buffer the bytes are only counted.
    virtual uint32_t GetBytes(uint32_t start, uint32_t count, const util::IQZEncoding* encoding, char replacement,
                              char* buffer, int32_t size, uint32_t& used) const;
    /// Writes what fits, with a zero at the end. True when that is the whole string.
    virtual bool GetCString(char* buffer, int32_t size, const util::IQZEncoding* encoding) const;
    /// With a zero at the end. Valid until the current pool is closed.
    virtual const char* CString(const util::IQZEncoding* encoding) const;

    /// The first place in the range at which all of `string` lies, or {-1, 0}.
    Range IndexOf(const IQZString* string, uint32_t start, uint32_t count) const;
    bool StartsWith(const IQZString* string) const;
    bool EndsWith(const IQZString* string) const;

private:
    /// The caller has checked that `string` fits at that index.
    bool HasAt(uint32_t index, const IQZString& string) const;
};

/// What formatting, descriptions and the log write into.
class IQZStringAppender {
public:
    virtual ~IQZStringAppender() = default;
    virtual void AppendUTF16(const char16_t* units, int32_t count) = 0;
    virtual void AppendString(const IQZString* string, uint32_t start, uint32_t count) = 0;
    /// Throws QZIllegalArgument when the bytes end inside a sequence.
    virtual void AppendBytes(const char* bytes, int32_t length, const util::IQZEncoding* encoding) = 0;
    virtual void AppendASCII(const char* bytes, int32_t length) = 0;
};

} // namespace qzfoundation::data
