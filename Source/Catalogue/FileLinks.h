#pragma once

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace CORVANE_KELTO {

class CConnection;

/// Tb_ExtFileMap as seen from the file. The table's key begins with the extension, and the file format has no room for
/// another index, so the engine can find a file's links only by reading them all. Inside a transaction, where nobody
/// else can change them, they are read once and kept.
class CFileLinks {
public:
    /// In ascending order.
    std::vector<int> extensionsOf(CConnection& db, int fileId);
    /// Each link is an extension and a file.
    void unlink(CConnection& db, const std::vector<std::pair<int, int>>& links);
    /// Due when a transaction begins, and when the table is changed by other means than unlink().
    void forget();

private:
    std::optional<std::unordered_map<int, std::vector<int>>> m_extensionsByFile;
};

} // namespace CORVANE_KELTO
