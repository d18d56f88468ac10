// Files that the build has put into the module that this code was loaded from; see kelto_embed in
// cmake/Resources.cmake.
#pragma once

#include <string_view>

namespace platform {

/// The bytes of a resource, valid for as long as the module is loaded. Empty when there is none.
std::string_view ownResource(int type, int name);

} // namespace platform
