#include "foundation/impl/Format.h"

#include "foundation/base/QZException.h"
#include "foundation/impl/Builders.h"
#include "platform/Runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qzfoundation::impl {
namespace {

using data::IQZStringAppender;

[[noreturn]] void ThrowInvalidSpec()
{
    base::ThrowIllegalArgument("Invalid format spec");
}

struct Conversion {
    /// From the "%" to the end of the precision.
    std::string_view layout;
    std::string_view modifiers;
    bool leftJustify = false;
    int32_t width = -1;
    int32_t precision = -1;
    char character = 0;
};

/// Reads one conversion, from its "%" on.
class ConversionParser {
public:
    explicit ConversionParser(const char* percent) : m_start(percent), m_next(percent + 1) {}

    Conversion Parse()
    {
        Conversion conversion;
        conversion.leftJustify = TakeRun(" #+-").find('-') != std::string_view::npos;
        conversion.width = TakeNumber("'*' not supported as field width");
        if (*m_next == '.') {
            Take(1);
            conversion.precision = std::max(TakeNumber("'*' not supported as field precision"), 0);
        }
        conversion.layout = {m_start, m_next};
        conversion.modifiers = TakeRun("hl");
        if (*m_next == '\0' || !std::strchr("&@SpsCXcdiouxEGefg", *m_next))
            ThrowInvalidSpec();
        conversion.character = Take(1).front();
        return conversion;
    }

    const char* End() const { return m_next; }

private:
    static constexpr ptrdiff_t kMaxLength = 15;

    std::string_view Take(size_t count)
    {
        m_next += count;
        if (m_next - m_start > kMaxLength)
            ThrowInvalidSpec();
        return {m_next - count, count};
    }

    std::string_view TakeRun(const char* characters) { return Take(std::strspn(m_next, characters)); }

    /// -1 when there is no digit.
    int32_t TakeNumber(const char* whenStar)
    {
        if (*m_next == '*')
            base::ThrowIllegalArgument(whenStar);
        const std::string_view digits = TakeRun("0123456789");
        int64_t number = digits.empty() ? -1 : 0;
        for (const char digit : digits)
            number = number * 10 + (digit - '0');
        if (number > INT32_MAX)
            ThrowInvalidSpec();
        return static_cast<int32_t>(number);
    }

    const char* m_start;
    const char* m_next;
};

template <class T>
T As(const FormatArgument& argument)
{
    const T* value = std::get_if<T>(&argument.value);
    if (!value)
        ThrowInvalidSpec();
    return *value;
}

const void* AddressOf(const FormatArgument& argument)
{
    return std::visit(
        [](auto value) -> const void* {
            if constexpr (std::is_pointer_v<decltype(value)>)
                return value;
            else
                ThrowInvalidSpec();
        },
        argument.value);
}

void Append(IQZStringAppender& text, std::string_view plain)
{
    text.AppendASCII(plain.data(), static_cast<int32_t>(plain.size()));
}

void Append(IQZStringAppender& text, std::u16string_view units)
{
    text.AppendUTF16(units.data(), static_cast<int32_t>(units.size()));
}

void AppendSpaces(IQZStringAppender& text, int32_t count)
{
    constexpr std::string_view kSpaces = "                ";
    for (; count > 0; count -= static_cast<int32_t>(kSpaces.size()))
        Append(text, kSpaces.substr(0, count));
}

template <class Unit>
void AppendPadded(IQZStringAppender& text, const Conversion& conversion, const Unit* units)
{
    // With a precision the text need not end in a zero.
    int32_t length = 0;
    while (length != conversion.precision && units[length] != 0)
        ++length;
    AppendSpaces(text, conversion.leftJustify ? 0 : conversion.width - length);
    Append(text, std::basic_string_view<Unit>(units, length));
    AppendSpaces(text, conversion.leftJustify ? conversion.width - length : 0);
}

/// The modifiers are the caller's, to fit `value`: those of the format mean different sizes on different systems.
void AppendPrinted(IQZStringAppender& text, const Conversion& conversion, const char* modifiers, char character,
                   auto value)
{
    char format[24] = {};
    std::strcpy(format + conversion.layout.copy(format, conversion.layout.size()), modifiers);
    format[std::strlen(format)] = character;

    char printed[256] = {};
    std::snprintf(printed, sizeof printed, format, value);
    Append(text, printed);
}

void AppendInteger(IQZStringAppender& text, const Conversion& conversion, int64_t value)
{
    if (conversion.modifiers == "ll")
        return AppendPrinted(text, conversion, "ll", conversion.character, static_cast<long long>(value));
    const char* modifiers = conversion.modifiers == "hh" ? "hh" : conversion.modifiers == "h" ? "h" : "";
    AppendPrinted(text, conversion, modifiers, conversion.character, static_cast<int32_t>(value));
}

void AppendAddress(IQZStringAppender& text, const Conversion& conversion, const void* address)
{
    // The C libraries differ on what "#" does to a pointer.
    if (conversion.layout.find('#') == std::string_view::npos)
        return AppendPrinted(text, conversion, "", 'p', address);
    AppendPrinted(text, conversion, "ll", 'x', static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
}

void AppendClassName(IQZStringAppender& text, const FormatArgument& argument)
{
    if (const auto* type = std::get_if<const std::type_info*>(&argument.value))
        return Append(text, platform::typeName(**type));
    const IQZType& object = *As<const IQZType*>(argument);
    Append(text, platform::typeName(typeid(object)));
}

void AppendUnit(IQZStringAppender& text, char16_t unit)
{
    text.AppendUTF16(&unit, 1);
}

void AppendConversion(IQZStringAppender& text, const Conversion& conversion, const FormatArgument& argument)
{
    constexpr char kNull[] = "(null)";
    switch (conversion.character) {
    case '@':
        return AddressOf(argument) ? As<const IQZType*>(argument)->Describe(text) : Append(text, kNull);
    case '&':
        return AddressOf(argument) ? AppendClassName(text, argument) : Append(text, kNull);
    case 'p':
        return AddressOf(argument) ? AppendAddress(text, conversion, AddressOf(argument)) : Append(text, kNull);
    case 's':
        return AppendPadded(text, conversion, AddressOf(argument) ? As<const char*>(argument) : kNull);
    case 'S':
        return AppendPadded(text, conversion, AddressOf(argument) ? As<const char16_t*>(argument) : u"(null)");
    case 'c':
        return AppendUnit(text, static_cast<uint8_t>(As<int64_t>(argument)));
    case 'C':
        return AppendUnit(text, static_cast<char16_t>(As<int64_t>(argument)));
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        return AppendPrinted(text, conversion, "", conversion.character, As<double>(argument));
    default:
        return AppendInteger(text, conversion, As<int64_t>(argument));
    }
}

} // namespace

void FormatV(IQZStringAppender& text, const char* format, FormatArguments arguments)
{
    const FormatArgument* argument = arguments.begin();
    for (const char* next = base::NotNull(format);;) {
        const size_t plain = std::strcspn(next, "%\n");
        Append(text, {next, plain});
        next += plain;

        if (next[0] == '\n') {
            Append(text, "\r\n");
            next += 1;
        } else if (next[0] == '\0' || next[1] == '\0') {
            return;
        } else if (next[1] == '%') {
            Append(text, "%");
            next += 2;
        } else {
            ConversionParser parser(next);
            const Conversion conversion = parser.Parse();
            if (argument == arguments.end())
                ThrowInvalidSpec();
            AppendConversion(text, conversion, *argument++);
            next = parser.End();
        }
    }
}

Ref<data::IQZString> NewFormatted(const char* format, FormatArguments arguments)
{
    UTF16BuilderT<255> text;
    FormatV(text, format, arguments);
    return text.ToString();
}

} // namespace qzfoundation::impl
