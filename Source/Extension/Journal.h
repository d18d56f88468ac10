#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class HeldFile;
}

namespace CORVANE_KELTO {

/// The journal of one operation: a file of its own in the folder "Journal" among the user's own application data,
/// which other users cannot write. The operation holds it from its first record to its end, so that a start tells a
/// journal whose operation runs, in any process and any session, from one that was left. Each record is written before
/// the step that it describes acts, where a killed process cannot lose it; the commit also reaches the disk. The
/// journal ends with the operation.
///
/// The first line is "kelto-journal 1". Each record after it is a line of a tag, a tab and a path, and for a step that
/// set something aside, a tab and the path of what was set aside:
///   staging <prefix>     how the names of the files that the operation's process stages begin (platform's
///                        stagedNamePrefix()), so that what a killed one staged is found beside the records' paths
///   placing <path>       the operation puts a file where nothing stood; a path that ends in a separator is a folder
///                        that it makes with all it holds
///   kept <folder>        the operation changes what is kept in that folder of a place that an install replaced
///   aside <folder>       the temporary folder where the operation sets aside what it replaces or deletes
///   stages <folder>      a folder where the process stages files
///   made <folder>        the way back: the operation makes the folder
///   created <path>       ... puts a file or folder where nothing stood
///   removed <folder>     ... deletes the folder, which it emptied first
///   moved <path> <copy>  ... renames what stands at the path to the copy
///   copied <path> <copy> ... copies what stands at the path to the copy, and then replaces or deletes it
///   undone <n>           a start has taken back every step from the n-th record on
///   part <path> <home>   an operation in the home folder of another user: the records of its steps there are also
///                        in the journal at the path, among that user's application data, which he can settle himself
///   home <folder>        the first record of such a part: its records name only places below the home folder, and
///                        none in the library's own folder there
///   commit               the catalogue has recorded the operation, so nothing before it is to be taken back
/// Between the catalogue's commit and the journal's, the catalogue knows the journal by name (committedNames()).
/// A journal is read only when its holder is gone, when it is the user's own plain file and no link, and within the
/// bounds below; any other is refused with a log line that names it, and left as it is.
class CJournal {
public:
    struct SRecord {
        std::string tag;
        std::string path;
        /// Where a step set aside what stood at the path; empty for the other records.
        std::string aside;
    };

    /// A journal that was left, while a start holds it.
    class CLeft {
    public:
        CLeft(std::string path, std::vector<SRecord> records, platform::HeldFile& file);
        const std::string& name() const { return m_name; }
        const std::vector<SRecord>& records() const { return m_records; }
        /// The same journal with other records in the same places, for a start that leaves some of them out.
        CLeft withRecords(std::vector<SRecord> records) const { return {m_path, std::move(records), m_file}; }
        /// Notes that the steps from the index on are taken back, so that a start that is killed does not take them
        /// back twice. Throws as HeldFile::append does.
        void noteUndone(size_t index) const;
        /// Notes that the operation was committed, for a start that knew it from the catalogue alone and is to
        /// forget it there. Throws as HeldFile::append does.
        void noteCommitted() const;

    private:
        std::string m_path;
        std::string m_name;
        std::vector<SRecord> m_records;
        platform::HeldFile& m_file;
    };

    static constexpr char kStaging[] = "staging";
    static constexpr char kPlacing[] = "placing";
    static constexpr char kKept[] = "kept";
    static constexpr char kAside[] = "aside";
    static constexpr char kStages[] = "stages";
    static constexpr char kMade[] = "made";
    static constexpr char kCreated[] = "created";
    static constexpr char kRemoved[] = "removed";
    static constexpr char kMoved[] = "moved";
    static constexpr char kCopied[] = "copied";
    static constexpr char kUndone[] = "undone";
    static constexpr char kCommit[] = "commit";
    static constexpr char kPart[] = "part";
    static constexpr char kHome[] = "home";
    /// In UTF-8, the longest path that Windows takes: 32,767 UTF-16 units.
    static constexpr size_t kLongestPath = 3 * 32767;
    /// Well above the records of an install of 100,000 files.
    static constexpr size_t kLargest = 64u << 20;

    /// Makes the journal and holds it.
    static int begin(std::unique_ptr<CJournal>& journal);
    /// Deletes the journal, then lets go of it. A failure is logged; what is left is settled at a start.
    ~CJournal();
    CJournal(const CJournal&) = delete;
    CJournal& operator=(const CJournal&) = delete;

    /// For an operation in the home folder of another user: begins the part of the journal that that user can read
    /// and settle, made his, and names it in this journal. From then on, each record of a place below `home` is in
    /// both.
    int beginPart(const std::string& home);
    /// The home folder of the part, if there is one.
    const std::optional<std::string>& partHome() const { return m_partHome; }
    /// Whether the part has the record of a step at `path`: below its home, and outside the library's own folder
    /// there, which the administrator's operations keep for themselves.
    bool isInPart(const std::string& path) const;
    static bool isInPart(const std::string& path, const std::string& home, const std::string& libraryFolder);

    int add(const char* tag, const std::vector<std::string>& paths);
    /// One step of the way back, which sets aside what stands at `path` as `aside`.
    int addAside(const char* tag, const std::string& path, const std::string& aside);
    /// Commits the part first, then this journal.
    int commit();
    /// The index of the next record, counted as forEachLeft() gives them.
    size_t size() const { return m_count; }
    /// As CLeft::noteUndone(), for an operation that takes back its own steps. A failure is only logged.
    void noteUndone(size_t index);
    /// Lets the journal stay when it ends, for a start to settle: the way back stopped short.
    void keep();
    /// The names under which the catalogue's transaction records that it commits this operation: this journal's,
    /// and its part's.
    std::vector<std::string> committedNames() const;
    static std::string committedName(const std::string& journalName);
    const std::string& name() const { return m_name; }

    /// Calls `settle` for each journal that an operation of the user left, while it holds it. A journal for which
    /// `settle` gives true is deleted; the others stay for the next start. A failure is only logged.
    static void forEachLeft(const std::function<bool(const CLeft&)>& settle);
    enum class EPart {
        /// Nobody holds it, and `settle` has been called while this call holds it.
        Held,
        /// Another process settles it, or its operation runs.
        InUse,
        /// It is not there: it was settled already, or never written.
        Gone,
        /// It is no journal of the library's: the records of the journal that names it decide alone.
        Refused
    };
    /// The same for the part at `path`, whose records name places in the home folder `home`, whose owner may own it.
    /// It is deleted when `settle` gives true.
    static EPart holdPart(const std::string& path, const std::string& home,
                          const std::function<bool(const CLeft&)>& settle);

    /// The folder of the user's journals.
    static std::string folder();

    struct SNoters {
        std::function<void(const std::string&)> temporary;
        std::function<void(const std::string&)> stagingFolder;
        std::function<void()> end;
    };
    /// For the context's noteTemporary and endTemporaries and the platform's staging listener: notes each temporary
    /// file or folder of this process ("aside"), and each folder in which it stages files ("stages"), in a journal of
    /// the process's own, begun at the first. It ends with `end`, or when the last copy of the functions does.
    static SNoters temporariesNoters();
    /// Whether a journal names only temporary files and folders, which nothing else needs once its other journals
    /// are settled.
    static bool namesOnlyTemporaries(const std::vector<SRecord>& records);

private:
    CJournal(std::string path, std::unique_ptr<platform::HeldFile> file);
    /// `naming`, if any, is called with the journal's path before it is made.
    static int make(const std::string& where, const std::string& firstLines, std::unique_ptr<CJournal>& journal,
                    const std::function<int(const std::string&)>& naming = {});
    /// As forEachLeft() does for each journal.
    static EPart settleOne(const std::string& path, const std::function<bool(const CLeft&)>& settle);
    int append(const std::string& lines, bool durably);

    std::string m_path;
    std::string m_name;
    std::unique_ptr<platform::HeldFile> m_file;
    size_t m_count = 1;
    bool m_keeps = false;
    std::unique_ptr<CJournal> m_part;
    std::optional<std::string> m_partHome;
    std::string m_partLibrary;
    /// For each record of this journal that the part has too, the part's index of it.
    std::vector<std::pair<size_t, size_t>> m_inPart;
};

} // namespace CORVANE_KELTO
