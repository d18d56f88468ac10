#pragma once

#include "Records/Extension.h"
#include "Util/FileChanges.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace CORVANE_KELTO {

/// What an extension's files took the place of: a host's own file, or the file of another extension, kept byte for byte
/// in the package store until the extension gives the place up. Below the store's "Replaced" folder, one folder for
/// each such place holds its path and a copy for each owner, numbered in the order in which they were kept: "host" for
/// what no extension placed, else the owning extension's identifier. Of the extensions that still want the place, the
/// one whose copy has the highest number had it last, and gets it back first; the host's comes back when none is left.
///
/// Whoever holds the place now has no copy: an enabled extension that is linked to the path and has none is the one
/// whose file is there. A copy is dropped only after the operation that gave it back or made it useless is recorded,
/// so that a failed or a killed operation can always be run again; settleAll() mends what a killed one left.
///
/// Only files are kept. A folder is never replaced, and a system file stays for good, so what it replaced cannot come
/// back.
class CReplacedFiles {
public:
    enum class EGiveBack {
        /// Nothing was kept for the place: whether its file goes is the caller's business as before.
        NotKept,
        /// Another extension's file stands there, and stays.
        OthersHoldIt,
        /// What the extension's file replaced is back in its place.
        GivenBack
    };

    /// `extId` is the extension whose operation this is, -1 while it has no record. `otherHome` is the home folder of
    /// the user on whose behalf the operation runs, if it runs on anybody's.
    CReplacedFiles(int extId, std::optional<std::string> otherHome);
    ~CReplacedFiles();
    CReplacedFiles(const CReplacedFiles&) = delete;
    CReplacedFiles& operator=(const CReplacedFiles&) = delete;

    /// Before the extension puts its files at these paths: lists those where nothing stands in the temporary folder,
    /// so that what a killed run leaves there is not taken for the host's. A path that ends in a separator is a folder
    /// that is placed with all it holds. The list goes with this object.
    int notePlaces(const std::vector<std::string>& paths);
    /// Before the extension puts its file at `path`: keeps what stands there, unless that is its own. With
    /// `standsOwn`, the extension's file stayed at the path while it was disabled, so what stands there is its own
    /// unless an enabled extension holds the place.
    int keep(IFileChanges& files, const std::string& path, bool standsOwn = false);
    /// Where the extension's file would be taken away. `isThere` is false when it has been taken away already.
    int giveBack(IFileChanges& files, const SInstalledFileInfo& record, bool isThere, EGiveBack& outcome);
    /// Until completeGivingBack(), giveBack() only notes what is to come back: an update puts the new version's files
    /// in place first, so that a place that it takes again never holds the older owner's file in between.
    void deferGivingBack() { m_defers = true; }
    int completeGivingBack(IFileChanges& files);
    /// Once the catalogue has recorded the operation: deletes the copies that are back in place or whose owner no
    /// longer wants the place. A failure is only logged.
    void dropSpent();
    /// Forgets what dropSpent() would delete, for an operation that failed.
    void keepAll();

    /// Gives back what a killed operation left kept for a place that nobody holds any more, in the stores of the
    /// machine and of the current user. A failure is only logged.
    static void settleAll();

private:
    struct SCopy {
        int number;
        int owner;
        std::string path;
    };

    std::string folderFor(const std::string& path) const;
    int readCopies(const std::string& folder, std::vector<SCopy>& copies) const;
    bool isLive(const SCopy& copy) const;
    int store(IFileChanges& files, const std::string& folder, const std::string& path, const std::vector<SCopy>& copies,
              int owner) const;
    static int enabledUsers(const std::string& path, int except, std::vector<int>& users);
    static void settle(const std::string& folder);
    static void takeAwayLeftovers(const std::string& journal);
    static void takeAwayLeftoversIn(const std::string& folder);
    static void takeAwayLeftover(const std::string& path);

    struct SPendingCopy {
        std::string copy;
        std::string destination;
    };

    int m_extId;
    std::optional<std::string> m_otherHome;
    /// Copies that this operation put back in place, and that are dropped once it is recorded.
    std::vector<std::string> m_givenBack;
    /// Copies whose owner no longer wants the place.
    std::vector<std::string> m_abandoned;
    bool m_defers = false;
    std::vector<SPendingCopy> m_pending;
    std::string m_journal;
    /// The places, case folded, where notePlaces() found nothing.
    std::unordered_set<std::string> m_fresh;
};

} // namespace CORVANE_KELTO
