// Tb_UserInfo: the numbers of the local users.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"

namespace CORVANE_KELTO {

int CKeltoDBWrapper::getUserId(const std::string& userName, int& userId)
{
    const int status = find("getUserId failed", [&](CConnection& db) {
        return db.selectCounted("SELECT COUNT(*),UserID FROM Tb_UserInfo where UserName=?", {userName}, {userId});
    });
    if (status == kDbNoRow)
        userId = -1;
    return status;
}

int CKeltoDBWrapper::addUser(const std::string& userName, int& userId)
{
    return write("addUser failed", [&](CConnection& db) {
        db.execute("INSERT INTO Tb_UserInfo(UserName) VALUES(?)", {userName});
        userId = db.lastInsertedId();
        db.execute("insert into Tb_ExtStatus(ExtID,UserID,Enabled) "
                   "select ExtID,?,1 from Tb_ExtBasicInfo where SpecialType=?",
                   {userId, int{KELTO_KIND_PLUGIN_ALL_USERS}});
    });
}

int CKeltoDBWrapper::getUserIdList(std::vector<int>& userIds)
{
    return read("getUserIdList failed",
                [&](CConnection& db) { db.appendColumn("SELECT UserID FROM Tb_UserInfo", {}, userIds); });
}

} // namespace CORVANE_KELTO
