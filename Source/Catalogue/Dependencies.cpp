// Tb_ExtDependencyInfo and Tb_ExtDependency: the names that an extension requires, and the extensions behind them.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"

namespace CORVANE_KELTO {

int CKeltoDBWrapper::saveExtDependencyInfo(int extId, const std::string& requiredName)
{
    return write("saveExtDependencyInfo failed", [&](CConnection& db) {
        db.execute("INSERT INTO Tb_ExtDependencyInfo VALUES(?,?)", {extId, requiredName});
    });
}

int CKeltoDBWrapper::getExtDependencyCount(int extId, int& count)
{
    return read("getExtDependencyCount failed", [&](CConnection& db) {
        count = db.selectNumber("SELECT count(*) FROM Tb_ExtDependencyInfo WHERE ExtID=?", {extId});
    });
}

int CKeltoDBWrapper::getDependencyInfo(int extId, std::vector<std::string>& requiredNames)
{
    return read("getDependencyInfo failed", [&](CConnection& db) {
        db.appendColumn("SELECT ExtName FROM Tb_ExtDependencyInfo WHERE ExtID=?", {extId}, requiredNames);
    });
}

int CKeltoDBWrapper::saveExtDependency(int extId, int requiredExtId)
{
    return write("saveExtDependency failed", [&](CConnection& db) {
        db.execute("INSERT INTO Tb_ExtDependency VALUES(?,?)", {extId, requiredExtId});
    });
}

int CKeltoDBWrapper::deleteExtDependency(int extId)
{
    return write("deleteExtDependency failed",
                 [&](CConnection& db) { db.execute("DELETE FROM Tb_ExtDependency WHERE ExtID=?", {extId}); });
}

int CKeltoDBWrapper::getRequiredExtensions(int extId, std::vector<int>& extIds)
{
    return read("getRequiredExtensions failed", [&](CConnection& db) {
        db.appendColumn("SELECT RequiredExtID FROM Tb_ExtDependency WHERE ExtID=?", {extId}, extIds);
    });
}

int CKeltoDBWrapper::getDependentExtensions(int extId, std::vector<int>& extIds)
{
    return read("getDependentExtensions failed", [&](CConnection& db) {
        db.appendColumn("SELECT ExtID FROM Tb_ExtDependency WHERE RequiredExtID=?", {extId}, extIds);
    });
}

int CKeltoDBWrapper::getRequiredExtensionsCount(int extId, int& count)
{
    return read("getRequiredExtensionsCount failed", [&](CConnection& db) {
        count = db.selectNumber("SELECT count(*) FROM Tb_ExtDependency WHERE ExtID=?", {extId});
    });
}

int CKeltoDBWrapper::getDependentExtensionsCount(int extId, int& count)
{
    return read("getDependentExtensionsCount failed", [&](CConnection& db) {
        count = db.selectNumber("SELECT count(*) FROM Tb_ExtDependency WHERE RequiredExtID=?", {extId});
    });
}

} // namespace CORVANE_KELTO
