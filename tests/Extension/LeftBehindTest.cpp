// A removal leaves nothing of what the extension brought, in the lives that once left something.
#include "Extension/LifeTest.h"

#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <filesystem>
#include <sstream>

using namespace kelto_test;
using testing::HasSubstr;
using testing::Not;

namespace {

const std::string kFolvaneHosts = R"(<products><product name="Folvane"/></products>)";

PackageBuilder everybodysPlugIn(const std::string& version)
{
    const std::string body = kFolvaneHosts + fileXml("p.dll", "$installfolder/Plug-ins", "file-type='plugin'");
    return PackageBuilder()
        .descriptor(descriptorXml("P", version, body, "plugin-manager-type='all-users'"))
        .file("p.dll", "plug-in " + version);
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string word; in >> word;)
        all.push_back(word);
    return all;
}

PackageBuilder ftpMapping(const std::string& name)
{
    return forBrontel(name, "1",
                      "<configuration-changes><ftp-extension-map-changes>"
                      "<ftp-extension-insert extension='PHP' type='BINARY'/>"
                      "</ftp-extension-map-changes></configuration-changes>");
}

PackageBuilder menuItem(const std::string& name)
{
    return forBrontel(name, "1",
                      "<configuration-changes><menu-insert appendTo='Menu_File'><menuitem id='Item_" + name +
                          "'/></menu-insert></configuration-changes>");
}

} // namespace

struct LeftBehind : LifeTest {
    void SetUp() override
    {
        LifeTest::SetUp();
        restartAs("bob");
        restartAs("ann");
        acceptChanges();
    }

    std::string ftpMap() const { return readFile(machine.hostConfig(kBrontel, "en_US", "FTPExtensionMap.txt")); }
    std::string hostsFtpMap() const
    {
        return readFile(machine.hostPath(kBrontel, "configuration/FTPExtensionMap.txt"));
    }
};

// Each life is a list of steps of ann's, or of bob's where "bob:" stands before it: d disable, e enable, u update to
// the next version, r remove. The plug-in's file stays while anybody has it, and goes with the last removal, and with
// it every user's list of plug-ins that the library made.
TEST_F(LeftBehind, AnAllUsersPlugInGoesWithItsLastRemovalWhateverCameBefore)
{
    const std::vector<std::string> lives{
        "r bob:r",
        "d e r bob:r",
        "d e d e r bob:r",
        "d r bob:r",
        "d u e r bob:r",
        "d e u r bob:r",
        "u d e r bob:r",
        "d u r bob:r",
        "bob:d bob:e bob:r r",
        "bob:d d e bob:e r bob:r",
        "d bob:d bob:e e bob:r r",
        "bob:d u bob:e d e bob:r r",
    };
    const std::string path = machine.hostPath(kFolvane, "Plug-ins/p.dll");
    for (const std::string hostsFile : {"", "the host's"}) {
        if (!hostsFile.empty())
            writeFile(path, hostsFile);
        acceptChanges();
        for (const std::string& life : lives) {
            SCOPED_TRACE(hostsFile + " | " + life);
            int version = 1;
            installed(everybodysPlugIn("1"));
            for (const std::string& step : words(life)) {
                restartAs(step.starts_with("bob:") ? "bob" : "ann");
                const char what = step.back();
                if (what == 'u')
                    installed(everybodysPlugIn(std::to_string(++version)));
                else
                    ASSERT_EQ(what == 'd'   ? disable(handleOf("P"))
                              : what == 'e' ? enable(handleOf("P"))
                                            : remove(handleOf("P")),
                              KELTO_OK)
                        << step;
                if (what != 'r') {
                    EXPECT_EQ(readFile(path), "plug-in " + std::to_string(version)) << step;
                }
            }
            restartAs("ann");
            EXPECT_EQ(handleOf("P"), 0);
            EXPECT_EQ(changes(), Tree{});
        }
    }
}

TEST_F(LeftBehind, ExtensionsWhoseNamesDifferInCaseAloneKeepWhatTheyFoundApart)
{
    const std::string host = hostsFtpMap();
    ASSERT_THAT(host, HasSubstr("PHP\tASCII"));
    const int lower = installed(ftpMapping("Ftp"));
    const int upper = installed(ftpMapping("FTP"));
    EXPECT_THAT(ftpMap(), Not(HasSubstr("PHP\tASCII")));
    ASSERT_EQ(remove(lower), KELTO_OK);
    ASSERT_EQ(remove(upper), KELTO_OK);
    // The user's copy was made for the changes, and goes once it is the host's file again.
    EXPECT_EQ(ftpMap(), "<missing>");
    EXPECT_EQ(changes(), Tree{});
}

// Earlier releases kept the entries under a name that folds letters, and then under the exact name alone for all
// versions.
TEST_F(LeftBehind, KeptEntriesUnderTheNamesOfEarlierReleasesAreFoundAndMoveToTheVersionsName)
{
    const std::string store = machine.path(kMachineStore + "Brontel/");
    for (const std::string earlier : {"kept_Ftp.hostentries", "kept-%46tp.hostentries"}) {
        SCOPED_TRACE(earlier);
        const int handle = installed(ftpMapping("Ftp"));
        ASSERT_TRUE(exists(store + "kept-%46tp@1.hostentries"));
        const std::string kept = readFile(store + "kept-%46tp@1.hostentries");
        platform::fileSystem().removeFile(store + "kept-%46tp@1.hostentries");
        writeFile(store + earlier, kept);

        ASSERT_EQ(disable(handle), KELTO_OK);
        EXPECT_EQ(ftpMap(), "<missing>");
        ASSERT_EQ(enable(handle), KELTO_OK);
        EXPECT_FALSE(exists(store + earlier));
        EXPECT_TRUE(exists(store + "kept-%46tp@1.hostentries"));
        ASSERT_EQ(remove(handle), KELTO_OK);
        EXPECT_EQ(ftpMap(), "<missing>");
        EXPECT_EQ(changes(), Tree{});
    }
}

TEST_F(LeftBehind, AnExtensionWhoseKeptEntriesWereDeletedTakesItsChangesOutAsTheFilesShowThem)
{
    const std::string menus = kData + "Corvane/Brontel 2020/en_US/Configuration/Menus/Menus.xml";
    const int handle = installed(menuItem("Deleted"));
    ASSERT_THAT(readFile(machine.path(menus)), HasSubstr("Item_Deleted"));
    const std::string store = machine.path(kMachineStore + "Brontel/");
    ASSERT_TRUE(exists(store + "kept-%44eleted@1.hostentries"));
    platform::fileSystem().removeFile(store + "kept-%44eleted@1.hostentries");
    ASSERT_EQ(remove(handle), KELTO_OK);
    EXPECT_THAT(readFile(machine.path(menus)), Not(HasSubstr("Item_Deleted")));
}

// The file systems fold every letter, not only A to Z: these name one file, or one folder, each.
TEST_F(LeftBehind, PathsThatTheFileSystemTakesForOneAreOnePlaceInTheCatalogue)
{
    const std::vector<std::pair<std::string, std::string>> spellings{
        {"\xC3\x84rger.txt", "\xC3\xA4rger.txt"},
        {"\xC3\x84pfel/a.txt", "\xC3\xA4pfel/a.txt"},
        {"\xE2\x84\xAA.txt", "k.txt"},
    };
    // Windows upper-cases to compare names, and the Kelvin sign stays itself there: its file system keeps that pair
    // apart, and then the test has nothing to show for it.
    const auto fileSystemTakesForOne = [&](const std::string& first, const std::string& second) {
        writeFile(machine.userData("probe/" + first), "");
        const bool isOne = exists(machine.userData("probe/" + second));
        platform::removeTree(machine.userData("probe"));
        return isOne;
    };
    for (const auto& [first, second] : spellings) {
        SCOPED_TRACE(second);
        if (!fileSystemTakesForOne(first, second))
            continue;
        const auto placing = [](const std::string& name, const std::string& path) {
            const size_t slash = path.rfind('/');
            const std::string file = path.substr(slash + 1);
            const std::string folder = slash == std::string::npos ? "" : "/" + path.substr(0, slash);
            return forBrontel(name, "1", fileXml(file, "$userdatafolder/Shared" + folder)).file(file, name);
        };
        const int a = installed(placing("A", first));
        const int b = installed(placing("B", second));
        const std::string path = machine.userData("Shared/" + second);
        EXPECT_EQ(readFile(path), "B");
        ASSERT_EQ(remove(a), KELTO_OK);
        EXPECT_EQ(readFile(path), "B");
        ASSERT_EQ(remove(b), KELTO_OK);
        EXPECT_EQ(changes(), Tree{});

        installed(placing("A", first));
        installed(placing("B", second));
        ASSERT_EQ(remove(handleOf("B")), KELTO_OK);
        EXPECT_EQ(readFile(path), "A");
        ASSERT_EQ(remove(handleOf("A")), KELTO_OK);
        EXPECT_EQ(changes(), Tree{});
    }
}

// The user's copy of a host's file that a change was made in stays when the user or the host changed something
// meanwhile, and the log says so.
TEST_F(LeftBehind, AUsersCopyOfAHostsFileStaysWhenItWasChangedMeanwhile)
{
    const std::string copy = machine.hostConfig(kBrontel, "en_US", "Extensions.txt");
    const std::string hosts = machine.hostPath(kBrontel, "configuration/Extensions.txt");
    const PackageBuilder package = forBrontel("Listed", "1",
                                              "<configuration-changes><extensions-changes><extension-insert "
                                              "extension='LST' description='Lists'/></extensions-changes>"
                                              "</configuration-changes>");
    for (const std::string changer : {"user", "host"}) {
        SCOPED_TRACE(changer);
        const std::string original = readFile(hosts);
        const int handle = installed(package);
        ASSERT_THAT(readFile(copy), HasSubstr("LST"));
        if (changer == "user")
            writeFile(copy, readFile(copy) + "TXT:Notes\n");
        else
            writeFile(hosts, original + "TXT:Notes\n");
        ASSERT_EQ(remove(handle), KELTO_OK);
        EXPECT_THAT(readFile(copy), AllOf(Not(HasSubstr("LST")), HasSubstr(changer == "user" ? "TXT:Notes" : "CSS")));
        EXPECT_THAT(logText(), HasSubstr("Extensions.txt\" stays"));
        platform::fileSystem().removeFile(copy);
        writeFile(hosts, original);
    }
}

// The list of what was made for the hosts is read whole at every change: one grown past its bound is refused, and the
// operation changes nothing.
TEST_F(LeftBehind, AListOfWhatWasMadeForTheHostsThatGrewPastItsBoundIsRefused)
{
    const int handle = installed(ftpMapping("Ftp"));
    const std::string list = machine.userData("Corvane/Addonry ZQ/KL Store/MadeForHosts.txt");
    ASSERT_TRUE(exists(list));
    const std::string map = ftpMap();
    std::filesystem::resize_file(platform::nativePath(list), 17u << 20);
    EXPECT_EQ(remove(handle), KELTO_E_READ_FAILED);
    EXPECT_EQ(ftpMap(), map);
    EXPECT_THAT(logText(), HasSubstr("MadeForHosts.txt"));
}
