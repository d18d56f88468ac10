// Tb_ExtBasicInfo: one row for each installed extension.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Context.h"

namespace CORVANE_KELTO {
namespace {

// ExtID is left out because it is the key: an insert gets it from the engine, an update names it
// in its WHERE. A new column needs an entry here, a mark in kPlaceholders and a field at the same
// position in columnsOf.
constexpr char kColumns[] = "FilePath,ExtName,ExtIDInFile,ExtVersion,AuthorName,ExtDestType,Multilingual,PreInstalled,"
                            "SignatureType,NeedRestart,ShowFiles,SpecialType,ForceQuit,InstalledTime,Icon,DescText,"
                            "DescHref,DescSource,UpdateURL,UpdateMethod,EULA,UIAccess,ConfigChanges,HelpChanges,"
                            "Publisher,StoreName,Account";
constexpr char kPlaceholders[] = "?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?";

/// In the order of kColumns.
template <class List, class Info>
List columnsOf(Info& info)
{
    // One list serves both directions: as Values it supplies what is bound, as Outputs it names
    // the fields that a row is read into. Matching goes by position alone, so two swapped fields
    // of the same type would compile and land in each other's columns.
    return {info.FilePath,    info.ExtName,      info.ExtIDInFile,   info.ExtVersion,    info.AuthorName,
            info.ExtDestType, info.Multilingual, info.PreInstalled,  info.SignatureType, info.NeedRestart,
            info.ShowFiles,   info.SpecialType,  info.ForceQuit,     info.InstalledTime, info.Icon,
            info.DescText,    info.DescHref,     info.DescSource,    info.UpdateURL,     info.UpdateMethod,
            info.EULA,        info.UIAccess,     info.ConfigChanges, info.HelpChanges,   info.Publisher,
            info.StoreName,   info.Account};
}

// False when there is no such extension. ExtID is not among the columns, so a caller that needs it
// in the record has to set it.
bool readBasicRow(CConnection& db, int extId, SExtBasicInfo& info)
{
    return db.selectRow(std::string("SELECT ") + kColumns + " FROM Tb_ExtBasicInfo WHERE ExtID=?", {extId},
                        columnsOf<Outputs>(info));
}

} // namespace

int CKeltoDBWrapper::saveExtBasicInfo(const SExtBasicInfo& info, int& extId)
{
    return write("saveExtBasicInfo failed", [&](CConnection& db) {
        auto values = columnsOf<Values>(info);
        if (extId > 0) {
            // The WHERE mark comes after all the column marks, so the identifier has to be the
            // last value.
            values.emplace_back(extId);
            // The row-value form SET (a,b)=(?,?) lets the update use the same column and
            // placeholder lists as the insert. An identifier that matches no row changes nothing
            // and inserts nothing.
            db.execute(std::string("UPDATE Tb_ExtBasicInfo SET (") + kColumns + ")=(" + kPlaceholders +
                           ") WHERE ExtID=?",
                       values);
        } else {
            db.execute(std::string("INSERT INTO Tb_ExtBasicInfo(") + kColumns + ") VALUES(" + kPlaceholders + ")",
                       values);
            // Read straight after the insert, before another one on this connection can replace
            // it.
            extId = db.lastInsertedId();
        }
    });
}

int CKeltoDBWrapper::getExtBasicInfoById(int extId, SExtBasicInfo& info, std::vector<int>& productIds)
{
    return read("getExtBasicInfoById failed", [&](CConnection& db) {
        // Enabled is cleared only for a known extension, and before the status query, which
        // overwrites it if a row holds for the user. With a disabled row for user 3 and an enabled
        // one for -1, user 3 gets Enabled 0 and UserID 3.
        if (readBasicRow(db, extId, info))
            info.Enabled = 0;
        // The key read backwards gives the user's own row first. Any other order costs a temporary table.
        db.selectRow("SELECT Enabled,UserID FROM Tb_ExtStatus WHERE ExtID=? and (UserID=? or UserID=-1) "
                     "ORDER BY UserID DESC LIMIT 1",
                     {extId, context().userId}, {info.Enabled, info.UserID});
        db.appendColumn("SELECT ProdID FROM Tb_ExtProductMap WHERE ExtID=?", {extId}, productIds);
    });
}

// The status query puts the user's own row first, then the lowest UserID, so -1 comes before other
// users. For user 3, a lone enabled row of user 5 gives UserID 5 and Enabled 0, while enabled rows
// for -1 and 5 give -1 and 1. Its marks are numbered because the user is needed several times.
int CKeltoDBWrapper::getExtBasicInfobyProduct(int productId, std::vector<SExtBasicInfo>& infos)
{
    return read("getExtBasicInfobyProduct failed", [&](CConnection& db) {
        std::vector<int> extIds;
        db.appendColumn("SELECT ExtID FROM Tb_ExtProductMap WHERE ProdID=?", {productId}, extIds);
        for (const int extId : extIds) {
            // A fresh record for each extension, so that no field carries over from the one
            // before. ExtID is set here since readBasicRow does not fill it.
            SExtBasicInfo info{.ExtID = extId};
            readBasicRow(db, extId, info);
            // Another user's row says whose the extension is, but not that this user has it enabled.
            db.selectRow("SELECT UserID, Enabled and UserID IN (?2,-1) FROM Tb_ExtStatus WHERE ExtID=?1 "
                         "ORDER BY UserID<>?2, UserID LIMIT 1",
                         {extId, context().userId}, {info.UserID, info.Enabled});
            infos.push_back(std::move(info));
        }
    });
}

int CKeltoDBWrapper::getSignatureInfo(int extId, int& signatureType, std::string& publisher)
{
    return read("getSignatureInfo failed", [&](CConnection& db) {
        // An unknown extension is no error here: the result is kOk, so the status alone does not
        // tell whether the outputs were filled.
        db.selectRow("SELECT DISTINCT SignatureType,Publisher FROM Tb_ExtBasicInfo WHERE ExtID=?", {extId},
                     {signatureType, publisher});
    });
}

int CKeltoDBWrapper::getEULAbyExtensionHandle(int extId, std::string& eula)
{
    return read("getEULAbyExtensionHandle failed", [&](CConnection& db) {
        db.selectRow("SELECT EULA FROM Tb_ExtBasicInfo WHERE ExtID=?", {extId}, {eula});
    });
}

int CKeltoDBWrapper::getAllextensionIds(std::vector<int>& extIds)
{
    // Without ORDER BY the order of the identifiers is not guaranteed.
    return read("getAllextensionIds failed",
                [&](CConnection& db) { db.appendColumn("SELECT ExtID FROM Tb_ExtBasicInfo", {}, extIds); });
}

int CKeltoDBWrapper::removeExtension(int extId)
{
    return write("removeExtension failed", [&](CConnection& db) {
        // The loop deletes from Tb_ExtFileMap without going through unlink(), so inside a longer
        // transaction the kept links would still name this extension. Dropping them first also
        // covers a delete that fails halfway.
        m_fileLinks.forget();
        // A table name cannot be bound as a value, so it is joined into the text from this fixed
        // list. A further table with rows for each extension has to be added here, or its rows
        // outlive the extension.
        for (const char* table :
             {"Tb_ExtBasicInfo", "Tb_ExtProductMap", "Tb_ExtStatus", "Tb_ExtL10nInfo", "Tb_ExtProductInfo",
              "Tb_ExtFileInfo", "Tb_CustomTokenInfo", "Tb_ExtDependencyInfo", "Tb_ExtDependency", "Tb_ExtFileMap"})
            db.execute(std::string("DELETE FROM ") + table + " WHERE ExtID=?", {extId});
    });
}

} // namespace CORVANE_KELTO
