// The format engine. It takes the conversions of printf, without "*" and "%n", and adds
//   %@   the description of an object
//   %&   the name of an object's class, or of a type
//   %S   a UTF-16 text, and %C one UTF-16 unit
// An integer has 32 bits, or 64 after "ll". A null pointer shows as "(null)". A line feed of the format becomes CR LF.
// A bad conversion, and one that does not fit its argument, throws QZIllegalArgument.
#pragma once

#include "foundation/data/IQZString.h"

#include <concepts>
#include <initializer_list>
#include <typeinfo>
#include <variant>

namespace qzfoundation::impl {

struct FormatArgument {
    FormatArgument(std::integral auto number) : value(static_cast<int64_t>(number)) {}
    FormatArgument(double number) : value(number) {}
    FormatArgument(const char* text) : value(text) {}
    FormatArgument(const char16_t* text) : value(text) {}
    FormatArgument(const IQZType* object) : value(object) {}
    FormatArgument(const void* address) : value(address) {}
    FormatArgument(const std::type_info& type) : value(&type) {}
    FormatArgument(std::nullptr_t) : value(static_cast<const void*>(nullptr)) {}

    std::variant<int64_t, double, const char*, const char16_t*, const IQZType*, const void*, const std::type_info*>
        value;
};

using FormatArguments = std::initializer_list<FormatArgument>;

void FormatV(data::IQZStringAppender& text, const char* format, FormatArguments arguments);

void Format(data::IQZStringAppender& text, const char* format, const auto&... arguments)
{
    FormatV(text, format, {arguments...});
}

Ref<data::IQZString> NewFormatted(const char* format, FormatArguments arguments);

data::IQZString* CreateFormatted(const char* format, const auto&... arguments)
{
    return NewFormatted(format, {arguments...}).autoRelease();
}

} // namespace qzfoundation::impl
