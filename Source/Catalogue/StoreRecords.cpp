// Tb_SyncInfo: what each user acquired in the maker's store.
#include "Catalogue/Connection.h"
#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Context.h"
#include "Util/TextBuffer.h"

#include <kelto/records.h>

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

/// The caller's array has one entry more, for the end mark.
constexpr size_t kMaxListedItems = 1023;

/// A field that the caller filled to the brim has no terminator.
template <size_t Width>
std::string textOf(const char (&field)[Width])
{
    return {field, std::find(field, field + Width, '\0')};
}

} // namespace

int CKeltoDBWrapper::MPSaveEntitlementInfo(const KeltoEntitlementInfo& info)
{
    return write("MPSaveEntitlementInfo failed", [&](CConnection& db) {
        const std::string bazloId = textOf(info.bazloId);
        const int userId = context().userId;
        const bool isNew =
            db.selectNumber("SELECT COUNT(*) FROM Tb_SyncInfo WHERE BazloId=? and UserID=?", {bazloId, userId}) == 0;
        db.execute(isNew ? "INSERT INTO Tb_SyncInfo VALUES(?,?,?,?,?,?,?)"
                         : "UPDATE Tb_SyncInfo SET Title=?3,LastModifyDate=?4,Version=?5,URL=?7 "
                           "where UserID=?6 and BazloId=?1",
                   {bazloId, textOf(info.bundleId), textOf(info.title), textOf(info.lastModifyDate),
                    textOf(info.version), userId, textOf(info.url)});
    });
}

int CKeltoDBWrapper::MPGetAllProdInfo(std::vector<KeltoStoreProductInfo>& products)
{
    return read("MPGetAllProdInfo failed", [&](CConnection& db) {
        SProductInfo row;
        std::vector<SProductInfo> rows;
        db.appendRows("SELECT ProdName,FamilyName,ProdVersion FROM Tb_ProductInfoV2 WHERE SuiteID<=?", {kLatestSuite},
                      {row.ProdName, row.FamilyName, row.ProdVersion}, row, rows);
        for (const SProductInfo& product : rows) {
            KeltoStoreProductInfo& record = products.emplace_back();
            copyStringToBuffer(record.productName, product.ProdName);
            copyStringToBuffer(record.familyName, product.FamilyName);
            copyStringToBuffer(record.productVersion, product.ProdVersion);
        }
    });
}

int CKeltoDBWrapper::MPGetEntitlementInfo(const std::string& bazloId, KeltoEntitlementInfo& info)
{
    return read("MPGetEntitlementInfo failed", [&](CConnection& db) {
        std::string bundleId, title, lastModifyDate, version, url;
        db.selectRow("SELECT BundleId,Title,LastModifyDate,Version,URL FROM Tb_SyncInfo WHERE BazloId=? and UserID=?",
                     {bazloId, context().userId}, {bundleId, title, lastModifyDate, version, url});
        copyStringToBuffer(info.bazloId, bazloId);
        copyStringToBuffer(info.bundleId, bundleId);
        copyStringToBuffer(info.title, title);
        copyStringToBuffer(info.lastModifyDate, lastModifyDate);
        copyStringToBuffer(info.version, version);
        copyStringToBuffer(info.url, url);
    });
}

int CKeltoDBWrapper::MPRemoveBazloExtension(int bazloId)
{
    return write("MPRemoveBazloExtension failed", [&](CConnection& db) {
        db.execute("DELETE FROM Tb_SyncInfo WHERE BazloId=? and UserID=?", {std::to_string(bazloId), context().userId});
    });
}

int CKeltoDBWrapper::MPGetBazloExtensionIds(int* bazloIds)
{
    return read("MPGetBazloExtensionIds failed", [&](CConnection& db) {
        std::vector<int> ids;
        db.appendColumn("SELECT BazloId FROM Tb_SyncInfo WHERE UserID=?", {context().userId}, ids);
        ids.resize(std::min(ids.size(), kMaxListedItems));
        ids.push_back(-1);
        std::copy(ids.begin(), ids.end(), bazloIds);
    });
}

int CKeltoDBWrapper::MPGetExtensionHandleByBazloId(int bazloId, int& extId)
{
    return find("MPGetExtensionHandleByBazloId failed", [&](CConnection& db) {
        extId = db.selectNumber(
            "SELECT Tb_ExtStatus.ExtID FROM Tb_ExtStatus,Tb_ExtBasicInfo,Tb_SyncInfo "
            "where ((Tb_ExtStatus.UserID=Tb_SyncInfo.UserID and Tb_SyncInfo.UserID=?) or Tb_ExtStatus.UserID=-1) "
            "and Tb_ExtStatus.ExtID=Tb_ExtBasicInfo.ExtID "
            "and (ExtIDInFile<>'' and ExtIDInFile=BundleId or ExtIDInFile='' and ExtName=BundleId) and BazloId=? "
            "ORDER BY Tb_ExtStatus.UserID=-1, Tb_ExtStatus.ExtID LIMIT 1",
            {context().userId, std::to_string(bazloId)});
        return extId != 0;
    });
}

} // namespace CORVANE_KELTO
