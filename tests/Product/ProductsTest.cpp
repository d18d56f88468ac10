#include "Catalogue/KeltoDBWrapper.h"
#include "Product/VirtualProduct.h"
#include "Util/Context.h"
#include "support/products/ProductTest.h"

namespace kelto_test {
namespace {

using namespace CORVANE_KELTO;

class Products : public ProductTest {
protected:
    /// A product of its own, with `changes` to the keys that every product has.
    int setUp(const ProductData& changes)
    {
        ProductData data = changes;
        data.insert({{"productname", "Host"}, {"displayname", "Host 1"}, {"minkeltoversion", "7.0"}});
        custom = std::make_unique<CProduct>(*this, SHostProductEntry{.specifier = "host"}, data, 1);
        return custom->initFromOndriConfig("it_IT");
    }

    static std::string token(const CProductBase& host, const std::string& name)
    {
        std::string value = "<none>";
        host.getTokenValue(name, value);
        return value;
    }

    std::unique_ptr<CProduct> custom;
};

TEST_F(Products, MatchRequirements)
{
    ASSERT_EQ(setUp({{"productname", "Host64"}}), kOk);
    const struct {
        const CProduct& host;
        SExtProductInfo requirement;
        bool matches;
    } cases[] = {
        {product(kBrontel), {.ProdName = "brontel"}, true},
        {product(kBrontel64), {.ProdName = "brontel"}, true},
        {product(kBrontel), {.ProdName = "Brontel64"}, false},
        {*custom, {.ProdName = "Host"}, false},
        {product(kFolvane), {.FamilyName = "LAYOUT"}, true},
        {product(kFolvane), {.ProdName = "Textorn", .FamilyName = "Layout"}, false},
        {product(kBrontel), {.ProdName = "Brontel", .Platform = kPlatformMac}, false},
        {product(kBrontel), {.ProdName = "Brontel", .Platform = kPlatformWin, .Bit = kBit32}, true},
        {product(kBrontel), {.ProdName = "Brontel", .Bit = kBit64}, false},
        {product(kBrontel), {.ProdName = "Brontel", .MinVersion = "20.1", .MaxVersion = "20.1"}, true},
        {product(kBrontel), {.ProdName = "Brontel", .MinVersion = "20.1.1"}, false},
        {product(kStrobix), {.ProdName = "Strobix", .MaxVersion = "12"}, false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(each.host.isProductMatched(each.requirement), each.matches) << &each - cases;

    ASSERT_EQ(setUp({{"productname", "Host32"}}), kOk);
    EXPECT_TRUE(custom->isProductMatched({.ProdName = "host"}));
}

TEST_F(Products, ComeBackFromTheCatalogueWithTheTokensOfWhoeverIsLoggedOn)
{
    const CProduct& configured = product(kBrontel);
    machine.logOn("bob");
    context().tokens.init();

    CProduct loaded(*this, {.specifier = kBrontel.specifier, .locale = "de_DE"});
    ASSERT_EQ(loaded.initFromDB("en_US"), kOk);
    const auto facts = [](const CProduct& host) {
        return std::tuple(host.ProdID, host.getProductName(), host.getDisplayName(), host.getFamilyName(),
                          host.getProductVersion(), host.getBit(), host.getIconPath(), host.getHostNameForHVLX(),
                          host.getAppPath(), host.getSuiteID());
    };
    EXPECT_EQ(facts(loaded), facts(configured));
    EXPECT_EQ(token(loaded, "$brontel/Configuration"), hosts.hostConfig(kBrontel, "de_DE"));
    EXPECT_EQ(token(loaded, "$downloads"), machine.home("Downloads"));
    std::string value;
    EXPECT_EQ(loaded.getTokenValueByLocale("$brontel/configuration", "en_US", value), kOk);
    EXPECT_EQ(value, hosts.hostConfig(kBrontel, "en_US"));
    EXPECT_EQ(loaded.getTokenValueByLocale("$Nothing", "en_US", value), kTokenNotFound);
    EXPECT_EQ(returnData("msgtoken"), "$Nothing");

    EXPECT_EQ(CProduct(*this, {.specifier = "unknown"}).initFromDB("en_US"), kDbNoRow);
}

TEST_F(Products, ReadTheirReleaseAndFallBackOnTheLibrarysLocale)
{
    for (const auto& [suite, id] : {std::pair{"2014", 1}, {"2014.A", 2}, {"2020", 8}, {"2014.a", 0}, {"2021", 0}}) {
        ASSERT_EQ(setUp({{"suite", suite}}), kOk);
        EXPECT_EQ(custom->getSuiteID(), id) << suite;
    }
    EXPECT_EQ(token(*custom, "$locale"), "it_IT");
}

TEST_F(Products, ThatNeedANewerLibraryLeaveNoTrace)
{
    for (const char* needed : {"7.3.4", "7.4", ""}) {
        EXPECT_EQ(setUp({{"minkeltoversion", needed}}), kLibraryTooOld);
        EXPECT_EQ(returnData("productName"), "Host");
        EXPECT_EQ(returnData("productVersion"), needed);
    }
    SProductInfo row;
    EXPECT_EQ(catalogue().getProductInfoByProductId(1, row), kDbNoRow);
    EXPECT_FALSE(exists(context().perMachineKLStorePath));
    EXPECT_EQ(setUp({{"minkeltoversion", "7.3.3.0"}}), kOk);
}

TEST_F(Products, GetAFolderInBothStoresAndNowhereElse)
{
    const std::string userStore = context().perUserKLStorePath + "\\Host";
    writeFile(userStore, "in the way");
    EXPECT_EQ(setUp({}), kFileExists);
    EXPECT_EQ(returnData("msgfilepathsource"), userStore);
    EXPECT_EQ(readFile(userStore), "in the way");

    EXPECT_EQ(setUp({{"productname", "..\\Outside"}}), kBadPath);
    EXPECT_EQ(readTree(context().perMachineKLStorePath), (Tree{{"Host/", ""}}));
    EXPECT_FALSE(exists(machine.libraryData("Outside")));
}

TEST_F(Products, TheVirtualOneIsRecordedOnceAndKnowsOnlySharedTokens)
{
    CVirtualProduct others(*this);
    ASSERT_EQ(others.init(), kOk);
    ASSERT_EQ(CVirtualProduct(*this).init(), kOk);
    SProductInfo row;
    ASSERT_EQ(catalogue().getProductInfoByProductId(kVirtualProductId, row), kOk);
    EXPECT_EQ(row.DisplayName + '|' + row.RQXEntryName + '|' + row.ProdVersion, "Others|VProduct|1.0");
    EXPECT_TRUE(exists(context().perUserKLStorePath + "\\Virtual Product"));
    EXPECT_EQ(token(others, "$downloads"), machine.home("Downloads"));
    EXPECT_EQ(token(others, "$installfolder"), "<none>");

    EXPECT_EQ(others.disableExtension(7, nullptr), kExtensionUnreadable);
    EXPECT_EQ(product(kBrontel).uninstallExtension(7, nullptr, nullptr), kExtensionUnreadable);
}

} // namespace
} // namespace kelto_test
