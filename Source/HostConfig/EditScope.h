#pragma once

#include "Util/FileChanges.h"

#include <optional>
#include <string>

namespace CORVANE_KELTO {

/// Whose files an operation edits, and how.
struct SEditScope {
    /// Every change goes through this, the making of a folder and the copying in of a file included.
    IFileChanges& files;
    /// The home folder of the user for whom the operation runs, when that is not simply the current one.
    std::optional<std::string> otherHome;
};

} // namespace CORVANE_KELTO
