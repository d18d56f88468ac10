/*
 * Checks the products that extensions are installed into: saving and looking them up, their tokens
 * and block lists, and their links to extensions. Products come from addProduct(), whose optional
 * second argument is the release, stored as SuiteID; 9 serves as an unknown one, which hides the
 * product from lookups. Names follow the id, as in name3, "Host 3" and host-3. Many getters report
 * a miss in their own way, so the tests check the return code together with what is left in the
 * output.
 */
#include "CatalogueTest.h"

namespace kelto_test {
namespace {

using ProductsTest = CatalogueTest;
using testing::FieldsAre;
using testing::Pair;

TEST_F(ProductsTest, AProductIsSavedUpdatedAndLoaded)
{
    SProductInfo product = addProduct(3, 5);
    product.DisplayName = kAwkwardText;
    // The update does not touch this column: the row below still ends in the 5 given at insertion.
    product.SuiteID = 6;
    product.setLocales({"en_US", "ja_JP"});
    ASSERT_EQ(db.saveProduct(product), kOk);
    EXPECT_THAT(sql("SELECT * FROM Tb_ProductInfoV2"),
                ElementsAre(std::string("3|name3|") + kAwkwardText + "|family|3.0|host-3|D:\\host3|en_US,ja_JP|5"));

    // This lookup goes by RQXEntryName and leaves the locales empty, while the one by id fills
    // them in. Neither returns the suite, so both give 0.
    SProductInfo loaded{.RQXEntryName = "host-3"};
    EXPECT_EQ(db.loadProduct(loaded), kOk);
    EXPECT_THAT(loaded, FieldsAre(3, "name3", kAwkwardText, "family", "3.0", "host-3", "D:\\host3", "", 0));
    SProductInfo byId;
    EXPECT_EQ(db.getProductInfoByProductId(3, byId), kOk);
    EXPECT_THAT(byId, FieldsAre(3, "name3", kAwkwardText, "family", "3.0", "host-3", "D:\\host3", "en_US,ja_JP", 0));

    loaded.RQXEntryName = "other";
    EXPECT_EQ(db.loadProduct(loaded), kDbNoRow);
    // On a miss loadProduct keeps the old contents, whereas the lookup by id empties the record.
    EXPECT_EQ(loaded.ProdName, "name3");
    EXPECT_EQ(db.getProductInfoByProductId(4, byId), kDbNoRow);
    EXPECT_EQ(byId.ProdName, "");
    EXPECT_EQ(db.saveProduct({.ProdID = -1}), kProductNotFound);
}

TEST_F(ProductsTest, LookupsSeeOnlyKnownReleasesAndPreferTheLowestIdentifier)
{
    addProduct(2, 9);
    // Inserted before product 4, so that the preference for the lower id cannot be mistaken for
    // order of insertion.
    SProductInfo twin = addProduct(5);
    addProduct(4);
    // Two products may share a name, but display names are unique, so the twin needs its own.
    twin.ProdName = "name4";
    twin.DisplayName = "A twin";
    db.saveProduct(twin);

    int number = 0;
    std::string text;
    std::string version;
    // Counts products 4 and 5; product 2 belongs to the unknown release.
    EXPECT_GIVES(db.getProductCount(number), kOk, number, 2);
    EXPECT_GIVES(db.getProductIdByName("name4", number), kOk, number, 4);
    EXPECT_GIVES(db.getProductIdByName("name2", number), kDbNoRow, number, 0);
    EXPECT_GIVES(db.getProductIdByDisplayName("A twin", number), kOk, number, 5);
    EXPECT_GIVES(db.getProductIdByDisplayName("Host 2", number), kDbNoRow, number, 0);
    EXPECT_GIVES(db.getProductIdBySpecifier("host-4", number), kOk, number, 4);
    // Product 2 is hidden, yet the call returns kOk, and the 4 is what the line before left in
    // number. The lookup of "Host 2" below likewise ends with the host-5 of its predecessor. For
    // these two calls kOk does not prove a match.
    EXPECT_GIVES(db.getProductIdBySpecifier("host-2", number), kOk, number, 4);
    EXPECT_GIVES(db.getProductDisplayNameByName("name4", text), kOk, text, "Host 4");
    EXPECT_GIVES(db.getProductSpecifierByDisplayName("A twin", text), kOk, text, "host-5");
    EXPECT_GIVES(db.getProductSpecifierByDisplayName("Host 2", text), kOk, text, "host-5");
    EXPECT_EQ(db.getProductNameAndVersionById(5, text, version), kOk);
    EXPECT_EQ(text + version, "name45.0");
    EXPECT_EQ(db.getProductNameAndVersionById(2, text, version), kDbNoRow);

    std::vector<std::string> names;
    db.getProductDisplayNameList(names);
    // Sorted by display name and not by id, which would put "Host 4" first.
    EXPECT_THAT(names, ElementsAre("A twin", "Host 4"));
    // The stale entry must go: the map is replaced.
    std::map<int, std::string> specifiers = {{9, "stale"}};
    db.getProductSpeciferAndId(specifiers);
    EXPECT_THAT(specifiers, ElementsAre(Pair(4, "host-4"), Pair(5, "host-5")));
}

TEST_F(ProductsTest, TheHostsComeBackAsTheEnumeratorWouldReportThem)
{
    const SProductInfo virtualProduct{kVirtualProductId, kVirtualProductName, kVirtualProductDisplayName};
    EXPECT_EQ(db.saveVirtualProduct(virtualProduct), kOk);
    // The virtual product can be added once only. It is also missing from the host list below,
    // which holds just host-3.
    EXPECT_EQ(db.saveVirtualProduct(virtualProduct), kDbError);
    SProductInfo product = addProduct(3);

    // Stored text, locales expected, latest locale expected. The last name that is not empty is
    // the latest, and a repeated name is listed once: "en_US,fr_FR,en_US" gives two locales with
    // en_US as the latest, and a trailing comma adds nothing.
    const std::tuple<const char*, std::vector<std::string>, const char*> cases[] = {
        {"en_US,fr_FR,en_US", {"en_US", "fr_FR"}, "en_US"},
        {"en_US,fr_FR,", {"en_US", "fr_FR"}, "fr_FR"},
        {"", {}, ""},
    };
    for (const auto& [stored, locales, latest] : cases) {
        product.LocaleInfo = stored;
        db.saveProduct(product);
        std::vector<SHostProductEntry> entries;
        EXPECT_EQ(db.getProductRqxInfoList(entries), kOk);
        EXPECT_THAT(entries, ElementsAre(FieldsAre("host-3", "D:\\host3", locales, latest, "3.0")));
    }
}

TEST_F(ProductsTest, WhatTheConfigurationSaysIsAddedToAndGoesWithItsProduct)
{
    addProduct(3);
    db.writeProductTokensToDB(3, {{"$a", "1"}, {"$b", "2"}});
    // Writing merges by key: $b gets the new value, $c is added and $a stays. The block list
    // merges as well and drops repeats, giving x, y and z.
    db.writeProductTokensToDB(3, {{"$b", kAwkwardText}, {"$c", ""}});
    db.writeBlockListToDB(3, {"x", "y", "x"});
    db.writeBlockListToDB(3, {"y", "z"});
    db.writeBlockListToDB(4, {"other"});
    db.saveNonQbkFileType({{"txt", {{3, "three", "$old"}, {4, "four", "$d"}}}, {"png", {{3, "three", "$p"}}}});
    // Rows are keyed by type and product, so only product 3 under "txt" changes, while product 4
    // and "png" stay.
    db.saveNonQbkFileType({{"txt", {{3, "renamed", "$new"}}}});

    // All three containers start with stale entries, which the reads must clear.
    std::map<std::string, std::string> tokens = {{"$stale", ""}};
    std::vector<std::string> blocked = {"stale"};
    NonQbkFileTypes types = {{"stale", {}}};
    db.readProductTokenFromDB(3, tokens);
    db.readBlockListFromDB(3, blocked);
    db.readNonQbkFileType(types);
    EXPECT_THAT(tokens, ElementsAre(Pair("$a", "1"), Pair("$b", kAwkwardText), Pair("$c", "")));
    EXPECT_THAT(blocked, ElementsAre("x", "y", "z"));
    EXPECT_THAT(types,
                ElementsAre(Pair("png", ElementsAre(FieldsAre(3, "three", "$p"))),
                            Pair("txt", ElementsAre(FieldsAre(3, "renamed", "$new"), FieldsAre(4, "four", "$d")))));

    db.saveProductForExtension(1, {3});
    EXPECT_EQ(db.removeProduct(3), kOk);
    // UNION merges the ids left in the three tables. The 4 comes from the block list, which was
    // written without such a product existing.
    EXPECT_THAT(sql("SELECT ProdID FROM Tb_ProductInfoV2 UNION SELECT ProdID FROM Tb_OndriConfig "
                    "UNION SELECT ProdID FROM Tb_BlackList"),
                ElementsAre("4"));
    // The link between extension and product is not removed with the product.
    EXPECT_EQ(db.isExtProductMapExists(1, 3), kOk);
}

TEST_F(ProductsTest, AnExtensionsProductsAreReplacedAndListedForTheUser)
{
    addProduct(3);
    addProduct(5, 9);
    const int own = addExtension("own");
    const int everybodys = addExtension("everybody's", {kAllUsers});
    const int bobs = addExtension("bob's", {kBob});
    // An empty list links the extension to the virtual product. The next save replaces that link.
    db.saveProductForExtension(own, {});
    EXPECT_EQ(db.isExtProductMapExists(own, kVirtualProductId), kOk);
    // The repeated 3 is no error and gives one link.
    for (const int extId : {own, everybodys, bobs})
        EXPECT_EQ(db.saveProductForExtension(extId, {3, 5, 3}), kOk);
    EXPECT_EQ(db.isExtProductMapExists(own, kVirtualProductId), kDbNoRow);

    std::vector<int> ids;
    // Takes the specifier, despite its name. The calls append, so the two visible extensions
    // appear twice. Bob's is left out for Ann, and host-5 adds nothing because its release is
    // unknown.
    db.getExtensionIdbyProductId("host-3", ids);
    db.getExtensionIdbyProductDisplayName("Host 3", ids);
    db.getExtensionIdbyProductId("host-5", ids);
    EXPECT_THAT(ids, UnorderedElementsAre(own, everybodys, own, everybodys));
    int count = 0;
    EXPECT_GIVES(db.getExtensionCountbyProductName(count, "host-3"), kOk, count, 2);
    EXPECT_GIVES(db.getExtensionCountbyProductDisplayName(count, "Host 5"), kOk, count, 0);
    EXPECT_GIVES(db.getProductCountByExtId(own, count), kOk, count, 1);
    // With no product found, count still holds the 1 from the line before.
    EXPECT_GIVES(db.getProductCountByExtId(99, count), kDbNoRow, count, 1);
    ids.clear();
    db.getProductIdListByExtId(own, ids);
    EXPECT_THAT(ids, ElementsAre(3));
}

TEST_F(ProductsTest, RequirementsAreListedForExtensionsWhosePackageIsInTheStore)
{
    const int stored = addExtension("stored");
    int packageless = 0;
    // This extension has a requirement too, but the list leaves it out because it has no package
    // in the store.
    db.saveExtBasicInfo({.ExtName = "packageless"}, packageless);
    db.saveExtProductInfo(packageless, {{"other"}});
    db.saveExtProductInfo(stored, {{"replaced"}});
    // Replaces the earlier requirement, so "replaced" is gone from the list.
    db.saveExtProductInfo(stored, {{"a", "1", true, "2", "f", kPlatformWin, kBit32}, {"b"}});

    std::vector<std::pair<int, SExtProductInfo>> list;
    EXPECT_EQ(db.getExtProductInfoList(list), kOk);
    EXPECT_THAT(list, ElementsAre(Pair(stored, FieldsAre("a", "1", true, "2", "f", kPlatformWin, kBit32)),
                                  Pair(stored, FieldsAre("b", "", false, "", "", kPlatformAny, kBitUnspecified))));
    // The two zeros before the platform are LeftOpen and RightOpen, which the record has no fields
    // for.
    EXPECT_THAT(sql("SELECT * FROM Tb_ExtProductInfo WHERE ProdName='a'"), ElementsAre("1|a|f|1|2|1|0|0|2|1"));
}

} // namespace
} // namespace kelto_test
