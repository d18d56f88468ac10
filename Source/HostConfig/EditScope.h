#pragma once

#include "Util/FileChanges.h"

#include <optional>
#include <string>
#include <vector>

namespace CORVANE_KELTO {

/// Something of the host's that a change found where it went, so that taking the change out gives it back.
struct SKeptEntry {
    /// The line that the change wrote there, if it wrote one.
    std::optional<std::string> placed;
    /// The host's line, with its line end, that the change replaced or joined; or the id or name of the host's element
    /// that it merged into.
    std::optional<std::string> host;
    /// For a line that the change took away: the line that stood before it, or none at the start of the file. For a
    /// line that it added at the end: the last line before it, when that had no line end.
    std::optional<std::string> after;
};

using KeptEntries = std::vector<SKeptEntry>;

/// Remembers, for each change of an extension and each host file, that the change is in that file and what of the
/// host's it found there. A change is known by its text, so that an update finds what an older version's same change
/// kept, and no other.
class IKeptEntries {
public:
    /// False when nothing was ever kept: a change is then taken out wherever it may be, and nothing is given back.
    virtual bool isKeeping() const = 0;
    /// Null when the change is not in that file.
    virtual const KeptEntries* find(const std::string& change, const std::string& file) const = 0;
    virtual int keep(const std::string& change, const std::string& file, const KeptEntries& entries) = 0;
    virtual int forget(const std::string& change, const std::string& file) = 0;

protected:
    ~IKeptEntries() = default;
};

/// While extensions' own files hold the place of a user's copy of a host's file, the copy is kept, and comes back when
/// none of them wants the place any more. A change is made in it and taken out of it as in the file in place, so that
/// it comes back as the changes that are still in want it.
class IHeldPlaces {
public:
    /// Empty when nothing of the host's or the user's is kept for `path`.
    virtual int keptCopy(const std::string& path, std::string& copy) = 0;

protected:
    ~IHeldPlaces() = default;
};

/// Whose files an operation edits, and how.
struct SEditScope {
    /// Every change goes through this, the making of a folder and the copying in of a file included.
    IFileChanges& files;
    /// The home folder of the user for whom the operation runs, when that is not simply the current one.
    std::optional<std::string> otherHome;
    /// Where what the changes found of the host's is kept. Without it, nothing is kept and nothing given back.
    IKeptEntries* kept = nullptr;
    /// Without it, a change is made in the file in place alone.
    IHeldPlaces* held = nullptr;
};

} // namespace CORVANE_KELTO
