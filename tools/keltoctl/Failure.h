#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace keltoctl {

/// A sentence for the user.
using Failure = std::runtime_error;

/// Throws a Failure for a negative status, in words made from the return data. `subject` is the package or extension
/// that the call was about. Returns any other status.
int check(int status, const std::string& subject = {});

/// The return data under `key` followed by 0, 1 and so on.
std::vector<std::string> returnedList(const std::string& key);

std::string joined(const std::vector<std::string>& texts);

} // namespace keltoctl
