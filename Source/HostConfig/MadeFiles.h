#pragma once

#include "Util/FileChanges.h"

#include <optional>
#include <string>

namespace CORVANE_KELTO {

/// What the library made in a user's home on a host's behalf: a user's copy of a host's configuration file, a list of
/// plug-ins. Each is listed in that user's package store, where only the user can write, with the highest of the
/// folders that were made for it. It goes again, with those folders, once it holds exactly what it was made with:
/// then nothing needs it. What the user or the host changed meanwhile stays, and the log says so.
class CMadeFiles {
public:
    /// Before the file is made at `path`, in the home of the user for whom the operation runs (`otherHome`, or the
    /// current user's).
    static int note(const std::string& path, const std::optional<std::string>& otherHome, IFileChanges& files);
    /// Once what was put into the file is out again: deletes it if it was made and now holds `pristine`. Unless
    /// `quietly`, the log tells when it stays.
    static int tidy(const std::string& path, const std::string& pristine, const std::optional<std::string>& otherHome,
                    IFileChanges& files, bool quietly = false);
};

} // namespace CORVANE_KELTO
