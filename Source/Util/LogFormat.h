// The formats of log lines: "%s" for a text, "%d", "%u" or "%ld" for any whole number, and "%%".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace CORVANE_KELTO {

template <class T>
constexpr bool kIsLogNumber = std::is_integral_v<T> || std::is_enum_v<T>;

class CLogArgument {
public:
    template <class T>
    CLogArgument(const T& value)
    {
        if constexpr (kIsLogNumber<T>)
            m_number = static_cast<long long>(value);
        else
            m_text = value;
    }

    void appendTo(std::string& line, char conversion) const;

private:
    long long m_number = 0;
    std::string_view m_text;
};

std::string formatText(std::string_view format, std::initializer_list<CLogArgument> arguments);

/// `kinds` has an 's' or a 'd' for each argument.
constexpr bool formatMatches(std::string_view format, const char* kinds)
{
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || format[++i] == '%')
            continue;
        if (format[i] == 'l')
            ++i;
        if (*kinds == '\0' || (format[i] == 'u' ? 'd' : format[i]) != *kinds++)
            return false;
    }
    return *kinds == '\0';
}

template <class... Arguments>
struct SArgumentKinds {
    static constexpr char value[] = {(kIsLogNumber<Arguments> ? 'd' : 's')..., '\0'};
};

/// Only its type is used.
template <class... Arguments>
SArgumentKinds<Arguments...> argumentKinds(const Arguments&...);

} // namespace CORVANE_KELTO
