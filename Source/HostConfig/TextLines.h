// The hosts' text files, edited line by line: a line that a change does not touch stays as it is, where it is.
#pragma once

#include "HostConfig/EditScope.h"

#include <string>
#include <vector>

namespace CORVANE_KELTO {

/// One line of a host's text file, with the line end that it had: "\r\n", "\r", "\n", or none for a last line.
struct STextLine {
    std::string text;
    std::string end = "\r\n";

    std::string whole() const { return text + end; }
};

using TextLines = std::vector<STextLine>;

TextLines splitLines(const std::string& text);
std::string joinLines(const TextLines& lines);

/// A line without an end gets one where another line comes after it.
void insertLine(TextLines& lines, size_t position, STextLine line);

/// Appends a line of the change's, and says in `entry` which last line had to be given an end for it.
void appendPlacedLine(TextLines& lines, STextLine line, SKeptEntry& entry);

/// After the change's line that `entry` kept was taken from the end, the line before it ends as it did.
void endAsBefore(TextLines& lines, const SKeptEntry& entry);

/// The first line of `whole`, which is a line with its end as SKeptEntry keeps it.
STextLine lineOf(const std::string& whole);

/// Takes from `kept` the entry that placed the line `text` or, failing that, one that kept that line as the host's.
std::optional<SKeptEntry> takeKeptLine(KeptEntries& kept, const std::string& text);

} // namespace CORVANE_KELTO
