#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::posix {

/// Starts the command, whose first word is a Linux path or a name to search for. It has no input and inherits no
/// other file than its error output; its standard output is `output`, or nothing when that is negative. The caller
/// reaps it. Throws Poco::SystemException.
pid_t spawn(const std::vector<std::string>& command, int output = -1);

/// False when the child still runs at the deadline.
bool reapUntil(std::chrono::steady_clock::time_point deadline, pid_t child, int& status);

} // namespace platform::posix
