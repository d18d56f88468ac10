// Whose files and folders count as the library's own.
#pragma once

#include <sys/types.h>

namespace platform::posix {

/// The caller, root (the administrator), and the owner that an AlsoTrusted of this thread adds.
bool isTrustedOwner(uid_t owner);

} // namespace platform::posix
