#include "Visible.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace keltoctl {
namespace {

/// The length of the well-formed UTF-8 sequence at the start of `text`, and its code point; a length of 0 when there
/// is none.
std::pair<size_t, char32_t> decode(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {1, lead};
    size_t length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        return {0, 0};
    }
    if (text.size() < length)
        return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0, 0};
        code = code << 6 | (byte(i) & 0x3F);
    }
    const bool isSurrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < lowest || code > 0x10FFFF || isSurrogate)
        return {0, 0};
    return {length, code};
}

/// Characters that show as nothing, or change how their neighbours show: the format characters, the separators of
/// lines and paragraphs, and those that Unicode would have a terminal ignore. A name with one of them would look like
/// another name, as "Word Count" followed by a zero-width space looks like "Word Count".
constexpr std::pair<char32_t, char32_t> kInvisible[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool steersTheTerminal(char32_t code)
{
    const bool isControl = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    // Embeddings, overrides and isolates among them make a text read in another order than it is written.
    const bool isInvisible = std::any_of(std::begin(kInvisible), std::end(kInvisible), [&](const auto& range) {
        return code >= range.first && code <= range.second;
    });
    return isControl || isInvisible;
}

std::string escaped(char32_t code)
{
    switch (code) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    char text[sizeof "\\U00000000"];
    std::snprintf(text, sizeof text,
                  code < 0x80      ? "\\x%02x"
                  : code < 0x10000 ? "\\u%04x"
                                   : "\\U%08x",
                  static_cast<unsigned>(code));
    return text;
}

} // namespace

std::string visible(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const auto [length, code] = decode(text);
        if (length == 0) {
            char byte[sizeof "\\x00"];
            std::snprintf(byte, sizeof byte, "\\x%02x", static_cast<unsigned char>(text.front()));
            shown += byte;
            text.remove_prefix(1);
            continue;
        }
        if (steersTheTerminal(code))
            shown += escaped(code);
        else
            shown.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return shown;
}

} // namespace keltoctl
