// Tb_ProductInfoV2: the hosts, and the virtual product.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Log.h"

namespace CORVANE_KELTO {
namespace {

/// The fields in the order of the table's columns, but for the last, SuiteID.
template <class List, class Product>
List columnsOf(Product& product)
{
    return {product.ProdID,      product.ProdName,     product.DisplayName, product.FamilyName,
            product.ProdVersion, product.RQXEntryName, product.AppPath,     product.LocaleInfo};
}

void insertProduct(CConnection& db, const SProductInfo& product)
{
    auto values = columnsOf<Values>(product);
    values.emplace_back(product.SuiteID);
    db.execute("INSERT INTO Tb_ProductInfoV2(ProdID,ProdName,DisplayName,FamilyName,ProdVersion,RQXEntryName,AppPath,"
               "LocaleInfo,SuiteID) VALUES(?,?,?,?,?,?,?,?,?)",
               values);
}

/// A row that is up to date is passed over: the engine would rewrite its unique indexes, and the commit would wait for
/// the disk.
void updateProduct(CConnection& db, const SProductInfo& product)
{
    db.execute("UPDATE Tb_ProductInfoV2 SET "
               "ProdName=?2,DisplayName=?3,FamilyName=?4,ProdVersion=?5,RQXEntryName=?6,AppPath=?7,LocaleInfo=?8 "
               "where ProdID=?1 and "
               "(ProdName,DisplayName,FamilyName,ProdVersion,RQXEntryName,AppPath,LocaleInfo) "
               "IS NOT (?2,?3,?4,?5,?6,?7,?8)",
               columnsOf<Values>(product));
}

SHostProductEntry toHostEntry(const SProductInfo& product)
{
    KELTO_TRACE("CKeltoDBWrapper::getProductRqxInfoList: specifier \"%s\", path \"%s\", locales \"%s\"",
                product.RQXEntryName, product.AppPath, product.LocaleInfo);
    SHostProductEntry entry{.specifier = product.RQXEntryName, .path = product.AppPath, .version = product.ProdVersion};
    entry.setLocales(product.LocaleInfo);
    KELTO_TRACE("CORVANE_KELTO::CKeltoProductEnumerator::getLocale: the latest installed locale of \"%s\" is \"%s\"",
                entry.specifier, entry.locale);
    return entry;
}

} // namespace

int CKeltoDBWrapper::loadProduct(SProductInfo& product)
{
    return find("loadProduct failed", [&](CConnection& db) {
        SProductInfo row = product;
        if (!db.selectCounted(
                "SELECT COUNT(*),ProdName,DisplayName,FamilyName,ProdVersion,ProdID,AppPath "
                "FROM Tb_ProductInfoV2 WHERE RQXEntryName=? and SuiteID<=?",
                {product.RQXEntryName, kLatestSuite},
                {row.ProdName, row.DisplayName, row.FamilyName, row.ProdVersion, row.ProdID, row.AppPath}))
            return false;
        product = row;
        return true;
    });
}

int CKeltoDBWrapper::saveProduct(const SProductInfo& product)
{
    if (product.ProdID < 0) {
        const std::lock_guard guard(m_lock);
        return m_session ? kProductNotFound : kDbNotOpen;
    }
    return write("saveProduct failed", [&](CConnection& db) {
        if (db.selectNumber("select count(*) from Tb_ProductInfoV2 where ProdID=?", {product.ProdID}) == 0)
            insertProduct(db, product);
        else
            updateProduct(db, product);
    });
}

int CKeltoDBWrapper::saveVirtualProduct(const SProductInfo& product)
{
    SProductInfo row = product;
    row.AppPath.clear();
    row.LocaleInfo.clear();
    return write("saveVirtualProduct failed", [&](CConnection& db) { insertProduct(db, row); });
}

int CKeltoDBWrapper::removeProduct(int productId)
{
    return write("removeProduct failed", [&](CConnection& db) {
        for (const char* table :
             {"Tb_ProductInfoV2", "Tb_OndriConfig", "Tb_ExtSetStatus", "Tb_BlackList", "Tb_ExtSetInfo"})
            db.execute(std::string("DELETE FROM ") + table + " WHERE ProdID=?", {productId});
    });
}

int CKeltoDBWrapper::getProductSpeciferAndId(std::map<int, std::string>& specifiers)
{
    return read("getProductSpeciferAndId failed", [&](CConnection& db) {
        std::map<int, std::string> rows;
        int productId = 0;
        std::string specifier;
        db.select("SELECT ProdID,RQXEntryName FROM Tb_ProductInfoV2 where SuiteID<=?", {kLatestSuite},
                  {productId, specifier}, [&] { rows[productId] = specifier; });
        specifiers = std::move(rows);
    });
}

int CKeltoDBWrapper::getProductRqxInfoList(std::vector<SHostProductEntry>& entries)
{
    return read("getProductRqxInfoList failed", [&](CConnection& db) {
        SProductInfo row;
        std::vector<SProductInfo> rows;
        db.appendRows("SELECT RQXEntryName,AppPath,LocaleInfo,ProdVersion FROM Tb_ProductInfoV2 "
                      "WHERE ProdID<>? and SuiteID<=?",
                      {kVirtualProductId, kLatestSuite},
                      {row.RQXEntryName, row.AppPath, row.LocaleInfo, row.ProdVersion}, row, rows);
        for (const SProductInfo& product : rows)
            entries.push_back(toHostEntry(product));
    });
}

int CKeltoDBWrapper::getProductDisplayNameList(std::vector<std::string>& displayNames)
{
    return read("getProductDisplayNameList failed", [&](CConnection& db) {
        db.appendColumn("SELECT DisplayName FROM Tb_ProductInfoV2 where SuiteID<=? ORDER BY DisplayName",
                        {kLatestSuite}, displayNames);
    });
}

int CKeltoDBWrapper::getProductSpecifierByDisplayName(const std::string& displayName, std::string& specifier)
{
    return read("getProductSpecifierByDisplayName failed", [&](CConnection& db) {
        db.selectRow("SELECT RQXEntryName FROM Tb_ProductInfoV2 WHERE DisplayName=? and SuiteID<=?",
                     {displayName, kLatestSuite}, {specifier});
    });
}

int CKeltoDBWrapper::getProductDisplayNameByName(const std::string& name, std::string& displayName)
{
    return read("getProductDisplayNameByName failed", [&](CConnection& db) {
        db.selectRow("SELECT DisplayName FROM Tb_ProductInfoV2 WHERE ProdName=? and SuiteID<=? ORDER BY ProdID LIMIT 1",
                     {name, kLatestSuite}, {displayName});
    });
}

int CKeltoDBWrapper::getProductIdBySpecifier(const std::string& specifier, int& productId)
{
    return read("getProductIdBySpecifier failed", [&](CConnection& db) {
        db.selectRow("SELECT ProdID FROM Tb_ProductInfoV2 WHERE RQXEntryName=? AND SuiteID<=?",
                     {specifier, kLatestSuite}, {productId});
    });
}

int CKeltoDBWrapper::getProductCount(int& count)
{
    return read("getProductCount failed", [&](CConnection& db) {
        count = db.selectNumber("SELECT count(*) FROM Tb_ProductInfoV2 WHERE SuiteID<=?", {kLatestSuite});
    });
}

int CKeltoDBWrapper::getProductIdByName(const std::string& name, int& productId)
{
    return find("getProductIdByName failed", [&](CConnection& db) {
        return db.selectCounted("SELECT COUNT(*), min(ProdID) FROM Tb_ProductInfoV2 WHERE ProdName=? and SuiteID<=?",
                                {name, kLatestSuite}, {productId});
    });
}

int CKeltoDBWrapper::getProductIdByDisplayName(const std::string& displayName, int& productId)
{
    return find("getProductIdByDisplayName failed", [&](CConnection& db) {
        return db.selectCounted("SELECT COUNT(*), ProdID FROM Tb_ProductInfoV2 WHERE DisplayName=? and SuiteID<=?",
                                {displayName, kLatestSuite}, {productId});
    });
}

int CKeltoDBWrapper::getProductInfoByProductId(int productId, SProductInfo& product)
{
    return find("getProductInfoByProductId failed", [&](CConnection& db) {
        return db.selectCounted(
            "SELECT COUNT(*), ProdID, ProdName, DisplayName, FamilyName, ProdVersion, RQXEntryName, "
            "AppPath, LocaleInfo FROM Tb_ProductInfoV2 WHERE ProdID=? and SuiteID<=?",
            {productId, kLatestSuite}, columnsOf<Outputs>(product));
    });
}

int CKeltoDBWrapper::getProductNameAndVersionById(int productId, std::string& name, std::string& version)
{
    return find("getProductNameAndVersionById failed", [&](CConnection& db) {
        return db.selectCounted(
            "SELECT COUNT(*),ProdName,ProdVersion FROM Tb_ProductInfoV2 WHERE ProdID=? AND SuiteID<=?",
            {productId, kLatestSuite}, {name, version});
    });
}

} // namespace CORVANE_KELTO
