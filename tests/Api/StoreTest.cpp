// Store records, failed installations and settings.
#include "Packages.h"
#include "support/Sql.h"

#include <kelto/failed_installations.hpp>

namespace kelto_test {
namespace {

using namespace testing;
using Store = LibraryTest;

Texts entitlement(const char* bazloId)
{
    KeltoEntitlementInfo record = {"?", "?", "?", "?", "?", "?"};
    EXPECT_EQ(KeltoGetEntitlementInfo(bazloId, &record), KELTO_OK);
    return {record.bazloId, record.bundleId, record.title, record.lastModifyDate, record.version, record.url};
}

std::vector<int> storeIds()
{
    std::vector<int> ids(KELTO_STORE_IDS_SIZE);
    EXPECT_EQ(KeltoGetBazloExtensionIds(ids.data()), KELTO_OK);
    ids.erase(std::find(ids.begin(), ids.end(), -1), ids.end());
    return ids;
}

void acquire(const KeltoEntitlementInfo& record)
{
    EXPECT_EQ(KeltoSaveEntitlementInfo(&record), KELTO_OK);
}

TEST_F(Store, ARecordBelongsToItsUserAndKeepsItsFirstBundle)
{
    acquire({"7", "first", "Old", "Monday", "1.0", "https://example.invalid/1"});
    acquire({"7", "second", "New", "Tuesday", "2.0", "https://example.invalid/2"});
    acquire({"12"});

    EXPECT_THAT(entitlement("7"), ElementsAre("7", "first", "New", "Tuesday", "2.0", "https://example.invalid/2"));
    EXPECT_THAT(storeIds(), UnorderedElementsAre(7, 12));

    restartAs("bob");
    EXPECT_THAT(entitlement("7"), ElementsAre("7", "", "", "", "", ""));
    EXPECT_THAT(storeIds(), IsEmpty());
}

TEST_F(Store, RemovingByRecordTakesTheExtensionAlong)
{
    const int byId = installed(tool("Ruler", "", "id=\"com.example.ruler\""));
    const int byName = installed(tool("Pen"));
    acquire({"1", "com.example.ruler"});
    acquire({"2", "Pen"});
    acquire({"3", "Not installed"});
    int handle = 0;

    EXPECT_EQ(KeltoGetExtensionHandleByBazloId(2, &handle), KELTO_OK);
    EXPECT_EQ(KeltoGetExtensionHandleByBazloId(3, &handle), KELTO_E_DB_NO_ROW);
    EXPECT_EQ(handle, byName);

    EXPECT_EQ(KeltoRemoveBazloExtension(3, nullptr), KELTO_OK);
    EXPECT_EQ(KeltoRemoveBazloExtension(1, &caller.stateCallbacks), KELTO_OK);
    EXPECT_EQ(returnData("extensionHandle0"), std::to_string(byId));
    EXPECT_THAT(caller.progress[KELTO_PHASE_UNINSTALL], Contains(100));
    EXPECT_THAT(readTree(machine.userData("Tools")), ElementsAre(Key("Pen.txt")));
    EXPECT_THAT(storeIds(), ElementsAre(2));
}

TEST_F(Store, TheRecordStaysWhenTheRemovalFails)
{
    const int handle = installed(tool("Pen", forHosts({"Brontel"}), "force-quit=\"true\""));
    acquire({"2", "Pen"});
    const auto process = machine.run(kBrontel);

    EXPECT_EQ(KeltoRemoveBazloExtension(2, nullptr), KELTO_E_HOST_RUNNING);

    EXPECT_EQ(enabledState(handle), 1);
    EXPECT_THAT(storeIds(), ElementsAre(2));
}

TEST_F(Store, FailedInstallationsAreSavedListedAndRemoved)
{
    const SFailedExtension key{"ann@store", "41"};
    for (const SFailedExtension& record :
         {key, {"ann@store", "41", 3, 200, 100, true, "quit"}, {"ann@store", "no number"}, {"bob@store", "5"}})
        ASSERT_EQ(KeltoSaveFailedExtensionIntoDB(&record), KELTO_OK);
    SFailedExtension found;
    int count = -1;
    std::vector<int> ids(3, -7);

    EXPECT_EQ(KeltoGetFailedExtensionFromDB(&key, &found), KELTO_OK);
    EXPECT_THAT(found, FieldsAre("ann@store", "41", 3, 200, 100, true, "quit"));
    EXPECT_EQ(KeltoGetCountFailedExtensionFromDB("ann@store", &count), KELTO_OK);
    EXPECT_EQ(KeltoGetCountFailedExtensionFromDB("nobody", &count), KELTO_E_FAILED);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(KeltoGetFailedExtensionListFromDB("ann@store", ids.data()), KELTO_OK);
    EXPECT_THAT(ids, ElementsAre(41, 0, -7));

    EXPECT_EQ(KeltoRemoveFailedExtensionFromDB(&key), KELTO_OK);
    EXPECT_EQ(KeltoRemoveFailedExtensionFromDB(&key), KELTO_OK);
    EXPECT_EQ(KeltoGetFailedExtensionFromDB(&key, &found), KELTO_E_FAILED);
    EXPECT_THAT(logText(), AllOf(HasSubstr("CExtensionManager::getFailedExtension failed, status = -506!"),
                                 HasSubstr("KeltoGetFailedExtensionFromDB failed, status = -1!")));
}

TEST_F(Store, TheListFillsNoMoreThanTheLastCountMadeRoomFor)
{
    const SFailedExtension first{"ann@store", "1"};
    ASSERT_EQ(KeltoSaveFailedExtensionIntoDB(&first), KELTO_OK);
    std::vector<int> ids(3, -7);
    EXPECT_EQ(KeltoGetFailedExtensionListFromDB("ann@store", ids.data()), KELTO_OK);
    EXPECT_THAT(ids, ElementsAre(-7, -7, -7)) << "no count was asked for";

    int count = 0;
    ASSERT_EQ(KeltoGetCountFailedExtensionFromDB("ann@store", &count), KELTO_OK);
    ASSERT_EQ(count, 1);
    // Another program saves one in between.
    runSql(machine.libraryData("Configuration/DB/Kelto.db"),
           "INSERT INTO Tb_FailedExtensions (CorvaneId, ExtensionId, RetryTimeLast, InstallationFailure) "
           "VALUES ('ann@store', '2', 0, 0)");
    EXPECT_EQ(KeltoGetFailedExtensionListFromDB("ann@store", ids.data()), KELTO_OK);
    EXPECT_THAT(ids, ElementsAre(1, -7, -7));

    ASSERT_EQ(KeltoGetCountFailedExtensionFromDB("ann@store", &count), KELTO_OK);
    EXPECT_EQ(KeltoGetFailedExtensionListFromDB("ann@store", ids.data()), KELTO_OK);
    EXPECT_THAT(ids, ElementsAre(1, 2, -7));

    // A count that fails leaves the caller's number as it was, and so makes no room.
    runSql(machine.libraryData("Configuration/DB/Kelto.db"), "DELETE FROM Tb_FailedExtensions");
    EXPECT_EQ(KeltoGetCountFailedExtensionFromDB("ann@store", &count), KELTO_E_FAILED);
    ASSERT_EQ(KeltoSaveFailedExtensionIntoDB(&first), KELTO_OK);
    ids.assign(3, -7);
    EXPECT_EQ(KeltoGetFailedExtensionListFromDB("ann@store", ids.data()), KELTO_OK);
    EXPECT_THAT(ids, ElementsAre(-7, -7, -7));
}

TEST_F(Store, ASettingIsSharedAndReadWholeOrNotAtAll)
{
    char value[] = "?????";
    EXPECT_EQ(KeltoUpdateConfigValueByKey("it's", "first"), KELTO_OK);
    EXPECT_EQ(KeltoUpdateConfigValueByKey("it's", "';--"), KELTO_OK);
    restartAs("bob");

    EXPECT_EQ(KeltoGetConfigValueByKey("it's", 4, value), KELTO_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(KeltoGetConfigValueByKey("never set", 0, value), KELTO_E_BUFFER_TOO_SMALL);
    EXPECT_STREQ(value, "?????");
    EXPECT_EQ(KeltoGetConfigValueByKey("it's", 5, value), KELTO_OK);
    EXPECT_STREQ(value, "';--");
    EXPECT_EQ(KeltoGetConfigValueByKey("never set", 5, value), KELTO_OK);
    EXPECT_STREQ(value, "");
}

} // namespace
} // namespace kelto_test
