// Reaching a path without following a link that a user other than this process's and root could have put there, or
// could change: in a folder that such a user may write to, a link is never followed. Every check is made on the
// descriptor that the caller then acts on, so nothing can be swapped between a look and the act.
#pragma once

#include "platform/posix/Descriptor.h"

#include <string>

namespace platform::posix {

/// Where a name is: the folder that holds it, opened, and the name.
struct Place {
    Descriptor folder;
    std::string name;

    explicit operator bool() const { return static_cast<bool>(folder); }
};

/// The place of the last name of a Linux path. Without a folder, errno says why: ELOOP for a link in the way.
Place placeOf(const std::string& path);

/// Opens the name of a place with `flags`, following it only where it is a link that may be followed. -1 and errno
/// otherwise, ELOOP for a link that may not.
int openAt(const Place& place, int flags);

/// Opens a Linux path as openAt() opens its place, in one call where no part of it is a link. With O_CREAT, which
/// needs O_EXCL here, the last name is never followed.
int openPath(const std::string& path, int flags, mode_t mode = 0);

} // namespace platform::posix
