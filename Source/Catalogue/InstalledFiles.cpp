// Tb_FilePath and Tb_ExtFileMap: the placed files and folders, and the extensions that placed them.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Log.h"
#include "platform/Path.h"

#include <algorithm>
#include <unordered_set>

namespace CORVANE_KELTO {
namespace {

constexpr int kNoFile = -1;

/// The identifiers of the stored paths, by the path folded as the file systems fold it, every letter and not A to Z
/// alone: two spellings that name one file on the machine are one path here. No index of the file serves that match,
/// so the paths are read once in place of once for each file.
class CStoredPaths {
public:
    /// Reads the rows that were added since the last call.
    void catchUp(CConnection& db)
    {
        std::string path;
        db.select("SELECT FileID,FilePath FROM Tb_FilePath WHERE FileID>? ORDER BY FileID", {m_lastId},
                  {m_lastId, path}, [&] { m_ids.emplace(platform::foldCase(path), m_lastId); });
    }

    bool contains(const std::string& path) const { return m_ids.contains(platform::foldCase(path)); }
    int idOf(const std::string& path) { return m_ids[platform::foldCase(path)]; }

private:
    std::unordered_map<std::string, int> m_ids;
    int m_lastId = kNoFile;
};

constexpr char kColumns[] =
    "FileSrc,FilePath,FileType,IsFolder,IsShared,IsSysFile,IsResFile,IsKlSpecific,AddToTrustFile";

/// In the order of kColumns.
template <class List, class File>
List columnsOf(File& file)
{
    return {file.FileSrc,   file.FilePath,  file.FileType,     file.IsFolder,      file.IsShared,
            file.IsSysFile, file.IsResFile, file.IsKlSpecific, file.AddToTrustFile};
}

/// Takes the extension as its first value.
constexpr char kFromFilesOfExtension[] =
    " FROM Tb_FilePath,Tb_ExtFileMap WHERE Tb_FilePath.FileID=Tb_ExtFileMap.FileID and ExtID=?";

void insertNewPaths(CConnection& db, const CStoredPaths& stored, const std::vector<SInstalledFileInfo>& files)
{
    std::unordered_set<std::string> added;
    std::vector<Values> rows;
    for (const SInstalledFileInfo& file : files) {
        if (!stored.contains(file.FilePath) && added.insert(platform::foldCase(file.FilePath)).second)
            rows.push_back(columnsOf<Values>(file));
    }
    db.executeForEach(std::string("INSERT INTO Tb_FilePath(") + kColumns + ") VALUES(?,?,?,?,?,?,?,?,?)", rows);
}

void insertLinks(CConnection& db, CStoredPaths& stored, int extId, const std::vector<SInstalledFileInfo>& files)
{
    std::vector<Values> rows;
    for (const SInstalledFileInfo& file : files) {
        KELTO_TRACE("CKeltoDBWrapper::saveInstalledFiles: insert into tb_extFileMap path is: %s", file.FilePath);
        rows.push_back({extId, stored.idOf(file.FilePath)});
    }
    db.executeForEach("INSERT OR IGNORE into Tb_ExtFileMap VALUES(?,?)", rows);
}

/// Follows the key of Tb_ExtFileMap and stops at the first match, so that a whole walk reads each link once.
int firstFileAfter(CConnection& db, int extId, int fileId)
{
    int next = kNoFile;
    db.selectRow(std::string("SELECT Tb_ExtFileMap.FileID") + kFromFilesOfExtension +
                     " and Tb_ExtFileMap.FileID>? and IsFolder=0 ORDER BY Tb_ExtFileMap.FileID LIMIT 1",
                 {extId, fileId}, {next});
    return next;
}

} // namespace

int CKeltoDBWrapper::saveInstalledFiles(int extId, const std::vector<SInstalledFileInfo>& files)
{
    return write("saveInstalledFiles failed", [&](CConnection& db) {
        m_fileLinks.forget();
        CStoredPaths stored;
        stored.catchUp(db);
        insertNewPaths(db, stored, files);
        stored.catchUp(db);
        insertLinks(db, stored, extId, files);
    });
}

int CKeltoDBWrapper::getInstalledFiles(int extId, bool deepestFirst, std::vector<SInstalledFileInfo>& files)
{
    return read("getInstalledFiles failed", [&](CConnection& db) {
        SInstalledFileInfo file;
        auto outputs = columnsOf<Outputs>(file);
        outputs.emplace_back(file.FileID);
        std::vector<SInstalledFileInfo> rows;
        db.appendRows(std::string("SELECT ") + kColumns + ",Tb_FilePath.FileID" + kFromFilesOfExtension +
                          (deepestFirst ? " order by length(FilePath) desc" : ""),
                      {extId}, outputs, file, rows);
        files = std::move(rows);
    });
}

int CKeltoDBWrapper::getNextInstalledFile(int extId, int fileId, std::string& path, int& nextFileId)
{
    return read("getNextInstalledFile failed", [&](CConnection& db) {
        if (fileId < 0)
            fileId = firstFileAfter(db, extId, kNoFile);
        const bool found = db.selectCounted(std::string("SELECT count(*),FilePath") + kFromFilesOfExtension +
                                                " and Tb_FilePath.FileID=? and IsFolder=0",
                                            {extId, fileId}, {path});
        nextFileId = found ? firstFileAfter(db, extId, fileId) : kNoFile;
    });
}

int CKeltoDBWrapper::getInstalledFilesCount(int extId, int& count)
{
    return read("getInstalledFilesCount failed", [&](CConnection& db) {
        count = db.selectNumber(std::string("SELECT count(*)") + kFromFilesOfExtension + " and IsFolder=0", {extId});
    });
}

int CKeltoDBWrapper::getAllCreatedFolders(std::vector<std::string>& paths)
{
    return read("getAllCreatedFolders failed", [&](CConnection& db) {
        db.appendColumn("SELECT FilePath FROM Tb_FilePath WHERE IsFolder=1", {}, paths);
    });
}

int CKeltoDBWrapper::removeInstalledFileFromFileMapTbl(int extId, const std::vector<int>& fileIds)
{
    std::vector<std::pair<int, int>> links;
    for (const int fileId : fileIds)
        links.emplace_back(extId, fileId);
    return write("removeInstalledFileFromFileMapTbl failed", [&](CConnection& db) { m_fileLinks.unlink(db, links); });
}

bool CKeltoDBWrapper::getExtensionCountByFileId(int fileId)
{
    return ask(false, [&](CConnection& db) { return !m_fileLinks.extensionsOf(db, fileId).empty(); });
}

/// A plug-in for all users is disabled user by user in their lists of plug-ins, and its files stay in place for as long
/// as it is installed: it holds its places whether it is enabled or not.
int CKeltoDBWrapper::getEnabledExtIdListbyFileId(int fileId, std::vector<int>& extIds)
{
    return read("getEnabledExtIdListbyFileId failed", [&](CConnection& db) {
        for (const int extId : m_fileLinks.extensionsOf(db, fileId)) {
            if (db.selectNumber("SELECT count(*) FROM Tb_ExtStatus WHERE ExtID=? and (Enabled=1 or ExtID IN "
                                "(SELECT ExtID FROM Tb_ExtBasicInfo WHERE SpecialType=?))",
                                {extId, int{KELTO_KIND_PLUGIN_ALL_USERS}}) > 0)
                extIds.push_back(extId);
        }
    });
}

/// A path as it was recorded is found through the index. Any other spelling is matched here with every letter folded,
/// since SQLite's lower() folds A to Z alone; a catalogue written before paths were folded whole may hold one place
/// under several spellings, and then each of them counts.
int CKeltoDBWrapper::getEnabledExtIdListByPath(const std::string& path, std::vector<int>& extIds)
{
    const std::string wanted = platform::foldCase(path);
    std::vector<int> fileIds;
    KELTO_PASS(read("getEnabledExtIdListByPath failed", [&](CConnection& db) {
        // The path mostly comes as it was recorded, and only the exact match has an index.
        int fileId = kNoFile;
        if (db.selectRow("SELECT FileID FROM Tb_FilePath WHERE FilePath=?", {path}, {fileId})) {
            fileIds.push_back(fileId);
            return;
        }
        std::string stored;
        db.select("SELECT FileID,FilePath FROM Tb_FilePath", {}, {fileId, stored}, [&] {
            if (platform::foldCase(stored) == wanted)
                fileIds.push_back(fileId);
        });
    }));
    for (const int fileId : fileIds)
        KELTO_PASS(getEnabledExtIdListbyFileId(fileId, extIds));
    std::sort(extIds.begin(), extIds.end());
    extIds.erase(std::unique(extIds.begin(), extIds.end()), extIds.end());
    return kOk;
}

int CKeltoDBWrapper::removeFilePath(const std::vector<int>& fileIds)
{
    return write("removeFilePath failed", [&](CConnection& db) {
        std::vector<Values> rows;
        std::vector<std::pair<int, int>> links;
        for (const int fileId : fileIds) {
            rows.push_back({fileId});
            for (const int extId : m_fileLinks.extensionsOf(db, fileId))
                links.emplace_back(extId, fileId);
        }
        db.executeForEach("DELETE FROM Tb_FilePath WHERE FileID=?", rows);
        m_fileLinks.unlink(db, links);
    });
}

int CKeltoDBWrapper::getPlacedPaths(std::vector<std::pair<std::string, bool>>& paths)
{
    paths.clear();
    return read("getPlacedPaths failed", [&](CConnection& db) {
        std::string path;
        int isWhole = 0;
        db.select("SELECT FilePath, IsFolder AND FileSrc LIKE '%/' FROM Tb_FilePath", {}, {path, isWhole},
                  [&] { paths.emplace_back(path, isWhole != 0); });
    });
}

} // namespace CORVANE_KELTO
