#pragma once

#include "Util/FileChanges.h"

#include <string>

namespace CORVANE_KELTO {

/// The text file that tells a host which plug-ins to load besides its own, and which to leave out.
class CPlugInCfgEditor {
public:
    /// Makes the file, with empty sections, unless there is one.
    static int createPlugInConfigFile(const std::string& path, IFileChanges& files);

    /// Afterwards "=Include" lists `plugin` exactly when `include` is set, and "=Exclude" exactly when `exclude` is.
    /// A file that says so already is not written.
    static int updateOnePluginInConfigFile(const std::string& path, const std::string& plugin, bool include,
                                           bool exclude, IFileChanges& files);
};

} // namespace CORVANE_KELTO
