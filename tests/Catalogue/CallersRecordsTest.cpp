// What the catalogue keeps on behalf of the caller: failed installations, store records and settings.
#include "CatalogueTest.h"

#include <kelto/failed_installations.hpp>

#include <cstring>

namespace kelto_test {
namespace {

using CallersRecordsTest = CatalogueTest;
using testing::FieldsAre;
using testing::StrEq;

TEST_F(CallersRecordsTest, AFailedInstallationIsKeptUnderItsAccountAndIdentifier)
{
    db.saveFailedExtension({"ann", "42", 1, 2, 3, false, "old"});
    EXPECT_EQ(db.saveFailedExtension({"ann", "42", 7, 20, 10, true, kAwkwardText}), kOk);
    for (const char* id : {"x7", " -5z", "99999999999"})
        db.saveFailedExtension({"ann", id});
    db.saveFailedExtension({"Ann", "42"});
    EXPECT_THAT(sql("SELECT RetryTimeLast FROM Tb_FailedExtensions WHERE Reason=7"), ElementsAre("20"));

    SFailedExtension record{"ann", "42"};
    EXPECT_EQ(db.getFailedExtensions(record, record), kOk);
    EXPECT_THAT(record, FieldsAre("ann", "42", 7, 20, 10, true, kAwkwardText));
    int count = 0;
    ASSERT_EQ(db.getCountFailedExtensions(count, "ann"), kOk);
    EXPECT_EQ(count, 4);
    std::vector<int> ids;
    db.getFailedExtensionList(ids, "ann");
    EXPECT_THAT(ids, UnorderedElementsAre(42, 0, -5, INT32_MAX));

    EXPECT_EQ(db.removeFailedExtension({"Ann", "42"}), kOk);
    EXPECT_GIVES(db.getCountFailedExtensions(count, "Ann"), kDbNoRow, count, 4);
    EXPECT_EQ(db.getFailedExtensions({"Ann", "42"}, record), kDbNoRow);
    EXPECT_THAT(record, FieldsAre("", "", 0, 0, 0, false, ""));
}

TEST_F(CallersRecordsTest, AStoreRecordBelongsToItsUserAndKeepsItsFirstBundle)
{
    db.MPSaveEntitlementInfo({"123", "first", "old", "", "", ""});
    EXPECT_EQ(db.MPSaveEntitlementInfo({"123", "second", "title", "date", "1.0", "url"}), kOk);
    db.MPSaveEntitlementInfo({"0123", "padded"});
    KeltoEntitlementInfo info{};
    EXPECT_EQ(db.MPGetEntitlementInfo("123", info), kOk);
    EXPECT_THAT(info,
                FieldsAre(StrEq("123"), StrEq("first"), StrEq("title"), StrEq("date"), StrEq("1.0"), StrEq("url")));

    context().userId = kBob;
    EXPECT_EQ(db.MPGetEntitlementInfo("123", info), kOk);
    EXPECT_THAT(info, FieldsAre(StrEq("123"), StrEq(""), StrEq(""), StrEq(""), StrEq(""), StrEq("")));
    db.MPSaveEntitlementInfo({"123", "bob's"});
    context().userId = kAnn;
    EXPECT_EQ(db.MPRemoveBazloExtension(123), kOk);
    EXPECT_THAT(sql("SELECT BundleId FROM Tb_SyncInfo"), UnorderedElementsAre("padded", "bob's"));
}

TEST_F(CallersRecordsTest, NoFieldOrArrayIsReadOrWrittenBeyondItsEnd)
{
    KeltoEntitlementInfo info{"1", "", "", "", "", "url"};
    std::memset(info.version, 'v', sizeof info.version);
    db.MPSaveEntitlementInfo(info);
    EXPECT_THAT(sql("SELECT Version FROM Tb_SyncInfo"), ElementsAre(std::string(32, 'v')));
    db.MPGetEntitlementInfo("1", info);
    EXPECT_EQ(info.version, std::string(31, 'v'));

    SProductInfo product = addProduct(3);
    product.ProdName = std::string(100, 'n');
    db.saveProduct(product);
    addProduct(4, 9);
    std::vector<KeltoStoreProductInfo> products;
    db.MPGetAllProdInfo(products);
    EXPECT_THAT(products, ElementsAre(FieldsAre(StrEq(std::string(63, 'n')), StrEq("family"), StrEq("3.0"))));

    std::vector<int> ids(1024);
    db.MPGetBazloExtensionIds(ids.data());
    EXPECT_THAT(std::tie(ids[0], ids[1]), FieldsAre(1, -1));
    sql("WITH RECURSIVE n(i) AS (SELECT 2 UNION SELECT i+1 FROM n WHERE i<1500) "
        "INSERT INTO Tb_SyncInfo(BazloId,UserID) SELECT i,1 FROM n");
    db.MPGetBazloExtensionIds(ids.data());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), -1), ids.end() - 1);
}

TEST_F(CallersRecordsTest, AStoreItemLeadsToTheExtensionOfItsBundle)
{
    const int everybodys = addExtension("by name", {kAllUsers});
    const int own = addExtension("by name");
    int withId = 0;
    db.saveExtBasicInfo({.ExtName = "never by name", .ExtIDInFile = "by id"}, withId);
    db.saveExtStatus(withId, kAnn);
    sql("INSERT INTO Tb_SyncInfo(BazloId,BundleId,UserID) "
        "VALUES(1,'by name',1),(2,'by id',1),(3,'never by name',1),(4,'by name',2),(5,'by id',2)");

    for (const auto& [item, expected] : {std::pair{1, own}, {2, withId}, {3, 0}, {4, everybodys}, {5, 0}}) {
        int extId = -1;
        EXPECT_EQ(db.MPGetExtensionHandleByBazloId(item, extId), expected != 0 ? kOk : kDbNoRow) << item;
        EXPECT_EQ(extId, expected) << item;
    }
}

TEST_F(CallersRecordsTest, TheLibrarysSettingsAndTheCallersShareOneTable)
{
    db.updateKeltoVersion();
    db.saveLumoLastModifiedTime("earlier");
    db.updateConfigValueByKey("pdbTimeV2", "later");
    db.setOndriConfigVersion("4");
    db.updateConfigValueByKey(kAwkwardText, kAwkwardText);
    ASSERT_EQ(restart(), kOk);

    std::string value;
    EXPECT_GIVES(db.getKeltoVersionFromDB(value), kOk, value, "7.3.3");
    EXPECT_GIVES(db.getLumoLastModifiedTime(value), kOk, value, "later");
    EXPECT_GIVES(db.getOndriConfigVersion(value), kOk, value, "4");
    EXPECT_GIVES(db.getConfigValueByKey("PDBTIMEV2", value), kOk, value, "4");
    EXPECT_GIVES(db.getConfigValueByKey(kAwkwardText, value), kOk, value, kAwkwardText);
    EXPECT_THAT(
        sql("SELECT ParamName FROM Tb_ConfigParam"),
        UnorderedElementsAre("DBVersion", "KeltoCoreLibVersion", "pdbTimeV2", "ondriconfigversion", kAwkwardText));
}

} // namespace
} // namespace kelto_test
