#include "platform/FileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/Sql.h"
#include "support/library/LibraryTest.h"

namespace kelto_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class Initialisation : public UnstartedLibraryTest {
protected:
    std::vector<int> progress() { return std::exchange(caller.progress[KELTO_PHASE_INIT], {}); }
    std::string userFolder(const std::string& name) const { return machine.userData("Corvane/Addonry ZQ/" + name); }
};

TEST_F(Initialisation, MakesItsFoldersAndRecordsEachUserOnce)
{
    const std::string leftover = machine.home("AppData/Local/Temp/KeltoUpdateTemp/old.qbk");
    writeFile(leftover, "");
    ASSERT_EQ(start(), KELTO_OK) << logText();
    EXPECT_THAT(progress(), ElementsAre(5, 10, 15, 20, 25, 75, 95, 100));
    EXPECT_FALSE(exists(leftover));
    for (const char* folder : {"KL Store/Shared", "KL Store/Virtual Product", "KL Store/Brontel", "Temp"})
        EXPECT_TRUE(exists(machine.libraryData(folder)) && exists(userFolder(folder))) << folder;
    EXPECT_FALSE(exists(userFolder("Configuration")));
    EXPECT_THAT(logText(), testing::Not(HasSubstr("[Error]")));

    restartAs("bob");
    restartAs("ann");
    EXPECT_THAT(
        runSql(machine.libraryData("Configuration/DB/Kelto.db"), "SELECT UserName FROM Tb_UserInfo ORDER BY UserID"),
        ElementsAre("ann", "bob"));
}

TEST_F(Initialisation, LogsOnlyWarningsWithoutTheMarker)
{
    ASSERT_EQ(KeltoInit("en_US", nullptr, nullptr), KELTO_OK);
    EXPECT_THAT(logText(), testing::AnyOf("", "<missing>"));
}

TEST_F(Initialisation, ASecondOneIsRefusedAndHarmless)
{
    ASSERT_EQ(start(), KELTO_OK);
    const Texts hosts = productNames();
    progress();
    EXPECT_EQ(start(), KELTO_E_UNEXPECTED);
    EXPECT_THAT(progress(), ElementsAre(5));
    EXPECT_EQ(productNames(), hosts);
}

TEST_F(Initialisation, StopsAtAFileThatStandsWhereAFolderBelongs)
{
    const std::pair<std::string, int> cases[] = {
        {userFolder("Log"), 5},
        {machine.libraryData("KL Store"), 10},
        {userFolder("KL Store/Shared"), 10},
        {userFolder("Temp"), 10},
        {machine.libraryData("Configuration/DB"), 15},
        {machine.libraryData("KL Store/Virtual Product"), 25},
    };
    for (const auto& [path, lastProgress] : cases) {
        writeFile(path, "mine");
        EXPECT_EQ(KeltoInit("en_US", nullptr, &caller.initInfo), KELTO_E_FILE_EXISTS) << path;
        EXPECT_EQ(returnData("msgfilepathsource"), path);
        EXPECT_EQ(progress().back(), lastProgress) << path;
        EXPECT_EQ(readFile(path), "mine");
        KeltoTerminate();
        platform::fileSystem().removeFile(path);
    }
    EXPECT_EQ(start(), KELTO_OK);
}

TEST_F(Initialisation, ReportsWhatCannotBeMade)
{
    const struct {
        const char* call;
        std::string path;
        int status;
    } cases[] = {
        {"createFolder", machine.libraryData("KL Store"), KELTO_E_MAKE_FOLDER_FAILED},
        {"createFolder", userFolder("KL Store"), KELTO_E_UNEXPECTED},
        {"createFolder", userFolder("Temp"), KELTO_E_MAKE_FOLDER_FAILED},
        {"rename", "OndriConfigV2.xml", KELTO_E_CONFIG_NOT_WRITTEN},
    };
    for (const auto& each : cases) {
        const FaultyFileSystem faulty(each.call, each.path);
        EXPECT_EQ(start(), each.status) << each.path;
        KeltoTerminate();
    }
    EXPECT_EQ(start(), KELTO_OK);
    EXPECT_EQ(productNames().size(), 5u);
}

TEST_F(Initialisation, WithNothingChangedWritesNothingButTheLog)
{
    ASSERT_EQ(start(), KELTO_OK);
    KeltoTerminate();
    const Tree before = readTree(machine.libraryData());

    Texts writes;
    const FaultyFileSystem watch([&](const std::string& call, const std::string& path) {
        const bool reads = call == "status" || call == "list" || call == "openFile" || call == "read" || call == "size";
        if (!reads && !path.ends_with(".log"))
            writes.push_back(call + ' ' + path);
    });
    ASSERT_EQ(KeltoInit("en_US", nullptr, nullptr), KELTO_OK);
    KeltoTerminate();
    EXPECT_THAT(writes, IsEmpty());
    EXPECT_TRUE(readTree(machine.libraryData()) == before);
}

} // namespace
} // namespace kelto_test
