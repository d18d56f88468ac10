// Tb_ExtProductMap and Tb_ExtProductInfo: the products that an extension is installed for, and those that it asks for.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Context.h"

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

constexpr char kExtensionId[] = "Tb_ExtBasicInfo.ExtID";
constexpr char kCount[] = "count(*)";

/// Selects `result` from the user's extensions of the product whose `productColumn` matches.
std::string extensionsOfProduct(const std::string& result, const std::string& productColumn)
{
    return "SELECT " + result +
           " FROM Tb_ExtBasicInfo,Tb_ProductInfoV2,Tb_ExtProductMap,Tb_ExtStatus "
           "WHERE Tb_ProductInfoV2.ProdID=Tb_ExtProductMap.ProdID and Tb_ExtBasicInfo.ExtID=Tb_ExtProductMap.ExtID "
           "and Tb_ExtProductMap.ExtID=Tb_ExtStatus.ExtID and " +
           productColumn + "=? and (UserID=-1 or UserID=?) and SuiteID<=?";
}

/// The values of that statement.
Values forProduct(const std::string& name)
{
    return {name, context().userId, kLatestSuite};
}

std::string productsOfExtension(const std::string& result)
{
    return "SELECT " + result +
           " FROM Tb_ProductInfoV2, Tb_ExtProductMap "
           "WHERE Tb_ExtProductMap.ExtID=? AND Tb_ExtProductMap.ProdID=Tb_ProductInfoV2.ProdID AND SuiteID<=?";
}

template <class List, class Id, class Requirement>
List columnsOf(Id& extId, Requirement& product)
{
    return {extId,
            product.ProdName,
            product.FamilyName,
            product.MinVersion,
            product.MaxVersion,
            product.Required,
            product.Platform,
            product.Bit};
}

} // namespace

int CKeltoDBWrapper::saveExtProductInfo(int extId, const std::vector<SExtProductInfo>& requirements)
{
    std::vector<Values> rows;
    for (const SExtProductInfo& requirement : requirements)
        rows.push_back(columnsOf<Values>(extId, requirement));

    return write("saveExtProductInfo failed", [&](CConnection& db) {
        db.execute("DELETE FROM Tb_ExtProductInfo WHERE ExtID=?", {extId});
        db.executeForEach("INSERT INTO Tb_ExtProductInfo(ExtID,ProdName,FamilyName,MinVersion,MaxVersion,Required,"
                          "Platform,Bit) VALUES(?,?,?,?,?,?,?,?)",
                          rows);
    });
}

int CKeltoDBWrapper::saveProductForExtension(int extId, const std::vector<int>& productIds)
{
    std::vector<Values> rows;
    for (const int productId : productIds) {
        if (const Values row{extId, productId}; std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    }
    if (rows.empty())
        rows.push_back({extId, kVirtualProductId});

    return write("saveProductForExtension failed", [&](CConnection& db) {
        db.execute("DELETE FROM Tb_ExtProductMap WHERE ExtID=?", {extId});
        db.executeForEach("INSERT INTO Tb_ExtProductMap(ExtID,ProdID) VALUES(?,?)", rows);
    });
}

int CKeltoDBWrapper::getExtensionIdbyProductId(const std::string& specifier, std::vector<int>& extIds)
{
    return read("getExtensionIdbyProductId failed", [&](CConnection& db) {
        db.appendColumn(extensionsOfProduct(kExtensionId, "RQXEntryName"), forProduct(specifier), extIds);
    });
}

int CKeltoDBWrapper::getExtensionIdbyProductDisplayName(const std::string& displayName, std::vector<int>& extIds)
{
    return read("getExtensionIdbyProductDisplayName failed", [&](CConnection& db) {
        db.appendColumn(extensionsOfProduct(kExtensionId, "DisplayName"), forProduct(displayName), extIds);
    });
}

int CKeltoDBWrapper::getExtensionCountbyProductName(int& count, const std::string& specifier)
{
    return read("getExtensionCountbyProductName failed", [&](CConnection& db) {
        count = db.selectNumber(extensionsOfProduct(kCount, "RQXEntryName"), forProduct(specifier));
    });
}

int CKeltoDBWrapper::getExtensionCountbyProductDisplayName(int& count, const std::string& displayName)
{
    return read("getExtensionCountbyProductDisplayName failed", [&](CConnection& db) {
        count = db.selectNumber(extensionsOfProduct(kCount, "DisplayName"), forProduct(displayName));
    });
}

int CKeltoDBWrapper::getProductCountByExtId(int extId, int& count)
{
    return find("getProductCountByExtId failed", [&](CConnection& db) {
        const int products = db.selectNumber(productsOfExtension(kCount), {extId, kLatestSuite});
        if (products > 0)
            count = products;
        return products > 0;
    });
}

int CKeltoDBWrapper::getProductIdListByExtId(int extId, std::vector<int>& productIds)
{
    return read("getProductIdListByExtId failed", [&](CConnection& db) {
        db.appendColumn(productsOfExtension("Tb_ProductInfoV2.ProdID"), {extId, kLatestSuite}, productIds);
    });
}

int CKeltoDBWrapper::getExtProductInfoList(std::vector<std::pair<int, SExtProductInfo>>& requirements)
{
    return read("getExtProductInfoList failed", [&](CConnection& db) {
        std::pair<int, SExtProductInfo> row;
        db.appendRows("SELECT Tb_ExtBasicInfo.ExtID,ProdName,FamilyName,MinVersion,MaxVersion,Required,Platform,Bit "
                      "FROM Tb_ExtBasicInfo,Tb_ExtProductInfo "
                      "WHERE FilePath<>'' AND Tb_ExtBasicInfo.ExtID=Tb_ExtProductInfo.ExtID",
                      {}, columnsOf<Outputs>(row.first, row.second), row, requirements);
    });
}

int CKeltoDBWrapper::isExtProductMapExists(int extId, int productId)
{
    return find("isExtProductMapExists failed", [&](CConnection& db) {
        return db.selectNumber("SELECT COUNT(*) FROM Tb_ExtProductMap WHERE ExtID=? AND ProdID=?", {extId, productId}) >
               0;
    });
}

} // namespace CORVANE_KELTO
