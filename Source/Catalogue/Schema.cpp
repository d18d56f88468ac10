// Makes the tables of a new catalogue, and gives an older one those that it lacks.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"
#include "Catalogue/Tables.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"

#include <Poco/Data/SQLite/SQLiteException.h>

#include <array>

namespace CORVANE_KELTO {
namespace {

constexpr char kCurrentFormat[] = "2.1";
constexpr char kLastFormatWithoutSuites[] = "2.0";

/// The engine notices that pages are missing. But it fills half a last page up with zeros, and it takes a single byte
/// for an empty file, and would write over both.
void requireWholePages(CConnection& db, const std::string& path)
{
    if (platform::fileSystem().status(path).size % db.selectNumber("PRAGMA page_size") != 0)
        throw Poco::Data::SQLite::CorruptImageException("the file is cut short");
}

int create(CConnection& db, const char* failure, std::span<const char* const> statements)
{
    try {
        db.transact([&] {
            for (const char* statement : statements)
                db.execute(statement);
        });
        return kOk;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("%s: %s", failure, error.displayText());
        return kDbSchemaFailed;
    }
}

int CreateAllTable(CConnection& db)
{
    return create(db, "CreateAllTable failed", kSchemaStatements);
}

int CreateFailedExtension(CConnection& db)
{
    return create(db, "CreateFailedExtension failed", std::array{kCreateFailedExtensions});
}

int CreateNonQbkFileType(CConnection& db)
{
    return create(db, "CreateNonQbkFileType failed", std::array{kCreateNonQbkFileType});
}

int CreateSyncTable(CConnection& db, const char* statement)
{
    return create(db, "CreateSyncTable failed", std::array{statement});
}

int checkNonQbkTbl(CConnection& db)
{
    return db.hasTable("Tb_NonQbkFileType") ? kOk : CreateNonQbkFileType(db);
}

/// An empty table of store records takes on the current definition. One that has it already is left alone, since
/// dropping and making it again would cost every start two commits.
int checkSyncTbl(CConnection& db)
{
    std::string definition;
    if (db.selectRow("SELECT sql FROM sqlite_master where type='table' and name='Tb_SyncInfo'", {}, {definition})) {
        if (definition == kCreateSyncInfo || db.selectNumber("SELECT COUNT(*) FROM Tb_SyncInfo") > 0)
            return kOk;
        db.execute("Drop TABLE Tb_SyncInfo");
    }
    return CreateSyncTable(db, kCreateSyncInfo);
}

} // namespace

int CKeltoDBWrapper::prepareTables(const std::string& path)
{
    CConnection& db = *m_session;
    // The first read also plays back the journal of a process that died, so the file is measured after it.
    const bool isNew = !db.hasTable("Tb_ConfigParam");
    requireWholePages(db, path);
    // A commit counts only once it is on the disk: with the rollback journal, EXTRA also syncs the folder after the
    // journal is deleted, without which a power loss could bring the journal back and roll the commit back.
    db.execute("PRAGMA synchronous = EXTRA");
    // An operation's one transaction changes a page of the catalogue for every few of its files. Beyond the cache
    // the engine spills them into the file before the commit, and each spill costs syncs of its own.
    db.execute("PRAGMA cache_size = -16384");

    if (!db.hasTable("Tb_FailedExtensions"))
        KELTO_PASS(CreateFailedExtension(db));

    if (isNew) {
        context().isNewDB = true;
        const int status = CreateAllTable(db);
        CUtility::makeWritableForAllUsers(path);
        return status;
    }

    KELTO_TRY(checkNonQbkTbl(db), "CORVANE_KELTO::CKeltoDBWrapper::startup: Failed to checkNonQbkTbl, status is %d");
    KELTO_TRY(checkSyncTbl(db), "CORVANE_KELTO::CKeltoDBWrapper::startup: Failed to checkSyncTbl, status is %d");

    std::string version;
    db.selectRow("SELECT ParamValue FROM Tb_ConfigParam Where ParamName='DBVersion'", {}, {version});
    return checkDBVersion(version);
}

int CKeltoDBWrapper::checkDBVersion(const std::string& version)
{
    // The table is there already when an earlier start ended between these two steps.
    if (compareVersion(version, kLastFormatWithoutSuites) <= 0 && !m_session->hasTable("Tb_ProductInfoV2"))
        KELTO_PASS(CreateSyncTable(*m_session, kCreateProductInfoV2));
    return compareVersion(version, kCurrentFormat) < 0 ? updateConfigValueByKey("DBVersion", kCurrentFormat) : kOk;
}

} // namespace CORVANE_KELTO
