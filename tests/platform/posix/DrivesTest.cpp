/*
 * Checks how Windows drive paths map to folders of a POSIX system, along with running programs and
 * making private folders. Tests change the disk directly through std::filesystem and streams,
 * behind the back of the platform layer, and then look again through drive paths. Two tests use
 * inotify to count how often a folder is listed, which shows whether its names are remembered
 * between calls.
 */
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Program.h"
#include "support/TestMachine.h"

#include <Poco/Exception.h>

#include <filesystem>
#include <fstream>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelto_test;
using platform::nativePath;
namespace fs = std::filesystem;

/// The folders that IN_OPEN events of `events` say were listed.
static int listingsSeen(int events)
{
    // Events are read in place as structs, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[16384];
    int listings = 0;
    // The descriptor must be non-blocking: once the queue is empty, read returns -1 and ends the
    // loop.
    for (ssize_t size; (size = read(events, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<inotify_event*>(buffer + at);
            // Opening a file inside the watched folder also raises IN_OPEN; only events with
            // IN_ISDIR are about a folder.
            listings += (event->mask & IN_ISDIR) != 0;
            // Each event is followed by a name of len bytes, so the steps vary in size.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return listings;
}

TEST(Drives, ALinuxPathLiesOnDriveZAndNothingLeadsOutOfDriveC)
{
    const TestMachine machine;
    writeFile("C:\\a\\b.txt", "b");
    const std::string root = nativePath("C:\\");
    EXPECT_THAT(platform::absolutePath(root), testing::StartsWith("Z:\\"));
    EXPECT_EQ(readFile(root + "/a/b.txt"), "b");
    EXPECT_EQ(readFile(fs::relative(root + "/a/b.txt")), "b");
    // The steps up end at the root of drive C, so etc is looked for inside the machine's folder
    // and not at the system's root.
    EXPECT_EQ(nativePath("C:\\..\\..\\etc"), root + "/etc");
    EXPECT_THROW(platform::createFolders("D:\\a\\b"), Poco::PathNotFoundException);
}

TEST(Drives, SeeWhatOtherProgramsDoToAFolder)
{
    const TestMachine machine;
    writeFile("C:\\a\\first", "");
    const std::string folder = nativePath("C:\\a");
    // Written past the platform layer after the folder was already in use, so names remembered
    // from before must be brought up to date.
    std::ofstream(folder + "/Late") << "x";
    EXPECT_EQ(readFile("C:\\A\\LATE"), "x");
    fs::rename(folder + "/Late", folder + "/Other");
    EXPECT_FALSE(exists("C:\\A\\LATE"));
    EXPECT_TRUE(exists("C:\\A\\OTHER"));
}

TEST(Drives, DoNotReadAFolderAgainForEachNewFile)
{
    const TestMachine machine;
    // The folder has to exist before it can be watched, and anything read while making it is not
    // counted.
    writeFile("C:\\many\\first", "");
    const int events = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(inotify_add_watch(events, nativePath("C:\\many").c_str(), IN_OPEN), 0);
    for (int i = 0; i < 100; ++i)
        writeFile("C:\\MANY\\file" + std::to_string(i), "");
    EXPECT_EQ(listingsSeen(events), 0);
    close(events);
}

TEST(Drives, TellAFolderFromTheOneThatTookItsPlace)
{
    const TestMachine machine;
    writeFile("C:\\a\\first", "1");
    EXPECT_EQ(readFile("C:\\a\\FIRST"), "1");
    const std::string folder = nativePath("C:\\a");
    // The same path now leads to another folder, so names remembered by path alone would still
    // show FIRST.
    fs::rename(folder, folder + ".old");
    fs::create_directory(folder);
    std::ofstream(folder + "/Second") << "2";
    EXPECT_FALSE(exists("C:\\a\\FIRST"));
    EXPECT_EQ(readFile("C:\\a\\SECOND"), "2");
    // The folder that moved away is still known under its new name.
    EXPECT_EQ(readFile("C:\\a.old\\FIRST"), "1");
}

TEST(Drives, KeepTheFoldersInUseKnownWhileManyOthersComeAndGo)
{
    const TestMachine machine;
    writeFile("C:\\busy\\first", "");
    const int events = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(inotify_add_watch(events, nativePath("C:\\busy").c_str(), IN_OPEN), 0);
    // Each round visits one new folder and then the busy one. If room for remembered folders is
    // limited, the busy one must not be the one that is dropped.
    for (int i = 0; i < 1500; ++i) {
        writeFile("C:\\many\\f" + std::to_string(i) + "\\x", "");
        writeFile("C:\\busy\\file" + std::to_string(i), "");
    }
    EXPECT_EQ(listingsSeen(events), 0);
    close(events);
    // The earliest of the 1500 folders must still be found, in another letter case.
    EXPECT_TRUE(exists("C:\\MANY\\F0\\X"));
    EXPECT_TRUE(exists("C:\\busy\\FILE1499"));
}

TEST(Links, AreFollowedNeitherByDeletingNorByOpeningAFolderToAll)
{
    const TestMachine machine;
    writeFile("C:\\keep\\secret", "s");
    writeFile("C:\\shared; x\\own", "o");
    const std::string secret = nativePath("C:\\keep\\secret");
    const std::string shared = nativePath("C:\\shared; x");
    // A hard link shares the file's mode, so changing /hard would change this mode too; the
    // symbolic link leads to the same file through its folder.
    fs::permissions(secret, fs::perms::owner_read);
    fs::create_directory_symlink(nativePath("C:\\keep"), shared + "/link");
    fs::create_hard_link(secret, shared + "/hard");

    EXPECT_EQ(platform::grantAllUsers("C:\\shared; x\\"), platform::GrantResult::Started);
    EXPECT_EQ(fs::status(shared).permissions(), fs::perms::all);
    // Readable by all, and nobody else's to change.
    EXPECT_EQ(fs::status(shared + "/own").permissions(), fs::perms(0644));
    // Still readable by the owner alone, although both links in the opened folder lead here.
    EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read);

    // Deletes the links themselves; what they lead to stays.
    platform::removeTree("C:\\shared; x");
    EXPECT_FALSE(exists("C:\\shared; x"));
    EXPECT_EQ(readFile("C:\\keep\\secret"), "s");
}

TEST(Programs, AreEndedAndReapedWhenTheirTimeRunsOut)
{
    using namespace std::chrono_literals;
    // With sh -c the first argument after the script becomes $0, so the output shows that "a b"
    // arrived as one argument.
    const auto done = platform::runProgram("/bin/sh", {"-c", "echo \"$0\"; exit 3", "a b"}, 60s);
    EXPECT_EQ(done.output, "a b\n");
    EXPECT_EQ(done.exitCode, 3);
    // The second script closes its output at once, so the end of output must not be taken for the
    // end of the program.
    for (const char* script : {"exec sleep 60", "exec sleep 60 >&-"})
        EXPECT_TRUE(platform::runProgram("/bin/sh", {"-c", script}, 50ms).timedOut);
    // -1 means that no child is left at all; one still running would give 0, and one not yet
    // reaped would give its id.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_THROW(platform::runProgram("/no/such/program", {}, 1s), Poco::SystemException);
}

TEST(PrivateFolders, AreMadeOnlyWhereNoOtherUserCanRenameAFolderOnTheWay)
{
    const TestMachine machine;
    platform::createFolders("C:\\closed");
    // The folders above the test machine belong to the environment. If another user could rename
    // one of them, refusal is the right answer and the rest cannot be tested.
    try {
        platform::fileSystem().createPrivateFolder("C:\\closed\\mine");
    } catch (const Poco::FileAccessDeniedException&) {
        GTEST_SKIP() << "another user may rename a folder on the way to the build";
    }
    EXPECT_EQ(fs::status(nativePath("C:\\closed\\mine")).permissions(), fs::perms::owner_all);
    // An existing folder is not taken over, not even one made a moment ago.
    EXPECT_THROW(platform::fileSystem().createPrivateFolder("C:\\closed\\mine"), Poco::FileExistsException);

    // Open to all above the folder that it is made in, and then only as /tmp is.
    platform::createFolders("C:\\open\\deeper");
    fs::permissions(nativePath("C:\\open"), fs::perms::all);
    // The open folder is two levels up, so the check has to cover the whole way and not just the
    // direct parent.
    EXPECT_THROW(platform::fileSystem().createPrivateFolder("C:\\open\\deeper\\mine"), Poco::FileAccessDeniedException);
    EXPECT_FALSE(exists("C:\\open\\deeper\\mine"));
    // With the sticky bit, other users may not rename or delete entries they do not own, which
    // makes an open folder acceptable.
    fs::permissions(nativePath("C:\\open"), fs::perms::all | fs::perms::sticky_bit);
    EXPECT_NO_THROW(platform::fileSystem().createPrivateFolder("C:\\open\\deeper\\mine"));
}
