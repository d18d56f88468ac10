#include "Util/LogFormat.h"

namespace CORVANE_KELTO {

void CLogArgument::appendTo(std::string& line, char conversion) const
{
    if (conversion == 's')
        line += m_text;
    else
        line += std::to_string(m_number);
}

std::string formatText(std::string_view format, std::initializer_list<CLogArgument> arguments)
{
    std::string line;
    const CLogArgument* next = arguments.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size() || format[++i] == '%') {
            line += format[i];
            continue;
        }
        const char conversion = format[i];
        if (conversion == 'l')
            ++i;
        if (next != arguments.end())
            (next++)->appendTo(line, conversion);
    }
    return line;
}

} // namespace CORVANE_KELTO
