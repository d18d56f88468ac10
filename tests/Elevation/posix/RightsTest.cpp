// Rights that the system itself withholds. Only root can take them from itself and give them to a program it starts.
#include "../ElevationTest.h"

#include "platform/FileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/library/LibraryTest.h"

#include <Poco/Process.h>

#include <filesystem>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kelto_test;
namespace fs = std::filesystem;

namespace {

// The same number serves as the uid that a thread takes, as the user that a listener is told to
// expect and as the ending of a socket's name, so these have to agree.
constexpr uid_t kStranger = 54321;

/// For the calling thread alone. A program that it starts has all of root's capabilities again.
void setCapability(int capability, bool isEffective)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface spreads 64 capability bits over two elements and the kernel fills
    // both, so a single struct here would be overrun.
    __user_cap_data_struct sets[2];
    // The sets are read first because capset replaces them whole; the bits that are not meant to
    // change go back as they were.
    ASSERT_EQ(::syscall(SYS_capget, &header, sets), 0);
    // Only the effective bit changes. The permitted one stays, and that is what lets a later call
    // raise the capability again. CAP_DAC_OVERRIDE is 1, so the mask is 1u << 1 = 2; a capability
    // of 32 or more would belong in sets[1].
    sets[0].effective = isEffective ? sets[0].effective | 1u << capability : sets[0].effective & ~(1u << capability);
    ASSERT_EQ(::syscall(SYS_capset, &header, sets), 0);
}

/// Runs on a thread that is another user to its peers, but whom no mode bits stop.
void asStranger(const std::function<void()>& action)
{
    // Linux keeps credentials for each thread, so the caller stays root and the other identity
    // ends with this thread. The join also keeps what the action captured by reference alive.
    std::thread([&] {
        // The C library's own function would change every thread.
        ASSERT_EQ(::syscall(SYS_setresuid, -1, kStranger, -1), 0);
        // Leaving effective uid 0 clears the effective capabilities. The real and saved uid are
        // still 0, so the permitted ones remain and this one can be raised again.
        setCapability(CAP_DAC_OVERRIDE, true);
        action();
    }).join();
}

} // namespace

// Root gives up its own right to pass mode bits, while the server that it starts through
// KELTO_ELEVATE has that right again. An operation that succeeds inside denied() has therefore
// gone through the server.
struct ElevatedRights : LibraryTest {
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        LibraryTest::SetUp();
        setEnvironment("KELTO_ELEVATE", "env -i");
    }

    /// Runs the operation while the caller can write to none of the host's folders.
    int denied(const std::function<int()>& operation) const
    {
        const fs::path folder = platform::nativePath(host);
        ::chmod(folder.c_str(), 0555);
        // This is done anew for each operation, since the one before may have placed files with
        // other modes. Folders keep their search bit, so the caller can still read what is in
        // them.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            ::chmod(entry.path().c_str(), entry.is_directory() ? 0555 : 0444);
        setCapability(CAP_DAC_OVERRIDE, false);
        // Proves that the modes really bind the caller. Without this check an operation that wrote
        // directly would pass unnoticed.
        EXPECT_NE(::mkdir((folder / "probe").c_str(), 0777), 0);
        const int status = operation();
        // The test's own thread needs the right back for whatever it does to the host's folder
        // after the operation.
        setCapability(CAP_DAC_OVERRIDE, true);
        return status;
    }

    /// Puts the files into the host's folder.
    static PackageBuilder tool(const std::string& version, const Tree& files)
    {
        std::string body = R"(<products><product name="Textorn" version="5"/></products>)";
        // The destination is the folder part of the name with its slash: "Tool/deep/b.txt" gives
        // "Tool/deep/". For "a.txt" rfind returns npos, npos + 1 wraps to 0, and the file goes
        // straight into $installfolder/.
        for (const auto& [name, content] : files)
            body += fileXml(name, "$installfolder/" + name.substr(0, name.rfind('/') + 1));
        return PackageBuilder().descriptor(descriptorXml("Tool", version, body)).files(files);
    }

    Tree hostWith(Tree files) const
    {
        // Inserting skips names that are there already, so a file of the package wins over one of
        // the host's with the same name.
        files.insert(original.begin(), original.end());
        return files;
    }

    const std::string host = machine.hostPath(kTextorn);
    // Read while the fixture is constructed, before any test installs something; it needs host,
    // which has to be declared above it.
    const Tree original = readTree(host);
    const Tree first{{"a.txt", "a1"}, {"gone.txt", "g1"}, {"Tool/deep/b.txt", "b1"}, {"Tool/old/c.txt", "c1"}};
    // Against the first version a.txt and b.txt change, gone.txt and Tool/old/c.txt disappear and
    // Tool/new/d.txt is added, so one update has to replace, delete and create.
    const Tree second{{"a.txt", "a2"}, {"Tool/deep/b.txt", "b2"}, {"Tool/new/d.txt", "d2"}};
};

TEST_F(ElevatedRights, APackageIsInstalledUpdatedAndRemovedWhereTheCallerCannotWrite)
{
    ASSERT_EQ(denied([&] { return install(tool("1.0", first)); }), KELTO_OK) << logText();
    EXPECT_EQ(readTree(host), hostWith(first));
    const int server = serverProcessId();
    ASSERT_NE(server, 0);

    ASSERT_EQ(denied([&] { return install(tool("2.0", second)); }), KELTO_OK) << logText();
    EXPECT_EQ(readTree(host), hostWith(second));
    ASSERT_EQ(denied([&] { return disable(lastHandle); }), KELTO_OK) << logText();
    EXPECT_EQ(readTree(host), original);
    ASSERT_EQ(denied([&] { return enable(lastHandle); }), KELTO_OK) << logText();
    EXPECT_EQ(readTree(host), hostWith(second));
    ASSERT_EQ(denied([&] { return remove(lastHandle); }), KELTO_OK) << logText();
    EXPECT_EQ(readTree(host), original);
    EXPECT_EQ(readTree(machine.libraryData("Temp")), Tree());

    // One server has served all five operations; a new one for each would have another process id.
    EXPECT_EQ(serverProcessId(), server);
    KeltoTerminate();
    EXPECT_FALSE(Poco::Process::isRunning(server));
}

TEST_F(ElevatedRights, AFailedUpdateGoesBackThere)
{
    ASSERT_EQ(denied([&] { return install(tool("1.0", first)); }), KELTO_OK) << logText();
    const int handle = lastHandle;
    {
        // The package goes into the store when all its files have been placed.
        const FaultyFileSystem fullDisk("copyFile", "KL Store");
        // The failure comes when the files of 2.0 already stand in the host's folder, so the way
        // back needs the server's rights as well.
        EXPECT_EQ(denied([&] { return install(tool("2.0", second)); }), KELTO_E_COPY_FAILED);
    }
    EXPECT_EQ(readTree(host), hostWith(first));
    EXPECT_EQ(getText(KeltoGetExtensionVersion, handle), "1.0");
    EXPECT_EQ(readTree(machine.libraryData("Temp")), Tree());
}

TEST_F(ElevatedRights, WithoutAServerAnUpdateChangesNothing)
{
    ASSERT_EQ(install(tool("1.0", first)), KELTO_OK) << logText();
    // The program "false" ends at once with a failure and starts nothing. It is set only after the
    // first install, which ran with the test's own rights.
    setEnvironment("KELTO_ELEVATE", "false");
    EXPECT_EQ(denied([&] { return install(tool("2.0", second)); }), KELTO_E_ELEVATION_UNAVAILABLE);
    EXPECT_EQ(readTree(host), hostWith(first));
    EXPECT_EQ(readTree(machine.libraryData("Temp")), Tree());
}

TEST_F(ElevatedRights, TheServerFollowsNoLinkWhenItDeletes)
{
    writeFile(machine.path("work/folder/own.txt"), "own");
    // The link leads to the host's folder. A deletion that went through it would empty that
    // folder, which the last check would show.
    fs::create_directory_symlink(platform::nativePath(host), platform::nativePath(machine.path("work/folder/link")));
    EXPECT_EQ(client().isLink(machine.path("work/folder/link")), kOk);
    EXPECT_EQ(client().deleteFile(machine.path("work/folder")), kOk);
    EXPECT_FALSE(exists(machine.path("work/folder")));
    EXPECT_EQ(readTree(host), original);
}

TEST_F(ElevatedRights, TheServerAnswersOnlyTheUserWhoStartedIt)
{
    ASSERT_EQ(client().exist(host), kOk);
    const std::string socket =
        platform::nativePath(machine.path(".run")) + "/com.corvane.kelto7_0.fileoperationserver.";
    EXPECT_EQ(fs::status(socket + "0").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // The name ends in the uid of the user who looks for it, 0 for root. The link leads the other
    // user's client to root's socket.
    fs::create_symlink(socket + "0", socket + std::to_string(kStranger));
    // The mode bits do not stop this thread, so the refusal has to come from the server itself.
    asStranger([] { EXPECT_THROW(RawEnd(elevated::kPipeName).shakeHands(), RawEnd::Ended); });
    EXPECT_NE(serverProcessId(), 0);
}

TEST_F(ElevatedRights, TheClientTalksOnlyToItsOwnUserOrAnAdministrator)
{
    const std::string name = "\\\\.\\pipe\\test";
    std::unique_ptr<platform::PipeListener> listener;
    std::unique_ptr<platform::Pipe> pipe;

    const platform::Starter stranger{platform::thisProcess().processId, std::to_string(kStranger)};
    ASSERT_EQ(platform::listenOnPipe(name, stranger, listener), platform::kNoError);
    // Here the listener belongs to root and expects the other user, who accepts root as the peer.
    asStranger([&] { EXPECT_EQ(platform::connectToPipe(name, platform::kReadWrite, pipe), platform::kNoError); });

    asStranger([&] { EXPECT_EQ(platform::listenOnPipe(name, stranger, listener), platform::kNoError); });
    const std::string socket = platform::nativePath(machine.path(".run")) + "/test.";
    // Now the roles are reversed: root's client, looking for "/test.0", is led to a socket that
    // the other user listens on.
    fs::create_symlink(socket + std::to_string(kStranger), socket + "0");
    EXPECT_EQ(platform::connectToPipe(name, platform::kReadWrite, pipe), platform::kErrorAccessDenied);
}
