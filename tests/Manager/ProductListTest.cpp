#include "Manager/ExtensionManager.h"
#include "Product/Product.h"
#include "Util/ProcessMutex.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/Sql.h"
#include "support/library/LibraryTest.h"

#include <Poco/File.h>

#include <future>

namespace kelto_test {
namespace {

using namespace CORVANE_KELTO;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

const Texts kSampleNames = {"Brontel 2020", "Folvane 2020", "Strobix 2020", "Textorn 2020", "Others"};

class ProductList : public LibraryTest {
protected:
    int restart()
    {
        KeltoTerminate();
        return start();
    }

    bool enumeratorRan() const { return logText().find("product list xml") != std::string::npos; }

    /// Changes the installer database behind the library's back: its time stays.
    void rewriteDatabase(const std::string& content) const
    {
        Poco::File file(platform::nativePath(machine.installerDatabase()));
        const Poco::Timestamp time = file.getLastModified();
        writeFile(machine.installerDatabase(), content);
        file.setLastModified(time);
    }

    /// The enumerator cannot put a control character into XML.
    int restartWithFailingEnumerator()
    {
        const std::string database = readFile(machine.installerDatabase());
        rewriteDatabase("\x01\tpath");
        const int status = restart();
        rewriteDatabase(database);
        return status;
    }

    /// As a download would leave it: the built-in configuration with another version and with `products` in front.
    void placeConfig(const std::string& version, const std::string& products = {})
    {
        std::string text = builtIn;
        CUtility::replaceAll(text, "version=\"3.1.25\">", "version=\"" + version + "\">" + products);
        writeFile(configFile, text);
    }

    static std::string productXml(const std::string& specifier, const std::string& id, const std::string& data)
    {
        return "<Product name='" + specifier + "' id='" + id + "'>" + data +
               "<Data key='ProductName'>New</Data><Data key='DisplayName'>New " + id +
               "</Data><Data key='MinKeltoVersion'>7</Data></Product>";
    }

    void SetUp() override
    {
        LibraryTest::SetUp();
        builtIn = readFile(configFile);
    }

    const std::string configFile = machine.libraryData("Configuration/OndriConfigV2.xml");
    const std::string catalogueFile = machine.libraryData("Configuration/DB/Kelto.db");
    std::string builtIn;
};

TEST_F(ProductList, IsListedAgainOnlyWhenTheInstallerDatabaseHasChanged)
{
    EXPECT_TRUE(enumeratorRan());
    EXPECT_EQ(productNames(), kSampleNames);

    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_FALSE(enumeratorRan());
    EXPECT_EQ(productNames(), kSampleNames);
    EXPECT_TRUE(CExtensionManager::getInstance().findHostProduct(kBrontel.id)->isInBlackList("Brontel Legacy Sync"));

    machine.addHost(kBrontel64);
    machine.removeHost(kFolvane);
    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_TRUE(enumeratorRan());
    EXPECT_THAT(productNames(),
                ElementsAre("Brontel 2020", "Brontel 2020 (64-bit)", "Strobix 2020", "Textorn 2020", "Others"));

    platform::fileSystem().removeFile(machine.installerDatabase());
    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_THAT(productNames(), ElementsAre("Others"));
    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_FALSE(enumeratorRan());
}

TEST_F(ProductList, AFailedEnumerationDoesNotHideANewHost)
{
    machine.addHost(kBrontel2019);
    EXPECT_EQ(restartWithFailingEnumerator(), KELTO_E_BAD_XML);
    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_THAT(productNames(), Contains("Brontel 2019"));
}

TEST_F(ProductList, AFailedEnumerationDoesNotHideANewConfiguration)
{
    placeConfig("3.2", productXml(kFolvane.specifier, "301", ""));
    EXPECT_EQ(restartWithFailingEnumerator(), KELTO_OK);
    EXPECT_EQ(productNames(), kSampleNames);
    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_THAT(productNames(), Contains("New 301"));
}

TEST_F(ProductList, AHostThatCouldNotBeSetUpIsTriedAgain)
{
    machine.addHost(kBrontel64);
    {
        const FaultyFileSystem faulty("createFolder", "Brontel64");
        ASSERT_EQ(restart(), KELTO_OK);
        EXPECT_EQ(productNames(), kSampleNames);
    }
    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_THAT(productNames(), Contains(kBrontel64.displayName));
}

TEST_F(ProductList, FollowsANewerConfigurationAndLeavesOutWhatItCannotUse)
{
    placeConfig("3.2", productXml(kBrontel.specifier, "103", "") +
                           productXml(kStrobix.specifier, "201", "<Data key='MinKeltoVersion'>8</Data>") +
                           productXml(kFolvane.specifier, "301", "<Data key='$a'>$a</Data>") +
                           productXml(kTextorn.specifier, "none", ""));
    const std::string placed = readFile(configFile);
    for (const bool isFirst : {true, false}) {
        ASSERT_EQ(restart(), KELTO_OK);
        EXPECT_EQ(enumeratorRan(), isFirst);
        EXPECT_THAT(productNames(), ElementsAre("New 103", "Others"));
    }
    EXPECT_EQ(readFile(configFile), placed);
}

TEST_F(ProductList, AnOlderOrUnreadableConfigurationGivesWayToTheBuiltInOne)
{
    for (const char* version : {"3.1.9", "9\"><unclosed a=\""}) {
        placeConfig(version);
        ASSERT_EQ(restart(), KELTO_OK);
        EXPECT_EQ(readFile(configFile), builtIn);
        EXPECT_EQ(productNames(), kSampleNames);
    }
}

TEST_F(ProductList, ABrokenNewerConfigurationFailsOneStartOnly)
{
    machine.addHost(kBrontel64);
    placeConfig("3.2", "<Product id='1'/>");
    EXPECT_EQ(restart(), KELTO_E_BAD_PRODUCT_CONFIG);
    EXPECT_EQ(restart(), KELTO_OK);
}

TEST_F(ProductList, EveryRebuildGivesTheSameTableOfFileTypes)
{
    placeConfig("3.2", productXml("absent", "9",
                                  "<Data key='NonQbkFileType'> Cube ,, brush,lost</Data>"
                                  "<Data key='Cube-destination'>$downloads/Cubes</Data>"
                                  "<Data key='brush-destination'>$fonts</Data>"));
    const auto table = [] {
        Texts rows;
        for (const auto& [type, destinations] : CExtensionManager::getInstance().getNonQbkFileTypes()) {
            for (const SNonQbkFileDest& each : destinations)
                rows.push_back(type + '|' + each.ProdName + '|' + each.Destination);
        }
        return rows;
    };
    ASSERT_EQ(restart(), KELTO_OK);
    const Texts first = table();
    EXPECT_THAT(first, testing::IsSupersetOf({"Cube|New|$downloads/Cubes", "brush|New|$fonts",
                                              "brush|Strobix|$strobix/Brushes", "others||$downloads"}));
    EXPECT_THAT(first, Not(Contains(HasSubstr("lost"))));

    ASSERT_EQ(CExtensionManager::getInstance().rebuildProductList(), KELTO_OK);
    EXPECT_EQ(table(), first);
    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_THAT(table(), testing::UnorderedElementsAreArray(first));
}

TEST_F(ProductList, ARefreshChangesTheCatalogueWhollyOrNotAtAll)
{
    caller.progress.clear();
    EXPECT_EQ(KeltoMigrationExtensions(), KELTO_OK);
    EXPECT_TRUE(caller.progress.empty());

    machine.addHost(kBrontel2019);
    machine.removeHost(kTextorn);
    runSql(catalogueFile,
           "CREATE TRIGGER refuse BEFORE DELETE ON Tb_ProductInfoV2 BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_EQ(KeltoMigrationExtensions(), KELTO_E_DB_ERROR);
    EXPECT_EQ(productNames(), kSampleNames);

    runSql(catalogueFile, "DROP TRIGGER refuse");
    EXPECT_EQ(KeltoMigrationExtensions(), KELTO_OK);
    EXPECT_THAT(productNames(), ElementsAre("Brontel 2019", "Brontel 2020", "Folvane 2020", "Strobix 2020", "Others"));
}

TEST_F(ProductList, ARunningHostStaysSoWhileAnotherThreadRebuildsTheList)
{
    const auto process = machine.run(kBrontel);
    const CKeltoProcessMutex lock("test");
    auto asking = std::async(std::launch::async, [] {
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(KeltoIsProductRunning("Brontel 2020"));
    });
    while (asking.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        EXPECT_EQ(CExtensionManager::getInstance().rebuildProductList(), KELTO_OK);
}

} // namespace
} // namespace kelto_test
