#include "Product/ProductEnumerator.h"
#include "Product/RelaykoWrapper.h"
#include "Records/Status.h"
#include "platform/Files.h"
#include "support/products/ProductTest.h"

namespace kelto_test {
namespace {

using namespace CORVANE_KELTO;
using testing::ElementsAre;
using testing::HasSubstr;

using Enumerator = ProductTest;

TEST_F(Enumerator, ListsTheHostsWhoseProgramsHaveAVersion)
{
    const std::string odd = machine.path("R & D's Büro/app.exe");
    writeFile(odd, "");
    writeFile(odd + ".version", "1.2.3.4");
    writeFile(hosts.installerDatabase(), "gone\t" + machine.path("gone.exe") + "\ten_US\r\n\r\nno host\r\n" + //
                                             "odd\t" + odd + "\ten_US,fr_FR,en_US,\r\n" +                     //
                                             "bare\t" + machine.path(kStrobix.program));
    std::vector<SHostProductEntry> found;
    ASSERT_EQ(CKeltoProductEnumerator::getProductRqxInfoList(found), kOk);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].specifier, "odd");
    EXPECT_EQ(found[0].path, machine.path("R & D's Büro"));
    EXPECT_EQ(found[0].version, "1.2.3");
    EXPECT_THAT(found[0].locales, ElementsAre("en_US", "fr_FR"));
    EXPECT_EQ(found[0].locale, "en_US");
    EXPECT_TRUE(found[1].locales.empty() && found[1].locale.empty());
    EXPECT_THAT(logText(), HasSubstr("Failed to get version from file path"));
}

TEST_F(Enumerator, TellsAMissingDatabaseFromAnUnreadableOne)
{
    std::vector<SHostProductEntry> found(1);
    platform::removeTree(hosts.installerDatabase());
    EXPECT_EQ(CKeltoProductEnumerator::getProductRqxInfoList(found), kOk);
    EXPECT_TRUE(found.empty());

    platform::createFolders(hosts.installerDatabase());
    EXPECT_EQ(CKeltoProductEnumerator::getProductRqxInfoList(found), kBadXml);
    EXPECT_EQ(CRelaykoWrapper::getProductRunningState(kBrontel.specifier), "ERROR_PARSE_PP_RUNNING_STATE");
}

TEST_F(Enumerator, ReadsOnlyWhatItKnowsOfAnAnswer)
{
    std::vector<SHostProductEntry> found;
    EXPECT_EQ(CKeltoProductEnumerator::parseProductList("<other/>", found), kNodeNotFound);
    EXPECT_EQ(CKeltoProductEnumerator::parseProductList(
                  "<products><product/><host path='p'/><product colour='red' specifier='s'/></products>", found),
              kOk);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].specifier, "s");
    EXPECT_THAT(logText(), HasSubstr("Unknow attribute name \"colour\"!"));

    const std::pair<const char*, int> answers[] = {
        {"<product running_response='Timeout'/>", kOk},
        {"<product specifier='other' running_response='Timeout'/>", kNodeNotFound},
        {"<product/>", kNodeNotFound},
        {"<products/>", kNodeNotFound},
    };
    for (const auto& [text, status] : answers) {
        std::string state;
        EXPECT_EQ(CRelaykoWrapper::parseProductRunningState("s", text, state), status) << text;
    }
}

} // namespace
} // namespace kelto_test
