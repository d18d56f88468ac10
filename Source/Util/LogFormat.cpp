#include "Util/LogFormat.h"

#include <cstdio>
#include <utility>

namespace CORVANE_KELTO {
namespace {

/// The length of the well-formed UTF-8 sequence at the start of `text` and its code point, or a length of 0.
std::pair<size_t, char32_t> decodeUtf8(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {1, lead};
    size_t length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1F, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0F, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07, lowest = 0x10000;
    else
        return {0, 0};
    if (text.size() < length)
        return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0, 0};
        code = code << 6 | (byte(i) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {length, code};
}

/// Controls end or overwrite a line, or steer the terminal that shows it; line and paragraph separators end a line for
/// some readers; embeddings, overrides and isolates make a text read in another order than it is written.
bool isInvisible(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

void appendEscaped(std::string& line, char32_t code)
{
    switch (code) {
    case '\n':
        line += "\\n";
        return;
    case '\r':
        line += "\\r";
        return;
    case '\t':
        line += "\\t";
        return;
    default:
        break;
    }
    char text[sizeof "\\u0000"];
    std::snprintf(text, sizeof text, code < 0x100 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(code));
    line += text;
}

/// A text can come from a package, a server or a file that anybody may have written: it is one piece of one line, and
/// what cannot be seen is written out. A backslash stays, since a Windows path is full of them.
void appendVisible(std::string& line, std::string_view text)
{
    while (!text.empty()) {
        const auto [length, code] = decodeUtf8(text);
        if (length == 0) {
            appendEscaped(line, static_cast<unsigned char>(text.front()));
            text.remove_prefix(1);
            continue;
        }
        if (isInvisible(code))
            appendEscaped(line, code);
        else
            line.append(text.substr(0, length));
        text.remove_prefix(length);
    }
}

} // namespace

void CLogArgument::appendTo(std::string& line, char conversion) const
{
    if (conversion == 's')
        appendVisible(line, m_text);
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
