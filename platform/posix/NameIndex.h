#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::posix {

/// Which folder a path leads to, as the kernel tells them apart.
struct FolderId {
    dev_t device;
    ino_t inode;

    bool operator==(const FolderId&) const = default;
};

/// The entry of a Linux folder that is called `name`, letter case aside.
///
/// Every new file asks this and gets no for an answer, so a folder is read once and then kept up to date from the
/// kernel's change events, which also tell what other processes do. `id`, where the caller has just looked at the
/// folder, spares looking at it again.
std::optional<std::string> findName(const std::string& folder, const std::string& name,
                                    std::optional<FolderId> id = std::nullopt);

} // namespace platform::posix
