#pragma once

#include <optional>
#include <string>

namespace platform::posix {

/// The entry of a Linux folder that is called `name`, letter case aside.
///
/// Every new file asks this and gets no for an answer, so a folder is read once and then kept up to date from the
/// kernel's change events, which also tell what other processes do.
std::optional<std::string> findName(const std::string& folder, const std::string& name);

} // namespace platform::posix
