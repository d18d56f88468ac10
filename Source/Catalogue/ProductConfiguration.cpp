// Tb_OndriConfig, Tb_BlackList and Tb_NonQbkFileType: what spares a later start the reading of the configuration.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"

namespace CORVANE_KELTO {
namespace {

void saveToken(CConnection& db, int productId, const std::string& name, const std::string& value)
{
    if (db.selectNumber("SELECT COUNT(*) FROM Tb_OndriConfig WHERE ProdID=? and KeyName=?", {productId, name}) == 0)
        db.execute("INSERT INTO Tb_OndriConfig VALUES(?,?,?)", {productId, name, value});
    else
        db.execute("UPDATE Tb_OndriConfig SET KeyValue=? WHERE ProdID=? and KeyName=?", {value, productId, name});
}

void saveDestination(CConnection& db, const std::string& type, const SNonQbkFileDest& dest)
{
    if (db.selectNumber("select count(*) from Tb_NonQbkFileType where (ProdID=?) and (type=?)", {dest.ProdID, type}) ==
        0)
        db.execute("INSERT INTO Tb_NonQbkFileType(Type,ProdID,Destination,ProdName) VALUES(?,?,?,?)",
                   {type, dest.ProdID, dest.Destination, dest.ProdName});
    else
        db.execute("UPDATE Tb_NonQbkFileType SET Destination=?,ProdName=? WHERE (ProdID=?) AND (type=?)",
                   {dest.Destination, dest.ProdName, dest.ProdID, type});
}

} // namespace

int CKeltoDBWrapper::writeProductTokensToDB(int productId, const std::map<std::string, std::string>& tokens)
{
    return write("writeProductTokensToDB failed", [&](CConnection& db) {
        for (const auto& [name, value] : tokens)
            saveToken(db, productId, name, value);
    });
}

int CKeltoDBWrapper::readProductTokenFromDB(int productId, std::map<std::string, std::string>& tokens)
{
    return read("readProductTokenFromDB failed", [&](CConnection& db) {
        std::map<std::string, std::string> rows;
        std::string name;
        std::string value;
        db.select("SELECT KeyValue,KeyName FROM Tb_OndriConfig WHERE ProdID=?", {productId}, {value, name},
                  [&] { rows[name] = value; });
        tokens = std::move(rows);
    });
}

int CKeltoDBWrapper::writeBlockListToDB(int productId, const std::vector<std::string>& extensionNames)
{
    return write("writeBlockListToDB failed", [&](CConnection& db) {
        for (const std::string& name : extensionNames) {
            if (db.selectNumber("SELECT COUNT(*) FROM Tb_BlackList WHERE ProdID=? and ExtName=?", {productId, name}) ==
                0)
                db.execute("INSERT INTO Tb_BlackList VALUES(?,?)", {productId, name});
        }
    });
}

int CKeltoDBWrapper::readBlockListFromDB(int productId, std::vector<std::string>& extensionNames)
{
    return read("readBlockListFromDB failed", [&](CConnection& db) {
        std::vector<std::string> rows;
        db.appendColumn("SELECT ExtName FROM Tb_BlackList WHERE ProdID=?", {productId}, rows);
        extensionNames = std::move(rows);
    });
}

int CKeltoDBWrapper::saveNonQbkFileType(const NonQbkFileTypes& types)
{
    return write("saveNonQbkFileType failed", [&](CConnection& db) {
        for (const auto& [type, destinations] : types) {
            for (const SNonQbkFileDest& dest : destinations)
                saveDestination(db, type, dest);
        }
    });
}

int CKeltoDBWrapper::readNonQbkFileType(NonQbkFileTypes& types)
{
    return read("readNonQbkFileType failed", [&](CConnection& db) {
        NonQbkFileTypes rows;
        std::string type;
        SNonQbkFileDest dest;
        db.select("select Type,ProdID,Destination,ProdName from Tb_NonQbkFileType", {},
                  {type, dest.ProdID, dest.Destination, dest.ProdName}, [&] { rows[type].push_back(dest); });
        types = std::move(rows);
    });
}

} // namespace CORVANE_KELTO
