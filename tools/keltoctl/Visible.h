// Texts that a package, a certificate or a server chose, made harmless on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace keltoctl {

/// The text with every character that would steer the terminal, or not show, written out instead: a control character
/// as "\n", "\r", "\t" or "\x1b", one of the C1 range, a format character (one that turns the direction of the
/// writing, a zero-width space or joiner, a word joiner) or another invisible one as "\u009b", "\u202e" or "\u200b",
/// one beyond U+FFFF as "\U000e0041", and a byte that is no part of well-formed UTF-8 as "\xff". All else stays as it
/// is, the backslash too.
std::string visible(std::string_view text);

} // namespace keltoctl
