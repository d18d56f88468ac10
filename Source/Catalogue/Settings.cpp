// Tb_ConfigParam: named texts that outlive the process.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"

namespace CORVANE_KELTO {
namespace {

constexpr char kLibraryVersionName[] = "KeltoCoreLibVersion";
constexpr char kInstallerTimeName[] = "pdbTimeV2";
constexpr char kConfigVersionName[] = "ondriconfigversion";

void readSetting(CConnection& db, const std::string& name, std::string& value)
{
    db.selectRow("SELECT ParamValue FROM Tb_ConfigParam WHERE ParamName=?", {name}, {value});
}

void writeSetting(CConnection& db, const std::string& name, const std::string& value)
{
    if (db.selectNumber("SELECT COUNT(*) FROM Tb_ConfigParam WHERE ParamName=?", {name}) == 0)
        db.execute("INSERT INTO Tb_ConfigParam(ParamName,ParamValue) VALUES(?,?)", {name, value});
    else
        db.execute("UPDATE Tb_ConfigParam SET ParamValue=? WHERE ParamName=?", {value, name});
}

} // namespace

int CKeltoDBWrapper::getConfigValueByKey(const std::string& name, std::string& value)
{
    return read("getConfigValueByKey() failed!", [&](CConnection& db) { readSetting(db, name, value); });
}

int CKeltoDBWrapper::updateConfigValueByKey(const std::string& name, const std::string& value)
{
    return write("updateConfigValueByKey() failed!", [&](CConnection& db) { writeSetting(db, name, value); });
}

int CKeltoDBWrapper::removeConfigValueByKey(const std::string& name)
{
    return write("removeConfigValueByKey() failed!",
                 [&](CConnection& db) { db.execute("DELETE FROM Tb_ConfigParam WHERE ParamName=?", {name}); });
}

int CKeltoDBWrapper::getKeltoVersionFromDB(std::string& version)
{
    return read("getKeltoVersionFromDB failed",
                [&](CConnection& db) { readSetting(db, kLibraryVersionName, version); });
}

int CKeltoDBWrapper::updateKeltoVersion()
{
    return write("updateKeltoVersion() failed",
                 [&](CConnection& db) { writeSetting(db, kLibraryVersionName, kKeltoVersion); });
}

int CKeltoDBWrapper::getLumoLastModifiedTime(std::string& time)
{
    return read("getLumoLastModifiedTime failed", [&](CConnection& db) { readSetting(db, kInstallerTimeName, time); });
}

int CKeltoDBWrapper::saveLumoLastModifiedTime(const std::string& time)
{
    return write("saveLumoLastModifiedTime failed",
                 [&](CConnection& db) { writeSetting(db, kInstallerTimeName, time); });
}

int CKeltoDBWrapper::getOndriConfigVersion(std::string& version)
{
    return read("getOndriConfigVersion failed", [&](CConnection& db) { readSetting(db, kConfigVersionName, version); });
}

int CKeltoDBWrapper::setOndriConfigVersion(const std::string& version)
{
    return write("setOndriConfigVersion failed",
                 [&](CConnection& db) { writeSetting(db, kConfigVersionName, version); });
}

} // namespace CORVANE_KELTO
