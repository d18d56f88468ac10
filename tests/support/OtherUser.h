// What another local user, one without any rights of their own, can reach on Linux.
#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace kelto_test {

/// The first folder on the way to `path` that lets no other user pass, or nothing when every one does. A test that acts
/// as another user means nothing where the build lies in such a folder (a home folder closed to others, say).
inline std::string folderClosedToOthers(const std::filesystem::path& path)
{
    for (std::filesystem::path at = std::filesystem::absolute(path);; at = at.parent_path()) {
        struct stat info;
        if (::stat(at.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0)
            return at.string();
        if (at == at.parent_path())
            return {};
    }
}

} // namespace kelto_test
