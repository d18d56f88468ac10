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
constexpr uid_t kStranger = 54321;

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
};

} // namespace

// The other user would put his own files in the place of the signed package's, which the install then places.
TEST_F(OrdinaryCaller, CannotHaveItsUnpackedPackageSwappedWhileTheInstallWaits)
{
    const auto page = [](const std::string& content) {
        return forBrontel("Page", "1", fileXml("page.html", "$userdatafolder/Pages")).file("page.html", content);
    };
    const std::string package = writePackage(page("the package's"));
    const std::string replacement = page("planted").writeUnpacked(machine.path("replacement"));
    giveTo(machine.path("replacement"), kStranger);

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
