#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class HeldFile;
}

namespace CORVANE_KELTO {

/// The journal of one operation: a file of its own in the folder "Journal" among the user's own application data,
/// which other users cannot write. The operation holds it from its first record to its end, so that a start tells a
/// journal whose operation runs, in any process and any session, from one that was left. Each record is on disk
/// before the step that it describes acts (where a killed process cannot lose it; a commit also reaches the disk), and
/// the journal ends with the operation.
///
/// The first line is "kelto-journal 1". Each record after it is a line of a tag, a tab and a path:
///   placing <path>   the operation puts a file where nothing stood; a path that ends in a separator is a folder that
///                    it makes with all it holds
///   kept <folder>    the operation changes what is kept in that folder of a place that an install replaced
///   commit           the catalogue has recorded the operation, so nothing before it is to be taken back
/// A journal is read only when its holder is gone, when it is the user's own plain file and no link, and within the
/// bounds below; any other is refused with a log line that names it, and left as it is.
class CJournal {
public:
    struct SRecord {
        std::string tag;
        std::string path;
    };

    static constexpr char kPlacing[] = "placing";
    static constexpr char kKept[] = "kept";
    static constexpr char kCommit[] = "commit";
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

    int add(const char* tag, const std::vector<std::string>& paths);
    int commit() { return add(kCommit, {""}); }

    /// Calls `settle` for each journal that an operation of the user left, while it holds it. A journal for which
    /// `settle` gives true is deleted; the others stay for the next start. A failure is only logged.
    static void forEachLeft(const std::function<bool(const std::vector<SRecord>&)>& settle);

    /// The folder of the user's journals.
    static std::string folder();

private:
    CJournal(std::string path, std::unique_ptr<platform::HeldFile> file);

    std::string m_path;
    std::unique_ptr<platform::HeldFile> m_file;
};

/// Reads a file that the library made where other users may make files too, such as a kept copy's "path": only when
/// it is one of its own (a plain file with one name, no link, owned by the user or an administrator), and only up to
/// `limit` bytes. Anything else gives kReadFailed and a log line that names the file.
int readOwnFile(const std::string& path, size_t limit, std::string& content);

} // namespace CORVANE_KELTO
