#pragma once

#include "Extension/Journal.h"
#include "Util/FileChanges.h"
#include "Util/TempPath.h"
#include "platform/FileSystem.h"

#include <functional>
#include <string>
#include <vector>

namespace CORVANE_KELTO {

/// Changes files and remembers how to take each change back. What is replaced or deleted waits in a temporary folder:
/// moved there where the system allows, copied where it does not. Unless commit() was called, the destructor puts
/// everything back, last change first. With a journal, each step is in the journal before it acts, so that a start
/// can take back what a killed process did (rollBack()).
class CUndoLog final : public IFileChanges {
public:
    explicit CUndoLog(CJournal* journal = nullptr);
    CUndoLog(const CUndoLog&) = delete;
    CUndoLog& operator=(const CUndoLog&) = delete;
    ~CUndoLog();

    int makeDirectory(const std::string& path) override;
    /// The destination's own folder has to exist, and the destination does not end in a separator.
    int copyFile(const std::string& source, const std::string& destination) override;
    int copySpentFile(const std::string& source, const std::string& destination) override;
    int moveSpentFolder(const std::string& source, const std::string& destination, bool& moved) override;
    int deleteFile(const std::string& path) override;
    /// The file is whole at every moment, so a host that reads it meanwhile sees the old text or the new.
    int writeContentTofile(const std::string& path, const std::string& content) override;

    void commit();
    /// After the commit: the folder where the steps set aside what they replaced or deleted, which nothing needs now.
    CTempPath takeBackups() { return std::move(m_backups); }
    /// The same, with the folder in the home of the user of the journal's part, if there is one.
    std::vector<CTempPath> takeAllBackups();

    /// Takes back, last first, the steps of a journal that a killed operation left, and notes each as it goes. It
    /// stops at the first that fails, since those before it may need it taken back: false then, and the rest waits
    /// for a later start. A file or folder that `isHeld` names (the catalogue records an extension that stands
    /// there) is taken away only where the same journal set aside what stood there before, which then comes back.
    static bool rollBack(const CJournal::CLeft& left, const std::function<bool(const std::string&)>& isHeld);

private:
    /// A step that acted: its record, which the way back takes back as a start does, and the record's index in the
    /// journal.
    struct SStep {
        CJournal::SRecord record;
        size_t index = 0;
    };

    void keepJournalIfAnswersWereLost() const;
    /// Where what stands at `path` is set aside: in the home of the journal's part when it lies there, where the
    /// user of that home can take it back himself.
    int nextBackupPath(const std::string& path, std::string& backup);
    /// What this log made at `path`, when the journal's part has its record, goes to the owner of the part's home;
    /// with `isWhole`, all that it holds as well.
    void giveToHomesOwner(const std::string& path, bool isWhole = false) const;
    /// The same for what it made to set aside what stood there, in that home.
    void giveBackupToHomesOwner(const std::string& backup) const;
    int tryMoveAside(const std::string& path, bool& moved);
    /// `kind` is what the caller found at the path.
    int copyAside(const std::string& path, platform::EntryKind kind);
    int takeAway(const std::string& path, platform::EntryKind kind);
    int forgetLastOnFailure(int status);
    size_t nextRecord() const { return m_journal ? m_journal->size() : 0; }
    int note(const char* tag, const std::vector<std::string>& paths) const;
    int noteAside(const char* tag, const std::string& path, const std::string& aside) const;

    std::vector<SStep> m_steps;
    CTempPath m_backups;
    size_t m_backupCount = 0;
    CTempPath m_homeBackups;
    size_t m_homeBackupCount = 0;
    CJournal* m_journal;
    /// Of the elevated client, as this log began.
    unsigned m_lostAnswers;
};

} // namespace CORVANE_KELTO
