#pragma once

#include "HostConfig/EditScope.h"
#include "Util/FileChanges.h"

#include <optional>
#include <string>
#include <vector>

namespace CORVANE_KELTO {

/// The text file that tells a host which plug-ins to load besides its own, and which to leave out.
class CPlugInCfgEditor {
public:
    /// Makes the file, with empty sections, unless there is one. It lies in the home of `otherHome`, or of the
    /// current user.
    static int createPlugInConfigFile(const std::string& path, IFileChanges& files,
                                      const std::optional<std::string>& otherHome = std::nullopt);

    /// Afterwards "=Include" lists the plug-ins exactly when `include` is set, and "=Exclude" exactly when `exclude`
    /// is. The file is written once, or not at all when it says so already. A file that the library made goes again
    /// when it lists nothing any more, and none is made to list nothing. While an extension's own file holds its
    /// place, what `held` keeps of it is changed too, and goes when it comes back listing nothing.
    static int updateOnePluginInConfigFile(const std::string& path, const std::vector<std::string>& plugins,
                                           bool include, bool exclude, IFileChanges& files,
                                           const std::optional<std::string>& otherHome = std::nullopt,
                                           IHeldPlaces* held = nullptr);
    /// What a list that the library makes holds at first.
    static std::string_view emptyList();
};

} // namespace CORVANE_KELTO
