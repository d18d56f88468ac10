// Paths as the system's shell sees them. The results are autoreleased.
#pragma once

#include "foundation/data/IQZString.h"

namespace qzfoundation::system {

/// `more` read from `path`, with backslashes only.
data::IQZString* PathCombine(const data::IQZString* path, const data::IQZString* more);
/// The last name, without a separator at the end.
data::IQZString* PathFindFileName(const data::IQZString* path);
/// The user's roaming application data. The folder is not made.
data::IQZString* GetRoamingFolder();

} // namespace qzfoundation::system
