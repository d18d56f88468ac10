#pragma once

#include "Util/TempPath.h"

#include <functional>

namespace CORVANE_KELTO {

/// What an operation that has ended left in the temporary folder, removed on a thread of the library's own: the caller
/// has the operation's answer without waiting while the disk frees those files. Any thread may call.
class CLaterRemovals {
public:
    /// `then(isRemoved)` runs on that thread once the folder is gone or could not be removed. It is where the journal
    /// that names the folder ends, so that a start after a kill, or after a failure here, still finds the folder.
    static void add(CTempPath folder, std::function<void(bool isRemoved)> then);
    /// Returns once everything that was handed over before is removed, or has failed to be.
    static void waitForAll();
};

} // namespace CORVANE_KELTO
