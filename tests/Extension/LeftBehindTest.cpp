// A removal leaves nothing of what the extension brought, in the lives that once left something.
#include "Extension/LifeTest.h"

#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <Poco/String.h>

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

namespace {

/// A host's configuration file that a change makes the user's copy of, and that a package may place as its own file.
struct HeldFile {
    std::string name;
    std::string products;
    std::string change;
    /// What the change puts into the file.
    std::string entry;
    /// Where the package places its own file.
    std::string destination;
    /// The user's copy, and the host's own file.
    std::string copy;
    std::string hosts;
    /// The package's own file is the host's with this replaced by that.
    std::pair<std::string, std::string> own;
};

std::vector<HeldFile> heldFiles(const SampleHosts& machine)
{
    const std::string brontel = R"(<products><product name="Brontel"/></products>)";
    const auto copy = [&](const std::string& file) { return machine.hostConfig(kBrontel, "en_US", file); };
    const auto hosts = [&](const std::string& file) { return machine.hostPath(kBrontel, "configuration/" + file); };
    return {
        {"Menus.xml",
         brontel,
         "<menu-insert appendTo='Menu_File'><menuitem id='Item_Held'/></menu-insert>",
         "Item_Held",
         "$brontel/Configuration/Menus",
         copy("Menus/Menus.xml"),
         hosts("Menus/menus.xml"),
         {"name=\"Exit\"", "name=\"Quit\""}},
        {"Extensions.txt",
         brontel,
         "<extensions-changes><extension-insert extension='HLD' description='Held'/></extensions-changes>",
         "HLD",
         "$brontel/Configuration",
         copy("Extensions.txt"),
         hosts("Extensions.txt"),
         {"CSS:Style Sheets", "CSS:Own Sheets"}},
        {"FTPExtensionMap.txt",
         brontel,
         "<ftp-extension-map-changes><ftp-extension-insert extension='HLD' type='BINARY'/>"
         "</ftp-extension-map-changes>",
         "HLD",
         "$brontel/Configuration",
         copy("FTPExtensionMap.txt"),
         hosts("FTPExtensionMap.txt"),
         {"GIF\tBINARY", "GIF\tASCII"}},
        {"toolConfig.xml",
         R"(<products><product name="Strobix"/></products>)",
         "<toolpanel-changes><toolpanel-item-insert name='Held'/></toolpanel-changes>",
         "\"Held\"",
         "$strobix/Tools",
         machine.hostConfig(kStrobix, "en_US", "Tools/toolConfig.xml"),
         machine.hostPath(kStrobix, "Common/First Run/Tools/toolConfig.xml"),
         {"Lasso", "Rope"}},
    };
}

PackageBuilder changing(const HeldFile& file)
{
    return PackageBuilder().descriptor(
        descriptorXml("A", "1", file.products + "<configuration-changes>" + file.change + "</configuration-changes>"));
}

/// Version 1 places its own file over the user's copy; version 2 places another beside it.
PackageBuilder placing(const HeldFile& file, int version)
{
    const std::string placed = version == 1 ? file.name : "other.txt";
    const std::string hosts = readFile(file.hosts);
    return PackageBuilder()
        .descriptor(descriptorXml("B", std::to_string(version), file.products + fileXml(placed, file.destination)))
        .file(placed, version == 1 ? Poco::replace(hosts, file.own.first, file.own.second) : "other");
}

} // namespace

// A package that placed its own file over the user's copy of a host's configuration file: the copy is kept, and the
// changes that are made or taken out meanwhile are made in it too, so that it comes back as the extensions that are
// still there want it, and goes once none of them does. Each life is a list of steps of A, which changes the file, and
// B, which places it: d disable, e enable, u update to a version that no longer places it, r remove.
TEST_F(LeftBehind, AUsersCopyUnderAPackagesOwnFileComesBackAsTheChangesWantItAndGoesWithTheLast)
{
    const std::vector<std::string> lives{
        "Ar Br",    "Br Ar",    "Ad Br Ae Ar",    "Ad Ae Br Ar",       "Bd Be Ar Br",
        "Bu Ar Br", "Ar Bu Br", "Ad Bu Ae Br Ar", "Ad Bd Ae Be Ar Br",
    };
    for (const HeldFile& file : heldFiles(machine)) {
        for (const std::string& life : lives) {
            SCOPED_TRACE(file.name + " | " + life);
            ASSERT_FALSE(exists(file.copy));
            installed(changing(file));
            ASSERT_THAT(readFile(file.copy), HasSubstr(file.entry));
            installed(placing(file, 1));
            bool aIsOn = true;
            bool bHolds = true;
            for (const std::string& step : words(life)) {
                const char what = step[1];
                const int handle = handleOf(step.substr(0, 1));
                ASSERT_EQ(what == 'u'   ? install(placing(file, 2))
                          : what == 'd' ? disable(handle)
                          : what == 'e' ? enable(handle)
                                        : remove(handle),
                          KELTO_OK)
                    << step;
                (step[0] == 'A' ? aIsOn : bHolds) = what == 'e';
                if (bHolds)
                    EXPECT_THAT(readFile(file.copy), HasSubstr(file.own.second)) << step;
                else if (aIsOn)
                    EXPECT_THAT(readFile(file.copy), HasSubstr(file.entry)) << step;
                else
                    EXPECT_FALSE(exists(file.copy)) << step;
            }
            EXPECT_EQ(changes(), Tree{});
            EXPECT_THAT(logText(), Not(HasSubstr(file.name + "\" stays")));
        }
    }
}

// What the user or the host changed while the package's own file held the place keeps the user's copy there.
TEST_F(LeftBehind, AUsersCopyUnderAPackagesOwnFileStaysWhenItWasChangedMeanwhile)
{
    for (const HeldFile& file : heldFiles(machine)) {
        if (file.name != "Extensions.txt")
            continue;
        const std::string original = readFile(file.hosts);
        for (const std::string changer : {"user", "host"}) {
            SCOPED_TRACE(changer);
            installed(changing(file));
            if (changer == "user")
                writeFile(file.copy, readFile(file.copy) + "TXT:Notes\n");
            installed(placing(file, 1));
            if (changer == "host")
                writeFile(file.hosts, original + "TXT:Notes\n");
            ASSERT_EQ(remove(handleOf("A")), KELTO_OK);
            EXPECT_THAT(logText(), HasSubstr(file.name + "\" stays once it comes back"));
            ASSERT_EQ(remove(handleOf("B")), KELTO_OK);
            EXPECT_THAT(readFile(file.copy), AllOf(Not(HasSubstr(file.entry)), Not(HasSubstr(file.own.second)),
                                                   HasSubstr(changer == "user" ? "TXT:Notes" : "CSS:Style")));
            platform::fileSystem().removeFile(file.copy);
            writeFile(file.hosts, original);
        }
    }
}

// The same for a list of plug-ins that the library made, and a package's own list over it.
TEST_F(LeftBehind, AListOfPlugInsUnderAPackagesOwnListComesBackAsThePlugInsWantItAndGoesWithTheLast)
{
    const std::string folvane = R"(<products><product name="Folvane"/></products>)";
    const PackageBuilder plugIn =
        PackageBuilder()
            .descriptor(descriptorXml("P", "1",
                                      folvane + fileXml("p.plug", "$folvane_user/Plug-ins", "file-type='plugin'"),
                                      "plugin-manager-type='current-user'"))
            .file("p.plug", "plug-in");
    const PackageBuilder ownList =
        PackageBuilder()
            .descriptor(descriptorXml("B", "1", folvane + fileXml("PluginConfig.txt", "$folvane_user/$locale")))
            .file("PluginConfig.txt", "\xEF\xBB\xBF=Path\n=Include\n=Exclude\n=ExcludeRequired\n");
    const std::string list = machine.userData("Corvane/Folvane 2020/en_US/PluginConfig.txt");
    for (const std::string life : {"Pr Br", "Br Pr", "Pd Br Pe Pr", "Pd Pe Br Pr"}) {
        SCOPED_TRACE(life);
        installed(plugIn);
        ASSERT_THAT(readFile(list), HasSubstr("p.plug"));
        installed(ownList);
        bool pIsOn = true;
        bool bHolds = true;
        for (const std::string& step : words(life)) {
            const int handle = handleOf(step.substr(0, 1));
            ASSERT_EQ(step[1] == 'd'   ? disable(handle)
                      : step[1] == 'e' ? enable(handle)
                                       : remove(handle),
                      KELTO_OK)
                << step;
            (step[0] == 'P' ? pIsOn : bHolds) = step[1] == 'e';
            if (!bHolds) {
                EXPECT_EQ(readFile(list).find("p.plug") != std::string::npos, pIsOn) << step;
            }
        }
        EXPECT_EQ(changes(), Tree{});
    }
}
