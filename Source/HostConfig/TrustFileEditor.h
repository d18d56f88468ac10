#pragma once

#include "HostConfig/EditScope.h"

#include <string>
#include <vector>

namespace CORVANE_KELTO {

/// The lists of paths from which the hosts' player runtime will play local content.
class CTrustFileEditor {
public:
    /// Lists the paths, or with `remove` takes them out: those in the user's home folder in the user's list, the others
    /// in the machine's. Each list is read once, and written once if it changes. A path may be named twice.
    static int updateTrustedFile(const std::vector<std::string>& paths, bool remove, const SEditScope& scope);

private:
    static int editTrustFile(const std::string& trustFolder, const std::vector<std::string>& paths, bool remove,
                             IFileChanges& files);
};

} // namespace CORVANE_KELTO
