// Tb_ExtStatus: who has an extension, and whether it is enabled.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Context.h"

namespace CORVANE_KELTO {
namespace {

/// Ends a statement that joins Tb_ExtBasicInfo and Tb_ExtStatus, and takes the name and the user as its last values.
constexpr char kBestRowOfName[] = "Tb_ExtBasicInfo.ExtID=Tb_ExtStatus.ExtID and ExtName=? and (UserID=-1 or UserID=?) "
                                  "ORDER BY UserID=-1, Tb_ExtBasicInfo.ExtID LIMIT 1";

// The identifier doubles as the test for a match: 0 stands for no row, so extId is overwritten in
// that case too, and find() turns the false into kDbNoRow.
bool readHandle(CConnection& db, int userId, const std::string& name, int& extId)
{
    const std::string sql = "SELECT Tb_ExtBasicInfo.ExtID FROM Tb_ExtBasicInfo,Tb_ExtStatus WHERE ";
    extId = db.selectNumber(sql + kBestRowOfName, {name, userId});
    return extId != 0;
}

} // namespace

// Runs in read(), so a name without a match is kOk with `found` false, where getExtensionHandle
// gives kDbNoRow. If user 3 has extension 9 for himself and extension 5 of the same name is there
// for all users, 9 is the answer: UserID=-1 sorts as 0 for his row and as 1 for the other, before
// the identifiers are compared.
int CKeltoDBWrapper::getExtensionStateByName(const std::string& name, int& extId, bool& found, bool& enabled,
                                             std::string& version, bool forGivenUser, int userId)
{
    return read("getExtensionStateByName failed", [&](CConnection& db) {
        const std::string sql =
            "SELECT Tb_ExtBasicInfo.ExtID,Enabled,ExtVersion FROM Tb_ExtBasicInfo,Tb_ExtStatus WHERE ";
        found = db.selectRow(sql + kBestRowOfName, {name, forGivenUser ? userId : context().userId},
                             {extId, enabled, version});
    });
}

int CKeltoDBWrapper::getExtensionStateByNameForProduct(int productId, const std::string& name, int& extId, bool& found,
                                                       bool& enabled, std::string& version)
{
    return read("getExtensionStateByNameForProduct failed", [&](CConnection& db) {
        // ProdID=? stands before the shared ending, so the product has to be the first value,
        // ahead of the name and the user.
        const std::string sql = "SELECT Tb_ExtBasicInfo.ExtID,Enabled,ExtVersion "
                                "FROM Tb_ExtBasicInfo,Tb_ExtProductMap,Tb_ExtStatus "
                                "WHERE Tb_ExtBasicInfo.ExtID=Tb_ExtProductMap.ExtID and ProdID=? and ";
        found = db.selectRow(sql + kBestRowOfName, {productId, name, context().userId}, {extId, enabled, version});
    });
}

int CKeltoDBWrapper::getExtensionStateById(int extId, bool& enabled)
{
    return find("getExtensionStateById failed", [&](CConnection& db) {
        // Set before the query, so that a missing row reads as disabled.
        enabled = false;
        // Descending order relies on user numbers above -1: of the rows for 3 and -1, the one for
        // 3 answers.
        return db.selectRow("SELECT Enabled FROM Tb_ExtStatus WHERE ExtID=? AND (UserID=-1 or UserID=?) "
                            "ORDER BY UserID DESC LIMIT 1",
                            {extId, context().userId}, {enabled});
    });
}

int CKeltoDBWrapper::setExtensionStateById(int extId, bool enabled)
{
    return write("setExtensionStateById failed", [&](CConnection& db) {
        db.execute("UPDATE Tb_ExtStatus SET Enabled=? WHERE ExtID=? AND (UserID=-1 or UserID=?)",
                   {enabled, extId, context().userId});
    });
}

int CKeltoDBWrapper::getExtensionHandle(const std::string& name, int& extId)
{
    return find("getExtensionHandle failed",
                [&](CConnection& db) { return readHandle(db, context().userId, name, extId); });
}

int CKeltoDBWrapper::getExtensionHandleForUser(int userId, const std::string& name, int& extId)
{
    return find("getExtensionHandleForUser failed",
                [&](CConnection& db) { return readHandle(db, userId, name, extId); });
}

int CKeltoDBWrapper::saveExtStatus(int extId, int userId)
{
    return write("saveExtStatus failed", [&](CConnection& db) {
        // A row for all users counts as the user's, so none is added beside it. The reverse is
        // possible: with only a row for user 3, saving for -1 finds nothing and inserts the second
        // row. Test and insert share one transaction.
        if (db.selectNumber("SELECT count(*) FROM Tb_ExtStatus WHERE ExtID=? and (UserID=? or UserID=-1)",
                            {extId, userId}) == 0)
            db.execute("INSERT INTO Tb_ExtStatus VALUES(?,?,?)", {extId, userId, true});
    });
}

int CKeltoDBWrapper::removeExtensionBasicInfo(int extId, int userId)
{
    return write("removeExtensionBasicInfo failed", [&](CConnection& db) {
        // Matches the one number exactly, without the -1 alternative of the other statements. Once
        // the row of user 3 is gone, a row for all users answers for that user.
        db.execute("DELETE FROM Tb_ExtStatus WHERE ExtID=? and UserID=?", {extId, userId});
    });
}

bool CKeltoDBWrapper::getUserCountByExtId(int extId)
{
    return ask(true, [&](CConnection& db) {
        // The row for all users counts like that of a single user: 0 or 1 rows give true, 2 give
        // false.
        return db.selectNumber("select distinct count(UserID) from Tb_ExtStatus where ExtID=?", {extId}) <= 1;
    });
}

} // namespace CORVANE_KELTO
