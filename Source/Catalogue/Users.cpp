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

int CKeltoDBWrapper::getUserName(int userId, std::string& userName)
{
    userName.clear();
    return find("getUserName failed", [&](CConnection& db) {
        return db.selectCounted("SELECT COUNT(*),UserName FROM Tb_UserInfo where UserID=?", {userId}, {userName});
    });
}

int CKeltoDBWrapper::getOtherUsersWithExtension(const std::string& name, int userId,
                                                std::vector<std::string>& userNames)
{
    return read("getOtherUsersWithExtension failed", [&](CConnection& db) {
        db.appendColumn("SELECT DISTINCT UserName FROM Tb_UserInfo,Tb_ExtStatus,Tb_ExtBasicInfo WHERE "
                        "Tb_UserInfo.UserID=Tb_ExtStatus.UserID and Tb_ExtStatus.ExtID=Tb_ExtBasicInfo.ExtID and "
                        "ExtName=? and Tb_ExtStatus.UserID<>? ORDER BY UserName",
                        {name, userId}, userNames);
    });
}

} // namespace CORVANE_KELTO
