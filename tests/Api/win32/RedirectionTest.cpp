// What a 32-bit process on 64-bit Windows sees of the system folder while an export holds the process lock.
#include "Api/Packages.h"

#include "platform/Path.h"
#include "platform/win32/Text.h"
#include "support/win32/WindowsTest.h"

#include <optional>

namespace kelto_test {
namespace {

using namespace testing;
using platform::win32::Handle;
using platform::win32::toWide;

std::string windowsFolder()
{
    return platform::environmentVariable("SystemRoot").value();
}

bool isRedirected()
{
    BOOL isWow64 = FALSE;
    return ::IsWow64Process(::GetCurrentProcess(), &isWow64) && isWow64;
}

/// A file in the 64-bit system folder alone. A 32-bit thread finds it under the system folder's own name only while
/// its redirection is off.
class SystemFolderProbe {
public:
    SystemFolderProbe()
    {
        const Handle file(::CreateFileW(in("Sysnative").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        if (!file)
            throw std::runtime_error("cannot write into the 64-bit system folder");
    }
    ~SystemFolderProbe() { ::DeleteFileW(in("Sysnative").c_str()); }
    SystemFolderProbe(const SystemFolderProbe&) = delete;
    SystemFolderProbe& operator=(const SystemFolderProbe&) = delete;

    bool isSeen() const { return ::GetFileAttributesW(in("System32").c_str()) != INVALID_FILE_ATTRIBUTES; }

private:
    std::wstring in(const std::string& folder) const { return toWide(windowsFolder() + '\\' + folder + '\\' + m_name); }

    std::string m_name = "kelto-probe-" + std::to_string(::GetCurrentProcessId());
};

class Redirection : public LibraryTest {
protected:
    void SetUp() override
    {
        if (!isUnderWine() || !isRedirected())
            GTEST_SKIP() << "only a 32-bit process on 64-bit Windows is redirected";
        probe.emplace();
        LibraryTest::SetUp();
    }

    std::optional<SystemFolderProbe> probe;
};

TEST_F(Redirection, IsOffForTheWholeCallAlsoAfterACallFromACallbackAndAsItWasAfterwards)
{
    std::vector<bool> seen;
    caller.onProgress = [&](int, int) {
        seen.push_back(probe->isSeen());
        EXPECT_EQ(handleOf("None"), 0);
        seen.push_back(probe->isSeen());
        return false;
    };
    EXPECT_FALSE(probe->isSeen());

    const int handle = installed(tool("Tool"));

    EXPECT_THAT(seen, AllOf(Not(IsEmpty()), Each(true)));
    EXPECT_FALSE(probe->isSeen());

    // A caller that has turned it off itself still has it off afterwards.
    void* previous = nullptr;
    ASSERT_TRUE(::Wow64DisableWow64FsRedirection(&previous));
    EXPECT_EQ(disable(handle), KELTO_OK);
    EXPECT_TRUE(probe->isSeen());
    ::Wow64RevertWow64FsRedirection(previous);
    EXPECT_FALSE(probe->isSeen());
}

TEST(RealRedirection, PlacesAFileForTheSystemFolderInTheOneThatItsTokenNames)
{
    if (!isUnderWine() || !isRedirected())
        GTEST_SKIP() << "only a 32-bit process on 64-bit Windows is redirected";
    const RealMachineLibrary realMachine;
    const TestMachine machine;
    const std::string name = "kelto-" + std::to_string(::GetCurrentProcessId());
    const std::string package =
        PackageBuilder()
            .descriptor(descriptorXml(name, "1.0",
                                      fileXml(name + "-64.txt", "$system64") + fileXml(name + "-32.txt", "$system")))
            .files({{name + "-64.txt", "64"}, {name + "-32.txt", "32"}})
            .write(machine.path(name + ".qbk"));
    const std::string system64 = windowsFolder() + "\\Sysnative\\" + name;
    const std::string system32 = windowsFolder() + "\\SysWOW64\\" + name;
    setEnvironment("KELTO_ROOT", "");

    const Caller caller;
    ASSERT_EQ(KeltoInit("en_US", nullptr, nullptr), KELTO_OK);
    int handle = 0;
    EXPECT_EQ(KeltoInstallExtension(package.c_str(), &caller.callbacks, &handle), KELTO_OK);
    EXPECT_EQ(readFile(system64 + "-64.txt"), "64");
    EXPECT_EQ(readFile(system32 + "-32.txt"), "32");
    EXPECT_FALSE(exists(system32 + "-64.txt"));
    EXPECT_THAT(installedFiles(handle), Contains(StrCaseEq(windowsFolder() + "\\System32\\" + name + "-64.txt")));

    EXPECT_EQ(KeltoRemoveExtension(handle, nullptr), KELTO_OK);
    EXPECT_FALSE(exists(system64 + "-64.txt"));
    EXPECT_FALSE(exists(system32 + "-32.txt"));
    KeltoTerminate();
}

} // namespace
} // namespace kelto_test
