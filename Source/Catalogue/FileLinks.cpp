/*
 * Answers which extensions are linked to a file, by a query for each call outside a transaction
 * and from one map of the whole table inside it. The map is built on the first question, kept in
 * step by unlink() and dropped by forget().
 */
#include "Catalogue/FileLinks.h"

#include "Catalogue/Connection.h"

namespace CORVANE_KELTO {
namespace {

std::unordered_map<int, std::vector<int>> readAllLinks(CConnection& db)
{
    std::unordered_map<int, std::vector<int>> links;
    int extId = 0;
    int fileId = 0;
    // The order by extension makes each file's list ascending: the links (4,9) and (7,9) give
    // {4,7} for file 9.
    db.select("SELECT ExtID,FileID FROM Tb_ExtFileMap ORDER BY ExtID", {}, {extId, fileId},
              [&] { links[fileId].push_back(extId); });
    return links;
}

} // namespace

std::vector<int> CFileLinks::extensionsOf(CConnection& db, int fileId)
{
    if (!db.isInTransaction()) {
        std::vector<int> extIds;
        db.appendColumn("SELECT ExtID FROM Tb_ExtFileMap WHERE FileID=? ORDER BY ExtID", {fileId}, extIds);
        return extIds;
    }
    if (!m_extensionsByFile)
        m_extensionsByFile = readAllLinks(db);
    // A file without links gets an empty entry here, so it needs no test of its own.
    return (*m_extensionsByFile)[fileId];
}

void CFileLinks::unlink(CConnection& db, const std::vector<std::pair<int, int>>& links)
{
    // Should the statement fail halfway, what is kept here is not put back, and is read again.
    auto kept = std::exchange(m_extensionsByFile, std::nullopt);
    std::vector<Values> rows;
    for (const auto& [extId, fileId] : links) {
        rows.push_back({extId, fileId});
        if (kept)
            std::erase((*kept)[fileId], extId);
    }
    db.executeForEach("DELETE FROM Tb_ExtFileMap WHERE ExtID=? and FileID=?", rows);
    m_extensionsByFile = std::move(kept);
}

void CFileLinks::forget()
{
    m_extensionsByFile.reset();
}

} // namespace CORVANE_KELTO
