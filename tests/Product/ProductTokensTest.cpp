#include "Product/ProductTokenManager.h"
#include "Util/Context.h"
#include "support/TestMachine.h"

namespace kelto_test {
namespace {

using namespace CORVANE_KELTO;

class ProductTokens : public ContextTest {
protected:
    /// With `locale`, as that locale sees it.
    static std::string valueOf(const CKeltoProductTokenManager& tokens, const std::string& name,
                               const char* locale = nullptr)
    {
        std::string value = "<none>";
        locale ? tokens.getTokenValue(name, locale, value) : tokens.getTokenValue(name, value);
        return value;
    }
};

TEST_F(ProductTokens, ExpandAgainstTheOwnTableAndThenTheSharedOne)
{
    const struct {
        std::string key, configured, expected, inFrench;
    } cases[] = {
        {"$bin", "$userdatafolder/App/$LOCALE", machine.userData("App/en_US"), machine.userData("App/fr_FR")},
        {"$a_early", "$Z_LATE/a", machine.userData("App/en_US/z/a"), machine.userData("App/fr_FR/z/a")},
        {"$z_late", "$bin/z", machine.userData("App/en_US/z"), machine.userData("App/fr_FR/z")},
        {"$trailing", "$locale/", "en_US\\", "fr_FR\\"},
        {"$fonts", "own/fonts", "own/fonts"},
        {"$shadowed", "$fonts", "own\\fonts"},
        {"$inside", "$installfolder/a$b", "D:\\$Apps\\Host\\a$b"},
        {"$twice", "$inside/$fonts/$fonts", "D:\\$Apps\\Host\\a$b\\own\\fonts\\own\\fonts"},
        {"$colon", ":locale/x", ":locale/x", "fr_FR/x"},
        {"$brontel", "$installfolder", "D:\\$Apps\\Host"},
        {"$brontel/configuration", "U:\\config", "U:\\config"},
        {"$menus", "$brontel\\Configuration\\Menus", "U:\\config\\Menus"},
        {"$notmenus", "$brontel/Configurations", "D:\\$Apps\\Host\\Configurations"},
        {"productname", "$fonts/x", "$fonts/x"},
        {"$installfolder", "overridden", "D:\\$Apps\\Host"},
        {"$locale", "overridden", "en_US"},
    };
    ProductData data;
    for (const auto& each : cases)
        data[each.key] = each.configured;
    CKeltoProductTokenManager tokens("host");
    ASSERT_EQ(tokens.initFromOndriConfig(data, "D:\\$Apps\\Host", "en_US"), kOk);

    for (const auto& each : cases) {
        EXPECT_EQ(valueOf(tokens, each.key), each.expected) << each.key;
        EXPECT_EQ(valueOf(tokens, each.key, "fr_FR"), each.inFrench.empty() ? each.expected : each.inFrench)
            << each.key;
    }
    EXPECT_EQ(valueOf(tokens, "$BIN"), cases[0].expected);
    EXPECT_EQ(valueOf(tokens, "$Downloads"), "<none>");
    EXPECT_EQ(returnData("msgtoken"), "$Downloads");
}

TEST_F(ProductTokens, StrobixKeepsItsDataInTheLocalFolderWhateverTheUserIsCalled)
{
    machine.logOn("$Roaming Rob");
    context().tokens.init();
    CKeltoProductTokenManager tokens("strobix-1");
    ASSERT_EQ(tokens.initFromOndriConfig({{"$data", "$userdatafolder/S"}}, "D:\\Host", "en_US"), kOk);
    EXPECT_EQ(valueOf(tokens, "$data"), machine.home("AppData/Local/S"));
}

TEST_F(ProductTokens, AnUnknownTokenOrACycleFailsTheTable)
{
    const std::pair<ProductData, testing::Matcher<std::string>> cases[] = {
        {{{"$a", "$NoSuchToken/x"}}, "$nosuchtoken"},
        {{{"$a", "$a/$a"}}, "$a"},
        {{{"$a", "x/$b"}, {"$b", "$c/y"}, {"$c", "$a"}}, testing::AnyOf("$a", "$b", "$c")},
    };
    for (const auto& [data, token] : cases) {
        EXPECT_EQ(CKeltoProductTokenManager("host").initFromOndriConfig(data, "D:\\Host", "en_US"), kTokenNotExpanded);
        EXPECT_THAT(returnData("msgtoken"), token);
    }
}

} // namespace
} // namespace kelto_test
