#include "FoundationTest.h"

#include "foundation/io/IOErrors.h"
#include "foundation/system/Environment.h"
#include "foundation/system/Shell.h"
#include "foundation/system/SystemCalls.h"
#include "foundation/thread/Monitor.h"
#include "platform/Path.h"
#include "platform/Program.h"

#include <cstring>
#include <thread>

using namespace kelto_test;
using namespace qzfoundation::system;
using thread::QZSynchronized;

struct System : FoundationTest {
    static IQZString* string(const std::string& text) { return FromUTF8(text).autoRelease(); }

    TestMachine machine;
    IQZEnvironment* environment = GetEnvironment();
};

TEST_F(System, AnErrorNumberChoosesTheClass)
{
    const std::tuple<const char*, std::vector<int>, std::vector<int>> cases[] = {
        {"QZFileNotFound", {2, 3, 15, 18, 53, 67, 161, 206}, {2, 20}},
        {"QZAccessDenied", {5}, {13}},
        {"QZFileExists", {80, 183}, {17}},
        {"QZDiskFull", {112}, {28}},
        {"QZTimeOut", {10060}, {}},
        {"QZSysError", {6, 231}, {1, 5}},
    };
    for (const auto& [name, windowsNumbers, posixNumbers] : cases) {
        for (const int number : windowsNumbers)
            EXPECT_FAILURE(ThrowCallFailed(number, "Call"),
                           StartsWith(name + (": Call() failed <" + std::to_string(number))));
        for (const int number : posixNumbers)
            EXPECT_FAILURE(ThrowPosixError(number, "a %s", {"b"}),
                           name + (": a b <" + std::to_string(number)) + ": " + std::strerror(number) + '>');
    }
    EXPECT_FAILURE(ThrowPosixError(0, "a", {}), "QZSysError: a <0: N/A>");
    EXPECT_FAILURE(ThrowPosixError(9999, "a", {}), "QZSysError: a <9999: N/A>");
    EXPECT_FAILURE(ThrowWin32Error(99999, "a %d", {1}), "QZSysError: a 1 <99999: N/A>");
}

TEST_F(System, AFailedCallNamesItselfAndTheSystemsText)
{
    const Handle event = CreateEvent(true, false);
    CloseHandle(event);
    try {
        CloseHandle(event);
        ADD_FAILURE();
    } catch (const QZSysError& error) {
        EXPECT_STREQ(error.GetDomain(), "Win32");
        EXPECT_EQ(error.GetNumber(), 6);
        EXPECT_THAT(describe(error.GetMessage()),
                    AllOf(StartsWith("CloseHandle() failed <6: "), Not(HasSubstr("N/A")), Not(HasSubstr("\n"))));
    }

    const std::string path = machine.path("a.txt");
    EXPECT_FAILURE(CreateFile(string(path), platform::kRead),
                   StartsWith("QZFileNotFound: CreateFile('" + path + "') failed <2: "));
    writeFile(path, "ab");
    const Handle file = CreateFile(string(path), platform::kReadWrite);
    char bytes[4];
    EXPECT_EQ(ReadFile(file, bytes, 4), 2u);
    EXPECT_EQ(WriteFile(file, "c", 1), 1u);
    CloseHandle(file);
    EXPECT_EQ(readFile(path), "abc");
}

TEST_F(System, OnlyAnAutomaticEventIsResetByItsWaiter)
{
    for (const bool manualReset : {true, false}) {
        const Handle event = CreateEvent(manualReset, true);
        SetEvent(event);
        EXPECT_TRUE(WaitForSingleObject(event, 0));
        EXPECT_EQ(WaitForSingleObject(event, 0), manualReset);
        ResetEvent(event);
        EXPECT_FALSE(WaitForSingleObject(event, 1));
        CloseHandle(event);
    }
    EXPECT_EQ(ToMilliseconds(0.0019), 1u);
    EXPECT_EQ(ToMilliseconds(3'000'000), platform::kNoTimeLimit);
}

TEST_F(System, VariablesAreUnsetEmptyOrSet)
{
    IQZString* name = GetLiteral("KELTO_TEST_VARIABLE");
    IQZString* otherwise = GetLiteral("otherwise");
    for (const std::string& value : {std::string("a=\u00E9"), std::string(), std::string(1000, 'x')}) {
        environment->SetVariable(name, string(value));
        EXPECT_EQ(describe(environment->GetVariable(name, otherwise)), value);
        EXPECT_EQ(describe(environment->GetVariables()->ObjectForKey(name)), value);
    }
    environment->SetVariable(name, nullptr);
    EXPECT_EQ(environment->GetVariable(name, otherwise), otherwise);
    EXPECT_FAILURE(environment->SetVariable(GetLiteral("a=b"), nullptr),
                   StartsWith("QZSysError: SetEnvironmentVariable('a=b', '(null)') failed <87: "));

    environment->SetVariable(GetLiteral("USERPROFILE"), nullptr);
    EXPECT_EQ(describe(environment->GetHomeDirectory()), "NUL");
}

TEST_F(System, TheEnvironmentKnowsTheProcessAndItsFolders)
{
    EXPECT_EQ(describe(environment->GetExecutablePath()), platform::ownModulePath());
    EXPECT_THAT(describe(environment->GetArguments()->ObjectAt(0)), HasSubstr("foundation_tests"));
    EXPECT_EQ(environment->GetArguments(), environment->GetArguments());
    EXPECT_GT(environment->GetUserName()->Length(), 0u);
    EXPECT_EQ(describe(environment->GetTempDirectory(GetLiteral("a/b"))),
              describe(environment->GetTempDirectory()) + "a\\b");
    EXPECT_THAT(describe(environment->GetAppDataDirectory(GetLiteral("a"))), EndsWith("\\AppData\\Roaming\\a"));

    const IQZString* before = environment->GetCurrentDirectory();
    environment->SetCurrentDirectory(string(machine.home()));
    EXPECT_THAT(describe(environment->GetCurrentDirectory()), EndsWith("\\Users\\ann"));
    environment->SetCurrentDirectory(before);
    EXPECT_FAILURE(environment->SetCurrentDirectory(string(machine.path("none"))),
                   StartsWith("QZFileNotFound: SetCurrentDirectory('"));

    const std::string missing = machine.path("none.txt");
    EXPECT_FAILURE(environment->RedirectStdin(string(missing), GetLiteral("r")),
                   StartsWith("QZFileNotFound: _wfreopen('" + missing + "', 'r', stdin) failed <2: "));
}

TEST_F(System, PathsAreJoinedAndCutAsTheShellDoes)
{
    const char* const joined[][3] = {
        {"D:/a/", "b", "D:\\a\\b"},  {"D:\\a", "b/c", "D:\\a\\b\\c"}, {"D:\\a\\b", "..\\c", "D:\\a\\c"},
        {"D:\\a", "E:\\b", "E:\\b"}, {"D:\\a", "/b", "D:\\b"},        {"a", "b\\", "a\\b\\"},
    };
    for (const auto& [path, more, expected] : joined)
        EXPECT_EQ(describe(PathCombine(string(path), string(more))), expected);
    const std::string tooLong(300, 'x');
    EXPECT_FAILURE(PathCombine(string("D:\\a"), string(tooLong)),
                   "QZException: PathCombine('D:\\a, " + tooLong + "') failed");

    for (const char* path : {"D:\\a\\name", "D:\\a\\name\\", "a/name/", "name"})
        EXPECT_EQ(describe(PathFindFileName(string(path))), "name");
    EXPECT_FAILURE(PathFindFileName(nullptr), "QZNullPtr: ");
}

TEST(Monitors, ExcludeOtherThreadsAndLetTheirOwnerInAgain)
{
    // More objects than there are records made ahead.
    int counts[8] = {};
    const auto count = [&] {
        for (int turn = 0; turn < 4000; ++turn) {
            const QZSynchronized outer(&counts[turn % 8]);
            const QZSynchronized inner(&counts[turn % 8]);
            const QZSynchronized none(nullptr);
            const int before = counts[turn % 8];
            std::this_thread::yield();
            counts[turn % 8] = before + 1;
        }
    };
    std::vector<std::jthread> threads(8);
    std::generate(threads.begin(), threads.end(), [&] { return std::jthread(count); });
    threads.clear();
    EXPECT_THAT(counts, testing::Each(4000));
}

TEST(Monitors, WakeOneOrAllOfThoseWhoWaitAndNobodyLater)
{
    int waiting = 0;
    int woken = 0;
    const auto wait = [&] {
        const QZSynchronized outer(&waiting);
        const QZSynchronized inner(&waiting);
        ++waiting;
        woken += inner.WaitFor(3'000'000) ? 1 : 0;
    };
    const auto once = [&](const int& value, int expected, auto action) {
        for (;; thread::Sleep(0.001)) {
            if (const QZSynchronized monitor(&waiting); value == expected)
                return action(monitor);
        }
    };
    {
        const std::jthread waiters[] = {std::jthread(wait), std::jthread(wait), std::jthread(wait)};
        once(waiting, 3, [](const QZSynchronized& monitor) { monitor.Notify(); });
        thread::Sleep(0.02);
        once(woken, 1, [](const QZSynchronized& monitor) {
            monitor.NotifyAll();
            monitor.Notify();
        });
    }
    EXPECT_EQ(woken, 3);

    const QZSynchronized monitor(&waiting);
    monitor.Notify();
    monitor.NotifyAll();
    EXPECT_FALSE(monitor.WaitFor(0.01));
}
