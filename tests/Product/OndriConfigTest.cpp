#include "Product/OndriConfig.h"
#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Utility.h"
#include "support/products/ProductTest.h"

#include <set>

namespace kelto_test {
namespace {

using namespace CORVANE_KELTO;
using testing::ElementsAre;

class OndriConfig : public ProductTest {
protected:
    int parse(const std::string& text, bool force = true)
    {
        writeFile(machine.path("config.xml"), text);
        return CWebOndriConfigParser(force).parse(machine.path("config.xml"), "de_DE",
                                                  {{.specifier = "here", .locale = "ja_JP"}}, entries);
    }

    static std::string document(const std::string& products, const std::string& version = "1.0")
    {
        return "<Configuration version='" + version + "'>" + products + "</Configuration>";
    }

    static std::string storedVersion()
    {
        std::string version;
        catalogue().getOndriConfigVersion(version);
        return version;
    }

    std::vector<SProductConfigEntry> entries;
};

TEST_F(OndriConfig, EveryHostOfTheBuiltInOneCanBeSetUp)
{
    std::string text;
    ASSERT_EQ(loadOndriConfigFromResource(text), kOk);
    EXPECT_EQ(CUtility::getOndriConfigVersion(text, false), "3.1.25");
    EXPECT_THAT(text, testing::EndsWith("</Configuration>\r\n<!-- Addonry -->\r\n"));

    ASSERT_EQ(parse(text), kOk);
    std::set<int> ids;
    for (const SProductConfigEntry& entry : entries) {
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.name;
        if (entry.id == kVirtualProductId)
            continue;
        CProduct host(*this, {.specifier = entry.name, .path = machine.path("Host")}, entry.data, entry.id);
        EXPECT_EQ(host.initFromOndriConfig("en_US"), kOk) << entry.name;
        EXPECT_NE(host.getSuiteID(), 0) << entry.name;
    }
}

TEST_F(OndriConfig, GivesTheProductsThatAreNotForTheMac)
{
    ASSERT_EQ(
        parse(document("<Product name='A' platform='WIN' id='7'><Extension name='X'/><Extension name='y'/></Product>"
                       "<Product name='b' platform='Mac' id='8'><Data key='k'>mac</Data></Product>"
                       "<Product name='c' id='9x' platform='mac'/>"
                       "<Product name='d' platform='win'/>")),
        kOk);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a");
    EXPECT_EQ(entries[0].id, 7);
    EXPECT_THAT(entries[0].extensionNames, ElementsAre("X", "y"));
    EXPECT_EQ(entries[1].name, "c");
    EXPECT_EQ(entries[1].id, -1);
    EXPECT_TRUE(entries[1].data.empty() && entries[1].extensionNames.empty());
    EXPECT_EQ(entries[2].id, -1);
}

TEST_F(OndriConfig, TakesTheFirstValueThatSuitsTheLocale)
{
    const std::string data = "<Data key='K' locale='de_DE'>de</Data><Data key='K' locale='ja_JP'>ja</Data>"
                             "<Data key='K'>any</Data>"
                             "<Data key='late'>any</Data><Data key='late' locale='ja_JP'>ja</Data>"
                             "<Data key='other' locale='fr_FR'>fr</Data>";
    ASSERT_EQ(parse(document("<Product name='Here' id='1'>" + data + "</Product><Product name='absent' id='2'>" + data +
                             "</Product>")),
              kOk);
    EXPECT_EQ(entries.at(0).data, (ProductData{{"k", "ja"}, {"late", "any"}}));
    EXPECT_EQ(entries.at(1).data, (ProductData{{"k", "de"}, {"late", "any"}}));
}

TEST_F(OndriConfig, KeepsBlanksWithinALineAndJoinsLines)
{
    ASSERT_EQ(parse(document("<Product name='a' id='1'><Data key='name'> R &amp; D </Data>"
                             "<Data key='path'>\r\n  one/ \t\r\ntwo\r\n</Data></Product>")),
              kOk);
    EXPECT_EQ(entries.at(0).data, (ProductData{{"name", "R & D"}, {"path", "one/two"}}));
}

TEST_F(OndriConfig, IsReadOnlyWhenNewerOrForced)
{
    const std::string product = "<Product name='a' id='1'/>";
    EXPECT_EQ(parse(document(product, "2.0"), false), kOk);
    EXPECT_EQ(parse(document("", "2.0"), false), kConfigUnchanged);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(parse(document("", "1.0"), true), kOk);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(storedVersion(), "2.0");

    EXPECT_EQ(parse(document("<broken", "3.0"), false), kBadProductConfig);
    EXPECT_EQ(parse(document("<broken", "3.0"), false), kConfigUnchanged);
}

TEST_F(OndriConfig, ABrokenOneLeavesTheRecordsAlone)
{
    entries.resize(5);
    for (const std::string& text :
         {std::string(), std::string("<Configuration/>"), document("<Product id='1'/>"),
          document("<Product id='1' name='a'/>"), document("<Product name='a' id='1'><Data>x</Data></Product>"),
          document("<Product name='a' id='1'/><Product name='b' id='2'><Extension/></Product>")}) {
        EXPECT_EQ(parse(text), kBadProductConfig) << text;
        EXPECT_EQ(entries.size(), 5u);
    }
    EXPECT_EQ(CWebOndriConfigParser(true).parse(machine.path("none.xml"), "", {}, entries), kBadProductConfig);
    for (const char* text : {"<Other version='1'/>", "<Configuration/>", "<Configuration version='1'>"})
        EXPECT_EQ(CUtility::getOndriConfigVersion(text, false), "") << text;
}

} // namespace
} // namespace kelto_test
