#include "HostConfig/TextLines.h"

#include <algorithm>

namespace CORVANE_KELTO {

TextLines splitLines(const std::string& text)
{
    TextLines lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : std::min(end + 1, text.size());
        lines.push_back({text.substr(start, end - start), text.substr(end, next - end)});
        start = next;
    }
    return lines;
}

std::string joinLines(const TextLines& lines)
{
    std::string text;
    for (const STextLine& line : lines)
        text += line.whole();
    return text;
}

void insertLine(TextLines& lines, size_t position, STextLine line)
{
    if (position < lines.size() && line.end.empty())
        line.end = "\r\n";
    if (position == lines.size() && position > 0 && lines.back().end.empty())
        lines.back().end = "\r\n";
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(position), std::move(line));
}

void appendPlacedLine(TextLines& lines, STextLine line, SKeptEntry& entry)
{
    if (!lines.empty() && lines.back().end.empty())
        entry.after = lines.back().text;
    entry.placed = line.text;
    insertLine(lines, lines.size(), std::move(line));
}

void endAsBefore(TextLines& lines, const SKeptEntry& entry)
{
    if (entry.after && !lines.empty() && lines.back().text == *entry.after)
        lines.back().end.clear();
}

STextLine lineOf(const std::string& whole)
{
    TextLines lines = splitLines(whole);
    return lines.empty() ? STextLine{"", ""} : lines.front();
}

std::optional<SKeptEntry> takeKeptLine(KeptEntries& kept, const std::string& text)
{
    const auto isPlaced = [&](const SKeptEntry& entry) { return entry.placed == text; };
    const auto isHosts = [&](const SKeptEntry& entry) { return entry.host && lineOf(*entry.host).text == text; };
    auto found = std::find_if(kept.begin(), kept.end(), isPlaced);
    if (found == kept.end())
        found = std::find_if(kept.begin(), kept.end(), isHosts);
    if (found == kept.end())
        return std::nullopt;
    SKeptEntry entry = std::move(*found);
    kept.erase(found);
    return entry;
}

} // namespace CORVANE_KELTO
