/*
 * Checks how the catalogue stores extensions and what it answers about them by id, name, product
 * and user. The tests write through db, then read back through db or through sql(), which gives a
 * row as its columns joined by bars. Ids count up from 1 in order of insertion, so expected rows
 * can name them outright. Answers are those for Ann, user 1, until a call or context().userId
 * names Bob, user 2; user -1 stands for all users. Outputs often start with a wrong value, so that
 * one left unwritten shows.
 */
#include "CatalogueTest.h"

namespace kelto_test {
namespace {

using ExtensionsTest = CatalogueTest;
using testing::FieldsAre;

TEST_F(ExtensionsTest, EveryFieldGoesToItsOwnColumnAndComesBack)
{
    // The record and the table order their fields differently: the icon comes before the time here
    // but after it in the row below. The record also holds one zero more than the row.
    const SExtBasicInfo info{0,        "path", "name",      "id",     "1.2",    "author", kDestMixed, 1,
                             0,        0,      2,           1,        0,        3,        1,          "icon",
                             "time",   "text", "href",      "source", "url",    "method", "eula",     "ui",
                             "config", "help", "publisher", "store",  "account"};
    const std::string row = "|path|name|id|1.2|author|4|1|0|2|1|0|3|1|time|icon|text|href|source|url|method|eula|ui|"
                            "config|help|publisher|store|account";
    // The second argument picks the row: -1 adds one and receives its id, here 1.
    int inserted = -1;
    ASSERT_EQ(db.saveExtBasicInfo(info, inserted), kOk);
    SExtBasicInfo back;
    std::vector<int> products;
    ASSERT_EQ(db.getExtBasicInfoById(inserted, back, products), kOk);
    // Row 2 exists with other contents, so this save has to overwrite its columns and leave row 1
    // alone.
    int updated = addExtension("overwritten");
    ASSERT_EQ(db.saveExtBasicInfo(back, updated), kOk);
    // An id without a row is no error, but nothing is added: the table below still ends at row 2.
    int unknown = 99;
    EXPECT_EQ(db.saveExtBasicInfo(info, unknown), kOk);
    // An id of 0 would add a row as well, but a revoked signature is refused.
    int refused = 0;
    EXPECT_EQ(db.saveExtBasicInfo({.SignatureType = KELTO_SIGNATURE_REVOKED}, refused), kDbError);
    EXPECT_THAT(sql("SELECT * FROM Tb_ExtBasicInfo"), ElementsAre("1" + row, "2" + row));

    int signatureType = 0;
    std::string publisher;
    std::string eula;
    std::vector<int> ids;
    db.getSignatureInfo(updated, signatureType, publisher);
    db.getEULAbyExtensionHandle(updated, eula);
    db.getAllextensionIds(ids);
    EXPECT_THAT(std::tie(signatureType, publisher, eula), FieldsAre(2, "publisher", "eula"));
    EXPECT_THAT(ids, ElementsAre(inserted, updated));
}

TEST_F(ExtensionsTest, TheUsersOwnRowWinsThenThatOfAllUsersThenTheLowestIdentifier)
{
    // Each tuple in statusRows is extension, user, enabled; the other members are the answer
    // expected for Ann.
    struct Case {
        const char* statusRows;
        int extId;
        int userId;
        bool enabled;
    };
    // Two extensions with the same name and no status rows, so the rows of each case alone decide
    // which one is found.
    for (int i = 0; i < 2; ++i)
        db.saveProductForExtension(addExtension(kAwkwardText, {}), {3});

    // In the first case Ann's own 0 beats the 1 of all users and of Bob. In the second her row for
    // extension 2 beats the all-users row of extension 1, despite the higher id. In the third
    // Bob's rows count for nothing, which leaves the all-users row of 2. In the fourth Ann has a
    // row for both, so the lower id 1 wins although its row was inserted last.
    for (const Case& expected :
         {Case{"(1,-1,1),(1,1,0),(1,2,1)", 1, kAnn, false}, Case{"(1,-1,0),(2,1,1)", 2, kAnn, true},
          Case{"(1,2,0),(2,2,0),(2,-1,1)", 2, kAllUsers, true}, Case{"(2,1,0),(1,1,1)", 1, kAnn, true}}) {
        SCOPED_TRACE(expected.statusRows);
        sql("DELETE FROM Tb_ExtStatus");
        sql(std::string("INSERT INTO Tb_ExtStatus VALUES") + expected.statusRows);

        int extId = 0;
        bool found = false;
        bool enabled = !expected.enabled;
        std::string version;
        const auto state = FieldsAre(expected.extId, true, expected.enabled, "1.0");
        // With false before it, kBob is ignored and the current user counts: in the first case
        // Bob's row would give enabled.
        EXPECT_EQ(db.getExtensionStateByName(kAwkwardText, extId, found, enabled, version, false, kBob), kOk);
        EXPECT_THAT(std::tie(extId, found, enabled, version), state);
        EXPECT_EQ(db.getExtensionStateByNameForProduct(3, kAwkwardText, extId, found, enabled, version), kOk);
        EXPECT_THAT(std::tie(extId, found, enabled, version), state);
        EXPECT_GIVES(db.getExtensionHandle(kAwkwardText, extId), kOk, extId, expected.extId);
        EXPECT_GIVES(db.getExtensionStateById(extId, enabled), kOk, enabled, expected.enabled);

        std::vector<SExtBasicInfo> infos;
        std::vector<int> products;
        EXPECT_EQ(db.getExtBasicInfobyProduct(3, infos), kOk);
        SExtBasicInfo byId;
        EXPECT_EQ(db.getExtBasicInfoById(extId, byId, products), kOk);
        // The list for product 3 runs in id order and includes an extension that only Bob has, so
        // extension 2 is at index 1 in the third case too.
        for (const SExtBasicInfo& info : {infos.at(extId - 1), byId})
            EXPECT_THAT(std::tie(info.ExtName, info.UserID, info.Enabled),
                        FieldsAre(kAwkwardText, expected.userId, expected.enabled));
        EXPECT_THAT(products, ElementsAre(3));
    }
}

TEST_F(ExtensionsTest, AnotherUsersExtensionIsNotFoundAndNotEnabled)
{
    const int bobs = addExtension("x", {3, kBob});
    db.saveProductForExtension(bobs, {3});

    int extId = 7;
    bool found = true;
    bool enabled = true;
    std::string version;
    // Not finding the name still returns kOk; only found tells, and extId keeps its 7. The two
    // calls after the check return kDbNoRow instead and reset their output.
    EXPECT_EQ(db.getExtensionStateByName("x", extId, found, enabled, version, false, kBob), kOk);
    EXPECT_THAT(std::tie(extId, found), FieldsAre(7, false));
    EXPECT_GIVES(db.getExtensionHandle("x", extId), kDbNoRow, extId, 0);
    EXPECT_GIVES(db.getExtensionStateById(bobs, enabled), kDbNoRow, enabled, false);
    SExtBasicInfo info{.Enabled = 1};
    std::vector<int> products;
    db.getExtBasicInfoById(bobs, info, products);
    EXPECT_THAT(std::tie(info.ExtName, info.Enabled), FieldsAre("x", 0));
    std::vector<SExtBasicInfo> infos;
    db.getExtBasicInfobyProduct(3, infos);
    // The list names Bob as the owner but gives 0 for enabled, since his row does not count for
    // Ann.
    EXPECT_THAT(std::tie(infos.at(0).ExtID, infos[0].UserID, infos[0].Enabled), FieldsAre(bobs, kBob, 0));

    db.getExtensionStateByName("x", extId, found, enabled, version, true, kBob);
    EXPECT_THAT(std::tie(extId, found, enabled), FieldsAre(bobs, true, true));
    EXPECT_GIVES(db.getExtensionHandleForUser(kBob, "x", extId), kOk, extId, bobs);
    // Bob can see the extension, so only the wrong product, 4 instead of 3, can make this lookup
    // miss.
    context().userId = kBob;
    db.getExtensionStateByNameForProduct(4, "x", extId, found, enabled, version);
    EXPECT_FALSE(found);
}

TEST_F(ExtensionsTest, StatusRowsChangeOnlyForTheUserConcerned)
{
    // Five ids give three status rows: the repeated kAnn and user 3 add none.
    const int extId = addExtension("x", {kAnn, kBob, kAnn, kAllUsers, 3});
    // Ann's change reaches her own row and that of all users, while Bob's stays at 1.
    EXPECT_EQ(db.setExtensionStateById(extId, false), kOk);
    EXPECT_THAT(sql("SELECT UserID,Enabled FROM Tb_ExtStatus"), UnorderedElementsAre("1|0", "2|1", "-1|0"));

    EXPECT_EQ(db.removeExtensionBasicInfo(extId, kBob), kOk);
    EXPECT_THAT(sql("SELECT UserID FROM Tb_ExtStatus"), UnorderedElementsAre("1", "-1"));
    // Tested as a truth value: false while Ann still has a row, true once hers is removed too.
    EXPECT_FALSE(db.getUserCountByExtId(extId));
    db.removeExtensionBasicInfo(extId, kAnn);
    EXPECT_TRUE(db.getUserCountByExtId(extId));
}

TEST_F(ExtensionsTest, ANewUserGetsThePlugInsOfAllUsers)
{
    // Extensions 1 and 3 are plug-ins for all users and 2 is not, so a new user gets rows for 1
    // and 3 only.
    for (const int kind : {KELTO_KIND_PLUGIN_ALL_USERS, KELTO_KIND_ORDINARY, KELTO_KIND_PLUGIN_ALL_USERS}) {
        int extId = 0;
        db.saveExtBasicInfo({.SpecialType = kind}, extId);
    }
    int userId = 0;
    EXPECT_GIVES(db.addUser("ann", userId), kOk, userId, 1);
    // User names are unique, and the refused second attempt adds no status rows either. Case
    // matters: "Ann" below is a different user.
    EXPECT_EQ(db.addUser("ann", userId), kDbError);
    EXPECT_THAT(sql("SELECT * FROM Tb_ExtStatus"), UnorderedElementsAre("1|1|1", "3|1|1"));

    EXPECT_GIVES(db.getUserId("Ann", userId), kDbNoRow, userId, -1);
    EXPECT_GIVES(db.addUser("Ann", userId), kOk, userId, 2);
    EXPECT_GIVES(db.getUserId("ann", userId), kOk, userId, 1);
    std::vector<int> users;
    db.getUserIdList(users);
    EXPECT_THAT(users, UnorderedElementsAre(1, 2));
}

TEST_F(ExtensionsTest, TextsAreReplacedAsAWholeOrNotAtAll)
{
    // No extension 1 exists here, yet the save works: the table's reference to the extension is
    // not enforced.
    db.saveExtL10nInfo(1, {{"de_DE", {"de_DE", "old"}}});
    // The locale comes from the record, not from the map's key. This save also drops the de_DE
    // text, as it replaces the whole set.
    EXPECT_EQ(db.saveExtL10nInfo(1, {{"key", {"fr_FR", kAwkwardText, "a", "d", "h", "s", "e", "u"}}}), kOk);
    // Two records with one locale collide in the primary key. The fr_FR text read below shows that
    // the old set survives the failure.
    EXPECT_EQ(db.saveExtL10nInfo(1, {{"a", {"twice"}}, {"b", {"twice"}}}), kDbError);

    std::string name;
    // The lookup leaves the first field alone on a hit and on a miss, but a miss empties the
    // others.
    SExtL10nInfo info{"untouched"};
    EXPECT_GIVES(db.getDisplayNameOfExtension(1, "fr_FR", name), kOk, name, kAwkwardText);
    EXPECT_GIVES(db.getDisplayNameOfExtension(1, "de_DE", name), kDbNoRow, name, "");
    EXPECT_EQ(db.getExtL10nInfoByLocale(1, "fr_FR", info), kOk);
    EXPECT_THAT(info, FieldsAre("untouched", kAwkwardText, "a", "d", "h", "s", "e", "u"));
    EXPECT_EQ(db.getExtL10nInfoByLocale(1, "FR_fr", info), kDbNoRow);
    EXPECT_THAT(info, FieldsAre("untouched", "", "", "", "", "", "", ""));
}

TEST_F(ExtensionsTest, FileEntriesAndTokensAreStoredAsDeclared)
{
    // The products end up in one column, sorted and without the empty name: "a,b".
    const SExtFileInfo full{"src", "$dest",       {"b", "", "a"}, kPlatformWin, true, false, "ext",
                            true,  kFileTypeHtml, false,          "de_DE",      "1",  "2"};
    const SExtFileInfo bare{.FileSrc = "bare", .FileType = kFileTypeOrdinary};
    db.saveExtFileInfo(1, {{.Files = {bare}}});
    EXPECT_EQ(db.saveExtFileInfo(1, {{.Files = {full}}, {}, {.Files = {bare}}}), kOk);
    // One entry without a file type refuses the whole save, so the two rows of the save before
    // remain.
    EXPECT_EQ(db.saveExtFileInfo(1, {{.Files = {bare, {.FileType = kFileTypeNotSet}}}}), kDbError);
    EXPECT_THAT(sql("SELECT * FROM Tb_ExtFileInfo"),
                ElementsAre("1|src|$dest|2|1|0|ext|1|1|1|2|de_DE|a,b|0", "1|bare||0|0|0||0|0|||||0"));

    db.saveCustomTokenInfo(1, {{"a", "$b"}});
    db.saveCustomTokenInfo(2, {{"c", "$d"}});
    // An empty list clears the tokens of extension 1 and leaves those of 2.
    EXPECT_EQ(db.saveCustomTokenInfo(1, {}), kOk);
    EXPECT_THAT(sql("SELECT * FROM Tb_CustomTokenInfo"), ElementsAre("2|c|$d"));
}

TEST_F(ExtensionsTest, DependenciesAreReadInBothDirections)
{
    db.saveExtDependencyInfo(5, "base");
    db.saveExtDependency(5, 2);
    db.saveExtDependency(7, 2);
    EXPECT_EQ(db.saveExtDependency(5, 2), kDbError);
    // Deletes what extension 2 itself requires, which is nothing; the links of 5 and 7 to it stay.
    db.deleteExtDependency(2);

    // Both getters append, so 99 stays in front, followed by the dependents 5 and 7 and the
    // required 2.
    std::vector<int> ids = {99};
    db.getDependentExtensions(2, ids);
    db.getRequiredExtensions(5, ids);
    EXPECT_THAT(ids, ElementsAre(99, 5, 7, 2));
    int count = 0;
    EXPECT_GIVES(db.getDependentExtensionsCount(2, count), kOk, count, 2);
    db.deleteExtDependency(5);
    EXPECT_GIVES(db.getRequiredExtensionsCount(5, count), kOk, count, 0);
    // Dependencies by name are kept apart from those by id, so "base" outlives the deletion.
    EXPECT_GIVES(db.getExtDependencyCount(5, count), kOk, count, 1);
    std::vector<std::string> names;
    db.getDependencyInfo(5, names);
    EXPECT_THAT(names, ElementsAre("base"));
}

TEST_F(ExtensionsTest, ARemovalTakesTheExtensionsOwnRowsAndNoOthers)
{
    for (const char* name : {"removed", "kept"}) {
        const int extId = addExtension(name);
        db.saveProductForExtension(extId, {});
        db.saveExtL10nInfo(extId, {{"en_US", {}}});
        db.saveExtProductInfo(extId, {{"host"}});
        db.saveExtFileInfo(extId, {{.Files = {{.FileType = kFileTypeOrdinary}}}});
        db.saveCustomTokenInfo(extId, {{"a", "b"}});
        db.saveExtDependencyInfo(extId, "other");
        // The two require each other: 1 needs 2 and 2 needs 1. The link of the kept extension must
        // survive although it points at the removed one.
        db.saveExtDependency(extId, 3 - extId);
        db.saveInstalledFiles(extId, {{.FilePath = name}});
    }
    EXPECT_EQ(db.removeExtension(1), kOk);

    // Finds the tables by their ExtID column, so a new table of that kind changes the count and
    // has to be filled in the loop above.
    const auto tables = sql("SELECT t.name FROM sqlite_master t, pragma_table_info(t.name) c WHERE c.name='ExtID'");
    EXPECT_EQ(tables.size(), 10u);
    for (const std::string& table : tables)
        EXPECT_THAT(sql("SELECT ExtID FROM " + table), ElementsAre("2")) << table;
    // Only the links to files go with an extension; the path rows stay.
    EXPECT_THAT(sql("SELECT FilePath FROM Tb_FilePath"), UnorderedElementsAre("removed", "kept"));
}

} // namespace
} // namespace kelto_test
