#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/win32/Shell.h"
#include "support/TestMachine.h"
#include "support/win32/WindowsTest.h"

#include <Poco/Exception.h>

#include <thread>

using namespace kelto_test;
using namespace platform;
using namespace std::chrono_literals;

namespace {

/// Wine gives no handle of a Linux program, so this waits for what the command does to `path`.
void runOnLinux(const std::string& command, const std::string& path)
{
    const bool existed = exists(path);
    std::wstring line = L"sh -c " + win32::quoteArgument(command);
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION started;
    ASSERT_TRUE(::CreateProcessW(LR"(Z:\bin\sh)", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 win32::toWide(parentPath(path)).c_str(), &startup, &started));
    while (exists(path) == existed)
        std::this_thread::sleep_for(10ms);
}

} // namespace

TEST(WindowsLinks, AreNotFollowedByDeleting)
{
    const TestMachine machine;
    const std::string link = machine.path("doomed/link");
    writeFile(machine.path("keep/secret"), "s");
    writeFile(machine.path("doomed/a file"), "");
    // Wine cannot make a junction, but it shows a Linux link to a folder as one.
    if (isUnderWine())
        runOnLinux("ln -s ../keep link", link);
    else
        ::_wsystem(
            (L"mklink /J " + win32::quoteArgument(link) + L' ' + win32::quoteArgument(machine.path("keep"))).c_str());
    EXPECT_TRUE(fileSystem().status(link).isLink);
    EXPECT_EQ(kelto_test::readFile(link + "\\secret"), "s");

    try {
        removeTree(machine.path("doomed"));
    } catch (const Poco::FileException&) {
        // Nor can it remove such a link.
        ASSERT_TRUE(isUnderWine());
        runOnLinux("rm link", link);
    }
    EXPECT_FALSE(exists(machine.path("doomed/a file")));
    EXPECT_EQ(kelto_test::readFile(machine.path("keep/secret")), "s");
}
