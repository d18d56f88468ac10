// Texts that a package, a certificate or a server chose, made harmless on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace keltoctl {

/// The text with every character that would steer the terminal written out instead: a control character as "\n",
/// "\r", "\t" or "\x1b", one of the C1 range or one that turns the direction of the writing as "\u009b" or "\u202e",
/// and a byte that is no part of well-formed UTF-8 as "\xff". All else stays as it is, the backslash too.
std::string visible(std::string_view text);

} // namespace keltoctl
