#pragma once

#include "Extension/Journal.h"
#include "Records/Extension.h"
#include "Util/FileChanges.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace CORVANE_KELTO {

/// What an extension's files took the place of: a host's own file, or the file of another extension, kept byte for byte
/// in the package store until the extension gives the place up. Below the store's "Replaced" folder, one folder for
/// each such place holds its path and a copy for each owner, numbered in the order in which they were kept: "host" for
/// what no extension placed, else the owning extension's identifier. The folder of such a place is named by its folded
/// path, and a copy comes back only to the place that its folder's name stands for. Of the extensions that still want
/// the place, the one whose copy has the highest number had it last, and gets it back first; the host's comes back when
/// none is left.
///
/// Whoever holds the place now has no copy: an enabled extension that is linked to the path and has none is the one
/// whose file is there. A copy is dropped only after the operation that gave it back or made it useless is recorded,
/// so that a failed or a killed operation can always be run again; settleAll() mends what a killed one left.
///
/// The places of what lies outside the user's home folder are kept in the folder "Replaced" beside the machine's
/// package store, not in it, since the store is open to all users; those in the home folder are kept in the user's own
/// store. Only what the library made there is believed: a plain file, no link, owned by the user or an administrator.
/// An operation shares the lock "operations.lock" in the machine's folder while it lives, and settleAll() settles the
/// places only while nobody shares it. Only administrators may open that lock, since whoever opens it can hold it: for
/// a caller without their rights, the elevated server, through which alone he changes the machine's places, shares
/// and holds it for him.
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
    CReplacedFiles(int extId, std::optional<std::string> otherHome) : CReplacedFiles(extId, std::move(otherHome), true)
    {}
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
    /// The journal of the operation that this one is part of, which then commits it; null to begin one of its own
    /// when a record is first needed.
    void useJournal(CJournal* journal) { m_operationJournal = journal; }
    /// The copy of what no extension placed at `path`, kept while extensions' files hold the place, that comes back
    /// when none of them wants it any more; empty when none is kept.
    int hostsCopy(const std::string& path, std::string& copy) const;

    /// Settles the journals of the user's operations that were left: one that did not reach its commit is taken back
    /// to where it began, and one that did is carried to its end; either way what it staged or set aside goes. Then
    /// it gives back what a killed operation left kept for a place that nobody holds any more, in the stores of the
    /// machine and of the current user. It never asks for raised rights: what needs them is left in the journal, and
    /// logged. A failure is only logged.
    static void settleAll();
    /// The same before an operation of the user changes anything, this time with the raised rights that the operation
    /// may ask for: what a start had to leave waits no longer than the next operation.
    static void settleBeforeOperation();

    /// The folder of the kept places outside the user's home folder.
    static std::string machineRoot();

private:
    /// Settling at a start is no operation: it holds the machine's lock of operations alone, and shares it with none.
    CReplacedFiles(int extId, std::optional<std::string> otherHome, bool isOperation);

    struct SCopy {
        int number;
        int owner;
        std::string path;
    };

    std::string folderFor(const std::string& path) const;
    int readCopies(const std::string& folder, std::vector<SCopy>& copies) const;
    bool isLive(const SCopy& copy) const;
    void markSpent(std::vector<std::string>& list, const std::string& path);
    int store(IFileChanges& files, const std::string& folder, const std::string& path, const std::vector<SCopy>& copies,
              int owner) const;
    static int enabledUsers(const std::string& path, int except, std::vector<int>& users);
    /// Whether the copy may come back: one that the library made, in the folder of that place.
    static bool isBelievable(const SCopy& copy);
    /// Before the operation changes what is kept for a place: the journal names its folder.
    int notePlace(const std::string& folder) const;
    void settle(const std::string& folder, std::set<std::string>& roots) const;
    /// Settles what a journal that was left names. False when some of it has to wait for a later start.
    bool settleLeft(const CJournal::CLeft& left) const;
    /// The same for the records of one journal, whatever part of an operation it is.
    bool settleRecords(const CJournal::CLeft& left) const;
    /// Settles every journal of the user's that was left.
    static void settleAllLeft();
    /// The files that the killed process staged beside the records' paths and in the folders where it staged.
    static bool takeAwayStaged(const std::vector<CJournal::SRecord>& records);
    /// What it set aside in the temporary folder.
    static bool takeAwayAside(const std::vector<CJournal::SRecord>& records);
    int journal(CJournal*& journal) const;
    bool takeAwayLeftovers(const std::vector<CJournal::SRecord>& records) const;
    bool takeAwayLeftoversIn(const std::string& folder) const;
    bool takeAwayLeftover(const std::string& path) const;
    /// Whether the catalogue records the path as placed, or a folder above it that is placed with all it holds.
    bool isRecorded(const std::string& path) const;
    /// Whether it records it so for an extension that stands there: enabled, or one whose files stay while disabled.
    bool isHeld(const std::string& path) const;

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
    /// Both lists at once, to be looked up in constant time.
    std::unordered_multiset<std::string> m_spent;
    bool m_defers = false;
    std::vector<SPendingCopy> m_pending;
    /// Begun at the first record: the places where nothing stood, and the kept places that this operation changes.
    mutable std::unique_ptr<CJournal> m_journal;
    CJournal* m_operationJournal = nullptr;
    mutable std::unordered_set<std::string> m_notedPlaces;
    /// The places, case folded, where notePlaces() found nothing.
    std::unordered_set<std::string> m_fresh;
    /// The machine's lock of operations: shared by an operation, held alone while a start settles kept places.
    std::unique_ptr<platform::HeldFile> m_running;
    /// The same for the user's own operations and kept places, in a lock that nobody else can hold.
    std::unique_ptr<platform::HeldFile> m_runningHere;
    /// For settling: the recorded paths and the folders placed whole, folded, read when first needed.
    mutable std::optional<std::pair<std::unordered_set<std::string>, std::vector<std::string>>> m_recorded;
};

} // namespace CORVANE_KELTO
