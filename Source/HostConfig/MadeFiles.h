#pragma once

#include "Util/FileChanges.h"

#include <optional>
#include <string>
#include <vector>

namespace CORVANE_KELTO {

/// What the library made in a user's home on a host's behalf: a user's copy of a host's configuration file, a list of
/// plug-ins. Each is listed in that user's package store, where only the user can write, with the highest of the
/// folders that were made for it. It goes again, with those folders, once it holds exactly what it was made with:
/// then nothing needs it. What the user or the host changed meanwhile stays, and the log says so. A folder that an
/// install made is listed too when such a file is made in it, so that it goes with whichever of them goes last.
class CMadeFiles {
public:
    /// For `from` in note(): the file is a list of plug-ins, made to name none.
    static constexpr char kEmptyPlugInList[] = "*";

    /// Before the file is made at `path`, in the home of the user for whom the operation runs (`otherHome`, or the
    /// current user's). `from` is the host's file that it is a copy of, if it is one.
    static int note(const std::string& path, const std::optional<std::string>& otherHome, IFileChanges& files,
                    const std::string& from = {});
    /// Once what was put into the file is out again: deletes it if it was made and now holds `pristine`. Unless
    /// `quietly`, the log tells when it stays.
    static int tidy(const std::string& path, const std::string& pristine, const std::optional<std::string>& otherHome,
                    IFileChanges& files, bool quietly = false);
    /// Once these files are back in place after extensions' own files held them: deletes each that holds what it was
    /// made with, the host's file as it is now or a list that names nothing. Quietly: what stays was told when the
    /// last change left it.
    /// `placedFolders` are those that the operation places and records, if the catalogue does not have them yet.
    static int tidyComeBack(const std::vector<std::string>& paths, const std::vector<std::string>& placedFolders,
                            const std::optional<std::string>& otherHome, IFileChanges& files);
    /// The folders that were made for such files, and that the placing of an extension's files takes for made by an
    /// install: whoever goes last takes them away when they are empty.
    static int madeFolders(const std::optional<std::string>& otherHome, std::vector<std::string>& folders);
    /// Once no install records these folders any more: lists those that stay for what is listed below them.
    static int adoptFolders(const std::vector<std::string>& folders, const std::optional<std::string>& otherHome,
                            IFileChanges& files);
    /// Where a change was taken out of `copy`, which is kept of the file at `path` while an extension's own file holds
    /// its place: the log tells when the file stays once it comes back, since it no longer holds `pristine`.
    static int tellIfStays(const std::string& path, const std::string& copy, const std::string& pristine,
                           const std::optional<std::string>& otherHome);
};

} // namespace CORVANE_KELTO
