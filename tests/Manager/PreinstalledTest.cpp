#include "platform/Files.h"
#include "support/Sql.h"
#include "support/library/LibraryTest.h"

namespace kelto_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

const std::string kForBrontel = "<products><product name=\"Brontel\"/></products>";

class Preinstalled : public UnstartedLibraryTest {
protected:
    void deliver(const std::string& name, const std::string& version = "1.0", const std::string& body = kForBrontel,
                 const SampleHost& host = kBrontel) const
    {
        writeFile(machine.hostPath(host, "Preinstalled/" + name + ".lbd"),
                  descriptorXml(name, version, body + fileXml("a.txt", "$installfolder/" + name)));
    }

    static std::string requiring(const std::string& name)
    {
        return kForBrontel + "<dependency><extension name=\"" + name + "\"/></dependency>";
    }

    int restart()
    {
        KeltoTerminate();
        return start();
    }

    /// What lies in Brontel's folder.
    Texts descriptors() const
    {
        Texts names;
        for (const auto& entry : readTree(machine.hostPath(kBrontel, "Preinstalled")))
            names.push_back(entry.first);
        return names;
    }

    Texts sql(const std::string& statement) const { return runSql(catalogueFile, statement); }
    Texts extensions() const
    {
        return sql("SELECT ExtName, ExtVersion, PreInstalled FROM Tb_ExtBasicInfo ORDER BY ExtName");
    }

    const std::string catalogueFile = machine.libraryData("Configuration/DB/Kelto.db");
};

TEST_F(Preinstalled, AreShownAtTheFirstStartTheSecondAndWithANewCatalogue)
{
    deliver("Addon", "1.0", requiring("Base"));
    deliver("Base", "2.0");
    writeFile(machine.hostPath(kBrontel, "Preinstalled/Base.qbk"), "the package");

    for (const std::string occasion : {"first", "second", "new catalogue"}) {
        SCOPED_TRACE(occasion);
        KeltoTerminate();
        if (occasion == "new catalogue")
            platform::removeTree(catalogueFile);
        ASSERT_EQ(start(), KELTO_OK) << logText();
        // What was only looked for is nobody's failure.
        EXPECT_STREQ(KeltoGetReturnData("msgfilepathsource"), nullptr);

        EXPECT_THAT(extensions(), ElementsAre("Addon 2020|1.0|1", "Base 2020|2.0|1"));
        EXPECT_THAT(descriptors(), ElementsAre("Base.qbk", "REMOVED_ZQ/Addon.lbd", "REMOVED_ZQ/Base.lbd"));
        int32_t shown[2] = {};
        EXPECT_EQ(KeltoGetExtensionsListOfProduct(kBrontel.specifier.c_str(), 2, shown), KELTO_OK);
        EXPECT_THAT(shown, testing::UnorderedElementsAre(handleOf("Addon 2020"), handleOf("Base 2020")));
        int32_t required = 0;
        EXPECT_EQ(KeltoGetRequiredExtensionList(handleOf("Addon 2020"), 1, &required), KELTO_OK);
        EXPECT_EQ(required, handleOf("Base 2020"));
        EXPECT_EQ(enabledState(required), 1);
    }
    EXPECT_THAT(caller.questions, IsEmpty());
}

TEST_F(Preinstalled, EachReleaseOfAHostKeepsItsOwnAndUpdatesIt)
{
    machine.addHost(kBrontel2019);
    deliver("Tool");
    deliver("Tool", "1.0", kForBrontel, kBrontel2019);
    ASSERT_EQ(start(), KELTO_OK);

    deliver("Tool");
    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_THAT(logText(), HasSubstr("Tool 2020 with version 1.0 is installed already"));
    EXPECT_THAT(descriptors(), ElementsAre("REMOVED_ZQ/Tool.lbd"));

    deliver("Tool", "1.1");
    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_THAT(extensions(), ElementsAre("Tool 2019|1.0|1", "Tool 2020|1.1|1")) << logText();

    // The descriptor that is moved back for a new catalogue must not bury a later one.
    deliver("Tool", "1.2");
    KeltoTerminate();
    platform::removeTree(catalogueFile);
    ASSERT_EQ(start(), KELTO_OK);
    EXPECT_THAT(extensions(), ElementsAre("Tool 2019|1.0|1", "Tool 2020|1.2|1"));
}

TEST_F(Preinstalled, DescriptorsThatAreNotForTheHostStayWhereTheyAre)
{
    const std::string forStrobix = "<products><product name=\"Strobix\"/></products>";
    deliver("Taken", "1.0", forStrobix, kStrobix);
    ASSERT_EQ(start(), KELTO_OK);

    deliver("Case", "1.0", "<products><product name=\"brontel\"/></products>");
    deliver("None", "1.0", "");
    deliver("Two", "1.0", "<products><product name=\"Brontel\"/><product name=\"Strobix\"/></products>");
    deliver("Taken", "2.0");
    deliver("Torn", "1.0", "<unclosed>");
    writeFile(machine.hostPath(kBrontel, "Preinstalled/Upper.LBD"), descriptorXml("Upper", "1.0", kForBrontel));
    const Texts delivered = descriptors();
    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_EQ(descriptors(), delivered);
    EXPECT_THAT(extensions(), ElementsAre("Taken 2020|1.0|1"));
}

TEST_F(Preinstalled, AFailedOneLeavesNoRowsAndTheOthersAreInstalled)
{
    ASSERT_EQ(start(), KELTO_OK);
    sql("CREATE TRIGGER refuse BEFORE INSERT ON Tb_ExtDependencyInfo BEGIN SELECT RAISE(ABORT, 'no'); END");
    deliver("A");
    deliver("B", "1.0", requiring("A"));
    deliver("C");
    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_THAT(extensions(), ElementsAre("A 2020|1.0|1", "C 2020|1.0|1"));
    for (const std::string table : {"Tb_ExtStatus", "Tb_ExtProductMap", "Tb_ExtProductInfo", "Tb_ExtFileInfo"})
        EXPECT_THAT(sql("SELECT count(*) FROM " + table), ElementsAre("2")) << table;
    EXPECT_THAT(descriptors(), ElementsAre("B.lbd", "REMOVED_ZQ/A.lbd", "REMOVED_ZQ/C.lbd"));

    sql("DROP TRIGGER refuse");
    ASSERT_EQ(restart(), KELTO_OK);
    EXPECT_NE(handleOf("B 2020"), 0);
}

TEST_F(Preinstalled, AMissingRequirementFailsTheStartAfterAllIsInstalled)
{
    deliver("Needy", "1.0", requiring("Absent"));
    deliver("Brush", "1.0", "<products><product name=\"Strobix\"/></products>", kStrobix);
    EXPECT_EQ(start(), KELTO_E_DB_NO_ROW);
    EXPECT_EQ(caller.progress[KELTO_PHASE_INIT].back(), 100);
    EXPECT_THAT(extensions(), ElementsAre("Brush 2020|1.0|1", "Needy 2020|1.0|1"));
    EXPECT_EQ(restart(), KELTO_OK);
}

} // namespace
} // namespace kelto_test
