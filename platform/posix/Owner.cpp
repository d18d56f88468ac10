/*
 * Compares the numeric owner ids of two paths; lstat looks at a link itself rather than its
 * target, and a path that cannot be converted or looked up gives false.
 */
#include "platform/Owner.h"

#include "platform/FileSystem.h"

#include <Poco/Exception.h>

#include <sys/stat.h>

namespace platform {

bool hasOwnerOf(const std::string& path, const std::string& reference)
{
    try {
        struct stat item {};
        struct stat owner {};
        return ::lstat(nativePath(path).c_str(), &item) == 0 && ::lstat(nativePath(reference).c_str(), &owner) == 0 &&
               item.st_uid == owner.st_uid;
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace platform
