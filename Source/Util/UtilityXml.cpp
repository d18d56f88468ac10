#include "Util/Utility.h"

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

constexpr auto npos = std::string_view::npos;

/// Cuts the text off `rest` up to and including the first `end` at or after `from`, or all of it.
std::string_view takeThrough(std::string_view& rest, std::string_view end, size_t from = 0)
{
    const size_t found = rest.find(end, from);
    const std::string_view taken = rest.substr(0, found == npos ? npos : found + end.size());
    rest.remove_prefix(taken.size());
    return taken;
}

bool startsWithBareDynamic(std::string_view rest)
{
    constexpr std::string_view kWord = " dynamic ";
    if (!rest.starts_with(kWord))
        return false;
    const size_t next = rest.find_first_not_of(" \t\r\n", kWord.size());
    return next == npos || rest[next] != '=';
}

/// A document type declaration is taken up to its inner declarations, which are then tags of their own.
void sanitizeTag(std::string_view& rest, std::string_view literalQuotes, std::string& output)
{
    while (!rest.empty()) {
        const char c = rest.front();
        if (c == '"' || c == '\'') {
            const std::string_view value = takeThrough(rest, {&c, 1}, 1);
            output += CUtility::escapeXmlText(value, literalQuotes.find(c) == npos ? "" : "<&\t\n\r");
        } else if (startsWithBareDynamic(rest)) {
            output.append(takeThrough(rest, "dynamic")).append("=\"true\"");
        } else {
            output += c;
            rest.remove_prefix(1);
            if (c == '>' || c == '[')
                return;
        }
    }
}

} // namespace

void CUtility::sanitizeXmlContent(const std::string& input, std::string& output, std::string_view literalQuotes)
{
    for (std::string_view rest = input; !rest.empty();) {
        output += takeThrough(rest, "<");
        if (rest.starts_with("!--"))
            output += takeThrough(rest, "-->", 3);
        else if (rest.starts_with("![CDATA["))
            output += takeThrough(rest, "]]>");
        else if (rest.starts_with('?'))
            output += takeThrough(rest, "?>");
        else
            sanitizeTag(rest, rest.starts_with('!') ? "" : literalQuotes, output);
    }
}

std::string CUtility::escapeXmlText(std::string_view text, std::string_view characters)
{
    constexpr std::pair<char, const char*> kNames[] = {{'&', "amp"}, {'<', "lt"}, {'>', "gt"}, {'"', "quot"}};
    std::string escaped;
    for (const char c : text) {
        if (characters.find(c) == npos) {
            escaped += c;
            continue;
        }
        const auto* name =
            std::find_if(std::begin(kNames), std::end(kNames), [&](const auto& entry) { return entry.first == c; });
        escaped += '&' + (name == std::end(kNames) ? '#' + std::to_string(c) : name->second) + ';';
    }
    return escaped;
}

void CUtility::unescapeXmlText(const std::string& input, std::string& output)
{
    output = input;
    replaceAll(output, "&lt;", "<");
    replaceAll(output, "&gt;", ">");
    replaceAll(output, "&amp;", "&");
    replaceAll(output, "&apos;", "'");
}

} // namespace CORVANE_KELTO
