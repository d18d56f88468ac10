#pragma once

#include "Util/FileChanges.h"

#include <string>
#include <vector>

namespace CORVANE_KELTO {

/// The text file that tells a host which plug-ins to load besides its own, and which to leave out.
class CPlugInCfgEditor {
public:
    /// Makes the file, with empty sections, unless there is one.
    static int createPlugInConfigFile(const std::string& path, IFileChanges& files);

    /// Afterwards "=Include" lists the plug-ins exactly when `include` is set, and "=Exclude" exactly when `exclude`
    /// is. The file is written once, or not at all when it says so already.
    static int updateOnePluginInConfigFile(const std::string& path, const std::vector<std::string>& plugins,
                                           bool include, bool exclude, IFileChanges& files);
};

} // namespace CORVANE_KELTO
