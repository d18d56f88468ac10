#pragma once

#include <string_view>

namespace platform::posix {

/// Makes a resource known to ownResource(). The build writes one such static object for each embedded file.
struct EmbeddedResource {
    EmbeddedResource(int resourceType, int resourceName, std::string_view content);

    int type;
    int name;
    std::string_view bytes;
    const EmbeddedResource* next;
};

} // namespace platform::posix
