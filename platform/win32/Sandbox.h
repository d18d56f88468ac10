// Tests need a machine of their own. In a build with the CMake option KELTO_SANDBOX, and in no other, $KELTO_ROOT and
// $KELTO_USER give them one, laid out as StandardLayout.h says.
#pragma once

#include <optional>
#include <string>

namespace platform::win32 {

struct Sandbox {
    /// The folder that stands for the system drive.
    std::string root;
    std::string user;
};

/// Nothing on the real machine.
std::optional<Sandbox> sandbox();

/// The name of a mutex or a pipe: `name` itself on the real machine, and one that no other machine has in a sandbox.
std::wstring objectName(const std::string& name);

} // namespace platform::win32
