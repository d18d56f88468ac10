// What only Windows does to an extension's life: code pages, the limit on paths, and files that others hold open.
#include "Extension/LifeTest.h"

#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/Program.h"
#include "support/win32/WindowsTest.h"

using namespace kelto_test;
using WindowsLife = LifeTest;

namespace {

// Each file holds its own version as content, so a read tells which version is in place. The last
// name carries it too: "1.0" gives lib/z1.0 and "2.0" gives lib/z2.0, so an update has one file to
// add and one to take away.
PackageBuilder threeFiles(const std::string& version)
{
    return forBrontel("Tool", version, fileXml("lib/", "$installfolder/Tool"))
        .files({{"lib/a", version}, {"lib/held", version}, {"lib/z" + version, version}});
}

} // namespace

TEST_F(WindowsLife, WithPathsThatNoCodePageHoldsAndThatPass260Characters)
{
    SampleHost host = kBrontel;
    host.program = "Program Files (x86)/Корван/Brontel ☂/Brontel.exe";
    machine.addHost(host);
    restartAs("Zoë 日本");

    // The emoji takes two UTF-16 units, so a name has 89. Three names, two separators and ".txt"
    // make 273, past 260 before any folder is put in front, while each single name stays short
    // enough for the file system.
    const std::string name = "Ωμέγα 😀 " + std::string(80, 'x');
    const std::string deep = name + '/' + name + '/' + name + ".txt";
    const auto installVersion = [&](const std::string& version) {
        // One folder of the package goes to two places, so every step below is checked in the
        // host's folder and in the user's.
        const std::string body = fileXml("ñ/", "$installfolder/工具") + fileXml("ñ/", "$userdatafolder/工具");
        const std::string path = forBrontel("Outil é", version, body)
                                     .file("ñ/" + deep, version)
                                     .sign(CertificateAuthority().issueForSigner("X"))
                                     .write(machine.home("Téléchargés/包 " + version + ".qbk"));
        return KeltoInstallExtension(path.c_str(), &caller.callbacks, &lastHandle);
    };
    const auto expectPlaced = [&](const Tree& tree) {
        EXPECT_EQ(readTree(machine.hostPath(host, "工具")), tree);
        EXPECT_EQ(readTree(machine.userData("工具")), tree);
    };

    ASSERT_EQ(installVersion("1.0"), KELTO_OK) << logText();
    expectPlaced({{deep, "1.0"}});
    EXPECT_THAT(installedFiles(lastHandle), testing::Contains(machine.userData("工具/" + deep)));
    ASSERT_EQ(disable(lastHandle), KELTO_OK);
    expectPlaced({});

    restartAs("Zoë 日本");
    // With the package gone and the library restarted, enabling can draw only on what the library
    // itself kept on the disk.
    platform::removeTree(machine.home("Téléchargés"));
    ASSERT_EQ(enable(lastHandle), KELTO_OK);
    expectPlaced({{deep, "1.0"}});
    ASSERT_EQ(installVersion("2.0"), KELTO_OK);
    expectPlaced({{deep, "2.0"}});
    ASSERT_EQ(remove(lastHandle), KELTO_OK);
    expectPlaced({});
    EXPECT_THAT(logText(), testing::HasSubstr("[Trace]"));
}

TEST_F(WindowsLife, AFileThatAnotherProcessHoldsFailsTheInstallAndAllIsPutBack)
{
    const std::string held = machine.path(kHost + "Tool/held");
    writeFile(held, "the host's");

    // First over a file of the host, then as an update.
    for (const char* version : {"1.0", "2.0"}) {
        // Share 0 shuts out every other open; FILE_SHARE_READ lets others read the file but
        // neither write nor delete it.
        for (const DWORD share : {0, FILE_SHARE_READ}) {
            // Makes the present state the one that changes() compares with, so in the second round
            // an installed 1.0 has to come back whole.
            acceptChanges();
            const Texts rowsBefore = rows();
            {
                // The holder's scope ends before the comparison, since with share 0 the file could
                // not be opened to be read.
                const HeldFile holder(held, share);
                EXPECT_EQ(install(threeFiles(version)), KELTO_E_SHARING_VIOLATION);
                EXPECT_EQ(returnData("msgfilepathsource"), held) << version << " shared " << share;
            }
            EXPECT_EQ(changes(), Tree{});
            EXPECT_EQ(rows(), rowsBefore);
        }
        // With the file let go the same package installs, which also gives the next round its 1.0
        // to update.
        installed(threeFiles(version));
        EXPECT_EQ(readFile(held), version);
    }
}

TEST_F(WindowsLife, AFileThatAnotherProcessHoldsFailsTheRemovalUntilItIsLetGo)
{
    const int handle = installed(threeFiles("1.0"));
    {
        const HeldFile holder(machine.path(kHost + "Tool/held"));
        EXPECT_EQ(disable(handle), KELTO_E_SHARING_VIOLATION);
        EXPECT_EQ(remove(handle), KELTO_E_SHARING_VIOLATION);
        // A refused removal leaves the extension in the catalogue under the same handle, so the
        // later attempt can use it.
        EXPECT_EQ(handleOf("Tool"), handle);
    }
    EXPECT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(changes(), Tree{});
}

TEST(WindowsLibrary, WorksOnTheRealFoldersOfTheMachine)
{
    if (!isUnderWine())
        GTEST_SKIP() << "would change the machine that it runs on";
    const RealMachineLibrary realMachine;
    const TestMachine machine;
    const std::string package = PackageBuilder()
                                    .descriptor(descriptorXml("Réel", "1.0", fileXml("é.txt", "$userdatafolder")))
                                    .file("é.txt", "real")
                                    .write(machine.path("Réel.qbk"));
    setEnvironment("KELTO_ROOT", "");
    // Every call is a process of its own, so the removal finds by name what the install left on
    // the disk.
    const auto ctl = [](const Texts& arguments) {
        const std::string program = platform::besideOwnModule("keltoctl.exe");
        return platform::runProgram(program, arguments, std::chrono::minutes(5)).exitCode;
    };
    // Taken from the real environment, not from the test machine; value() throws where APPDATA is
    // not set, which fails the test.
    const std::string placed = platform::joinPath(platform::environmentVariable("APPDATA").value(), "é.txt");

    EXPECT_EQ(ctl({"install", package, "--yes"}), 0);
    EXPECT_EQ(readFile(placed), "real");
    EXPECT_EQ(ctl({"remove", "Réel"}), 0);
    EXPECT_FALSE(exists(placed));
}
