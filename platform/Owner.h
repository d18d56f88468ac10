// Who owns a file, for work that one user's own files ask of another user: an administrator acts on what a user's
// list names only where that user could have acted himself.
#pragma once

#include <string>

namespace platform {

/// Whether what is at `path`, itself and not what a link there leads to, has the owner that `reference` has (a user's
/// home folder, say). False when either cannot be looked at. Any thread may call it.
bool hasOwnerOf(const std::string& path, const std::string& reference);

} // namespace platform
