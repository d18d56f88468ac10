#include "platform/Resource.h"

#include "platform/posix/EmbeddedResource.h"

namespace platform {
namespace {

/// Written only while the module is being loaded.
const posix::EmbeddedResource* g_resources = nullptr;

} // namespace

posix::EmbeddedResource::EmbeddedResource(int resourceType, int resourceName, std::string_view content)
    : type(resourceType), name(resourceName), bytes(content), next(g_resources)
{
    g_resources = this;
}

std::string_view ownResource(int type, int name)
{
    for (const posix::EmbeddedResource* resource = g_resources; resource; resource = resource->next) {
        if (resource->type == type && resource->name == name)
            return resource->bytes;
    }
    return {};
}

} // namespace platform
