// What another local user can do to a caller that is an ordinary user, not root, through the folders that they share.
// Root passes checks that an ordinary caller does not, and may set bits that it may not. The caller is a worker
// process that takes a user id of its own before it loads the library's work; the other user is a program that takes
// another (support/stranger). Only root can start both.
#include "Extension/LifeTest.h"

#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/Program.h"
#include "support/OtherUser.h"

#include <Poco/Process.h>

#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kelto_test;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kCaller = 54322;

std::string native(const std::string& path)
{
    return platform::nativePath(path);
}

/// Runs the other user's part and gives its exit code: 0 when all of it worked, 1 when the system refused some of it.
int stranger(const std::string& action, const std::string& path, const std::string& argument)
{
    const std::vector<std::string> arguments{std::to_string(kStranger), action, path, argument};
    Poco::ProcessHandle process =
        Poco::Process::launch(native(platform::besideOwnModule("KeltoTestStranger.exe")), arguments);
    return process.wait();
}

/// Gives a folder and all in it to `user`, as if that user had made it.
void giveTo(const std::string& folder, uid_t user)
{
    const fs::path root = native(folder);
    ::lchown(root.c_str(), user, user);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        ::lchown(entry.path().c_str(), user, user);
}

/// The folders in which an operation may keep its own work, by their place on the disk.
std::vector<fs::path> workFolders(const std::vector<std::string>& places)
{
    std::vector<fs::path> found;
    for (const std::string& place : places) {
        if (!fs::is_directory(native(place)))
            continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(native(place)))
            if (entry.path().filename().string().starts_with("TMP_"))
                found.push_back(entry.path());
    }
    return found;
}

class OrdinaryCaller : public LifeTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        if (const std::string closed = folderClosedToOthers(native(machine.path())); !closed.empty())
            GTEST_SKIP() << "another user cannot pass " << closed;
        LifeTest::SetUp();
        KeltoTerminate();
        giveTo(machine.home(), kCaller);
        setEnvironment("KELTO_TEST_AS_USER", std::to_string(kCaller));
    }

    void TearDown() override { setEnvironment("KELTO_TEST_AS_USER", ""); }

    /// The elevated route, for a caller that is an ordinary user: a set-uid starter of the machine's own.
    void giveTheElevatedRoute()
    {
        const std::string starter = native(machine.path("elevate"));
        fs::copy_file(native(platform::besideOwnModule("KeltoTestElevate.exe")), starter);
        ASSERT_EQ(::chown(starter.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(starter.c_str(), 04755), 0);
        setEnvironment("KELTO_ELEVATE", starter);
    }

    platform::ProgramResult runWorker(const Texts& arguments) const
    {
        return platform::runProgram(platform::besideOwnModule("KeltoTestWorker.exe"), arguments,
                                    std::chrono::minutes(2));
    }

    /// Whether the other user can read or list anything in the operations' work folders, or change any of it.
    void expectClosedToTheStranger(const std::vector<fs::path>& folders) const
    {
        for (const fs::path& folder : folders) {
            SCOPED_TRACE(folder.string());
            EXPECT_EQ(stranger("read", folder.string(), "-"), 1);
            EXPECT_EQ(stranger("swap", folder.string(), native(replacement)), 1);
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
                EXPECT_EQ(stranger("read", entry.path().string(), "-"), 1) << entry.path();
                EXPECT_EQ(stranger("write", entry.path().string(), "planted"), 1) << entry.path();
            }
        }
    }

    /// Installs as the caller, and runs `meanwhile` as soon as the install comes to the first file call that matches
    /// `pattern` (as the worker matches it), while it waits there. Gives the worker's output.
    std::string installPausedAt(const std::string& package, const std::string& pattern,
                                const std::function<void()>& meanwhile)
    {
        const std::string signals = machine.path("signals");
        platform::createFolders(signals);
        ::chmod(native(signals).c_str(), 0777);
        auto worker = std::async(std::launch::async, [&] {
            return platform::runProgram(platform::besideOwnModule("KeltoTestWorker.exe"),
                                        {"pause", package, pattern, native(signals)}, std::chrono::minutes(2));
        });
        for (int wait = 0; wait < 3000 && !fs::exists(native(signals + "/paused")) &&
                           worker.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready;
             ++wait) {
        }
        const bool isPaused = fs::exists(native(signals + "/paused"));
        if (isPaused)
            meanwhile();
        writeFile(signals + "/go on", "");
        const std::string output = worker.get().output;
        EXPECT_TRUE(isPaused) << output << logText();
        return output;
    }

    const std::string sharedTemp = machine.libraryData("Temp");
    const std::string privateFolder = machine.userData("Corvane/Addonry ZQ/Private");
    /// What the other user puts in the place of what he can swap.
    const std::string replacement = machine.path("replacement");
};

} // namespace

// The other user would put his own files in the place of the signed package's, which the install then places.
TEST_F(OrdinaryCaller, CannotHaveItsUnpackedPackageSwappedWhileTheInstallWaits)
{
    const auto page = [](const std::string& content) {
        return forBrontel("Page", "1", fileXml("page.html", "$userdatafolder/Pages")).file("page.html", content);
    };
    const std::string package = writePackage(page("the package's"));
    page("planted").writeUnpacked(replacement);
    giveTo(replacement, kStranger);

    size_t found = 0;
    int written = -1;
    int swapped = -1;
    const std::string output = installPausedAt(package, "Pages", [&] {
        for (const fs::path& unpacked : workFolders({sharedTemp, privateFolder})) {
            ++found;
            written = stranger("write", (unpacked / "page.html").string(), "planted");
            swapped = stranger("swap", unpacked.string(), native(replacement));
        }
    });
    EXPECT_THAT(output, HasSubstr("done"));
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(written, 1) << "the other user could not even try";
    EXPECT_EQ(swapped, 1);
    EXPECT_EQ(readFile(machine.userData("Pages/page.html")), "the package's");
    EXPECT_TRUE(workFolders({sharedTemp, privateFolder}).empty());
}

// The elevated server copies the package's files into the host's folder, and what the install replaced back from where
// it was set aside. Neither can the other user swap, nor read what was the caller's alone, while the install runs or
// after it was killed.
TEST_F(OrdinaryCaller, CannotChangeOrReadWhatTheElevatedServerCopiesWhileTheInstallRunsOrAfterItWasKilled)
{
    giveTheElevatedRoute();
    const std::string notes = machine.hostPath(kBrontel, "notes.txt");
    const std::string secret = machine.userData("secret.txt");
    writeFile(notes, "the host's");
    writeFile(secret, "the caller's alone");
    ASSERT_EQ(::chown(native(secret).c_str(), kCaller, kCaller), 0);
    ASSERT_EQ(::chmod(native(secret).c_str(), 0600), 0);
    const auto notesPackage = [](const std::string& content) {
        return forBrontel("Notes", "1",
                          fileXml("notes.txt", "$installfolder") + fileXml("secret.txt", "$userdatafolder"))
            .files({{"notes.txt", content}, {"secret.txt", content}});
    };
    const std::string package = writePackage(notesPackage("its"));
    notesPackage("planted").writeUnpacked(replacement);
    giveTo(replacement, kStranger);
    const Tree hostBefore = readTree(machine.hostPath(kBrontel));

    size_t found = 0;
    const std::string output = installPausedAt(package, "KL Store\\Brontel", [&] {
        const std::vector<fs::path> running = workFolders({sharedTemp, privateFolder});
        found = running.size();
        expectClosedToTheStranger(running);
    });
    EXPECT_THAT(output, HasSubstr("done")) << logText();
    EXPECT_EQ(found, 2u);
    EXPECT_EQ(readFile(notes), "its");
    EXPECT_THAT(runWorker({"remove", "Notes", "0"}).output, HasSubstr("done")) << logText();
    EXPECT_EQ(readTree(machine.hostPath(kBrontel)), hostBefore);
    EXPECT_EQ(readFile(secret), "the caller's alone");

    // Killed after it placed, and before its commit: what it set aside stays on the disk until the next operation,
    // which gives the host's file back through the elevated server.
    EXPECT_THAT(runWorker({"killat", package, "KL Store\\Brontel"}).output, testing::Not(HasSubstr("done")));
    EXPECT_EQ(readFile(secret), "its");
    EXPECT_EQ(readFile(notes), "its");
    const std::vector<fs::path> left = workFolders({sharedTemp, privateFolder});
    EXPECT_EQ(left.size(), 2u);
    expectClosedToTheStranger(left);
    const std::string page =
        writePackage(forBrontel("Page", "1", fileXml("page.html", "$userdatafolder/Pages")).file("page.html", "p"));
    EXPECT_THAT(runWorker({"install", page, "0"}).output, HasSubstr("done")) << logText();
    EXPECT_EQ(readTree(machine.hostPath(kBrontel)), hostBefore);
    EXPECT_EQ(readFile(secret), "the caller's alone");
    EXPECT_TRUE(workFolders({sharedTemp, privateFolder}).empty());
}

// What an extension's changes found of the host's is kept in the machine's store, which every user can write to. A
// start, root's too, leaves each kept file its owner's alone to change; one that another user may write all the same
// is refused, and the removal changes nothing of the caller's host configuration.
TEST_F(OrdinaryCaller, KeptHostEntriesStayItsOwnToChange)
{
    const std::string map = machine.hostConfig(kBrontel, "en_US", "FTPExtensionMap.txt");
    writeFile(map, "GIF\tBINARY\nPHP\tASCII\n");
    giveTo(machine.home(), kCaller);
    const std::string package =
        writePackage(forBrontel("Mapping", "1",
                                "<configuration-changes><ftp-extension-map-changes><ftp-extension-insert "
                                "extension='PHP' type='BINARY'/></ftp-extension-map-changes></configuration-changes>"));
    ASSERT_THAT(runWorker({"install", package, "0"}).output, HasSubstr("done")) << logText();
    std::string kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(native(machine.path(kMachineStore + "Brontel"))))
        if (entry.path().extension() == ".hostentries")
            kept = entry.path().string();
    ASSERT_FALSE(kept.empty());
    std::string planted = readFile(kept);
    ASSERT_NE(planted.find("+PHP%09ASCII"), std::string::npos) << planted;
    planted.replace(planted.rfind("+PHP%09ASCII"), 12, "+PHP%09PLANTED");

    // As an administrator's session would, before the other user comes.
    ASSERT_EQ(start(), KELTO_OK) << logText();
    KeltoTerminate();
    EXPECT_EQ(stranger("write", kept, planted), 1);
    const std::string before = readFile(map);

    // As a start opened it to all before.
    ASSERT_EQ(::chmod(kept.c_str(), 0666), 0);
    ASSERT_EQ(stranger("write", kept, planted), 0);
    EXPECT_THAT(runWorker({"remove", "Mapping", "0"}).output, testing::Not(HasSubstr("done")));
    EXPECT_EQ(readFile(map), before);
    EXPECT_THAT(logText(), HasSubstr(fs::path(kept).filename().string()));
}

// Whoever can open a lock of operations can hold it for as long as he likes. The other user can open neither the
// machine's, which only administrators open (the elevated server shares it for the caller), nor the caller's own; so
// the caller's operations never wait for him, and what a stopped one kept, in the caller's store and beside the
// machine's, is settled by the next operation.
TEST_F(OrdinaryCaller, ALockThatAnotherUserHoldsLeavesTheCallersOwnWorkToBeSettled)
{
    giveTheElevatedRoute();
    const std::string notes = machine.hostPath(kBrontel, "notes.txt");
    const std::string secret = machine.userData("secret.txt");
    writeFile(notes, "the host's");
    writeFile(secret, "the caller's alone");
    ASSERT_EQ(::chown(native(secret).c_str(), kCaller, kCaller), 0);
    const std::string signals = machine.path("signals");
    platform::createFolders(signals);
    ::chmod(native(signals).c_str(), 0777);
    const std::string machineLock = machine.libraryData("Replaced/operations.lock");
    ASSERT_TRUE(exists(machineLock));
    // He holds what he can get of each lock until the end; what he cannot get ends him at once.
    std::vector<Poco::ProcessHandle> holders;
    std::vector<bool> hasEnded;
    for (const std::string& lock : {machineLock, machine.userData("Corvane/Addonry ZQ/operations.lock")}) {
        const std::string held = signals + "/" + std::to_string(holders.size());
        holders.push_back(Poco::Process::launch(native(platform::besideOwnModule("KeltoTestStranger.exe")),
                                                {std::to_string(kStranger), "lock", native(lock), native(held)}));
        int ended = -1;
        for (int wait = 0; wait < 3000 && !fs::exists(native(held)) && (ended = holders.back().tryWait()) < 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        hasEnded.push_back(ended >= 0);
        EXPECT_EQ(ended, 1) << lock;
        EXPECT_FALSE(fs::exists(native(held))) << lock;
    }

    const std::string mine = writePackage(
        forBrontel("Mine", "1", fileXml("secret.txt", "$userdatafolder") + fileXml("notes.txt", "$installfolder"))
            .files({{"secret.txt", "its"}, {"notes.txt", "its"}}));
    EXPECT_THAT(runWorker({"killat", mine, "KL Store\\Brontel"}).output, testing::Not(HasSubstr("done")));
    EXPECT_EQ(readFile(secret), "its");
    EXPECT_EQ(readFile(notes), "its");
    EXPECT_THAT(runWorker({"start", "-", "0"}).output, HasSubstr("done")) << logText();
    EXPECT_EQ(readFile(secret), "the caller's alone");
    const std::string page =
        writePackage(forBrontel("Page", "1", fileXml("page.html", "$userdatafolder/Pages")).file("page.html", "p"));
    EXPECT_THAT(runWorker({"install", page, "0"}).output, HasSubstr("done")) << logText();
    EXPECT_THAT(runWorker({"remove", "Page", "0"}).output, HasSubstr("done")) << logText();
    EXPECT_THAT(logText(), testing::Not(HasSubstr("held elsewhere")));
    for (size_t holder = 0; holder < holders.size(); ++holder) {
        if (!hasEnded[holder]) {
            Poco::Process::kill(holders[holder]);
            holders[holder].wait();
        }
    }

    EXPECT_EQ(readFile(notes), "the host's");
    EXPECT_FALSE(exists(machine.userData("Pages/page.html")));
    EXPECT_TRUE(fs::is_empty(native(machine.userData("Corvane/Addonry ZQ/Journal")))) << logText();
    EXPECT_TRUE(workFolders({sharedTemp, privateFolder}).empty());
    for (const fs::directory_entry& entry : fs::directory_iterator(native(machine.libraryData("Replaced"))))
        EXPECT_EQ(entry.path().filename(), "operations.lock") << "a kept place is left";
}
