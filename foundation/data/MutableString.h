#pragma once

#include "foundation/impl/Builders.h"
#include "foundation/impl/Format.h"

namespace qzfoundation::data {

/// Each changing operation returns the string itself, and may be given the string itself.
class IQZMutableString : public IQZString {
public:
    virtual IQZMutableString* AppendBytes(const char* bytes, int32_t length, const util::IQZEncoding* encoding) = 0;
    virtual IQZMutableString* AppendFormat(const char* format, impl::FormatArguments arguments) = 0;
    virtual IQZMutableString* Insert(uint32_t index, const char16_t* units, int32_t count) = 0;
    virtual IQZMutableString* Insert(uint32_t index, const char16_t* text) = 0;
    virtual IQZMutableString* Insert(uint32_t index, const IQZString* string, uint32_t start, uint32_t count) = 0;
    virtual IQZMutableString* Insert(uint32_t index, const IQZString* string) = 0;
    virtual IQZMutableString* Delete(uint32_t start, uint32_t count) = 0;
    virtual IQZMutableString* Clear() = 0;
    /// Removes the white space at both ends.
    virtual IQZMutableString* Trim() = 0;
    virtual IQZMutableString* Replace(uint32_t start, uint32_t count, const IQZString* string) = 0;
    /// Hands the content over and leaves this string empty.
    virtual Ref<IQZString> ToString() = 0;

    /// Gives the number of replacements. What a replacement brings in is not searched; an empty text is never found.
    uint32_t ReplaceAll(const IQZString* find, const IQZString* replacement);
};

class MutableString final : public IQZMutableString, public Creatable<MutableString> {
public:
    static Ref<IQZMutableString> New(int32_t capacity = 0);

    IQZString* Clone() override;
    uint32_t Length() const override { return m_builder.Length(); }
    const char16_t* Chars() const override { return m_builder.Text(); }

    IQZMutableString* AppendBytes(const char* bytes, int32_t length, const util::IQZEncoding* encoding) override;
    IQZMutableString* AppendFormat(const char* format, impl::FormatArguments arguments) override;
    IQZMutableString* Insert(uint32_t index, const char16_t* units, int32_t count) override;
    IQZMutableString* Insert(uint32_t index, const char16_t* text) override;
    IQZMutableString* Insert(uint32_t index, const IQZString* string, uint32_t start, uint32_t count) override;
    IQZMutableString* Insert(uint32_t index, const IQZString* string) override;
    IQZMutableString* Delete(uint32_t start, uint32_t count) override;
    IQZMutableString* Clear() override;
    IQZMutableString* Trim() override;
    IQZMutableString* Replace(uint32_t start, uint32_t count, const IQZString* string) override;
    Ref<IQZString> ToString() override { return m_builder.ToString(); }

private:
    MutableString() = default;

    impl::UTF16BuilderT<255> m_builder;
};

} // namespace qzfoundation::data
