#pragma once

#include "Util/FileChanges.h"
#include "Util/TempPath.h"
#include "platform/FileSystem.h"

#include <string>
#include <vector>

namespace CORVANE_KELTO {

/// Changes files and remembers how to take each change back. What is replaced or deleted waits in a temporary folder:
/// moved there where the system allows, copied where it does not. Unless commit() was called, the destructor puts
/// everything back, last change first.
class CUndoLog final : public IFileChanges {
public:
    CUndoLog() = default;
    CUndoLog(const CUndoLog&) = delete;
    CUndoLog& operator=(const CUndoLog&) = delete;
    ~CUndoLog();

    int makeDirectory(const std::string& path) override;
    /// The destination's own folder has to exist, and the destination does not end in a separator.
    int copyFile(const std::string& source, const std::string& destination) override;
    int copySpentFile(const std::string& source, const std::string& destination) override;
    int deleteFile(const std::string& path) override;
    /// The file is whole at every moment, so a host that reads it meanwhile sees the old text or the new.
    int writeContentTofile(const std::string& path, const std::string& content) override;

    void commit() { m_steps.clear(); }

private:
    enum class EChange { Created, MadeFolder, RemovedFolder, MovedAside, CopiedAside };

    struct SStep {
        EChange change;
        std::string path;
        std::string backup;
    };

    int nextBackupPath(std::string& backup);
    int tryMoveAside(const std::string& path, bool& moved);
    int copyAside(const std::string& path);
    int takeAway(const std::string& path, platform::EntryKind kind);
    int forgetLastOnFailure(int status);
    static int undo(const SStep& step);

    std::vector<SStep> m_steps;
    CTempPath m_backups;
    size_t m_backupCount = 0;
};

} // namespace CORVANE_KELTO
