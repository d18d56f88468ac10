// Uses the library from a process of its own, on the machine that the environment names. Prints "done" on success,
// and "status <status>" on failure.
//   install <package> <n>, remove <name> <n>,  is killed at its n-th file call; with 0 it completes, and prints the
//   enable <name> <n>, disable <name> <n>      number of its file calls after "done"
//   installforall <package> <n>,               the same, for all users
//   removeforall <name> <n>
//   start - <n>                                 is killed at the n-th file call of the start (prints the number of
//                                              its file calls after "done")
//   churn <package> <name>                     installs and removes several times, and leaves it installed
//   killat <package> <pattern>                 installs, and is killed at the first file call "<call> <path>" that
//                                              holds the parts of the pattern between its '*', in their order
//   pause <package> <pattern> <folder>         installs, and at the first such call writes "paused" into the folder
//                                              and waits until "go on" is there
//   killedafter remove <name>                  removes, and is killed as soon as the removal answers
// With the killer preloaded (killer/main.cpp), it arms the killer as the operation begins, and the calls that it
// prints are the killer's.
// With KELTO_TEST_POWER_LOSS set, the n-th file call of the first group loses the power instead: what remains of the
// machine goes into the folder beside it whose name adds ".after-power-loss", and the worker ends there.
// With KELTO_TEST_WITHOUT_OVERRIDE set, a worker of root's is held to the mode bits, as any other user is, and takes
// the elevated route where they stop it. With KELTO_TEST_AS_USER set to a user id, a worker of root's takes that id,
// with no group of root's, before it loads anything of the library's: the caller is then an ordinary user.
#include "Util/LaterRemovals.h"
#include "support/FaultyFileSystem.h"

#include <Poco/Process.h>
#include <kelto/kelto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#ifdef __linux__
#include "support/posix/PowerLossFileSystem.h"

#include <dlfcn.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

/// Before any thread is started, since each thread has its own capabilities and a new one takes those of its starter.
bool dropOverride()
{
#ifdef __linux__
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[2];
    if (::syscall(SYS_capget, &header, sets) != 0)
        return false;
    sets[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    return ::syscall(SYS_capset, &header, sets) == 0;
#else
    return false;
#endif
}

bool becomeOrdinaryUser(const char* id)
{
#ifdef __linux__
    const auto user = static_cast<uid_t>(std::strtoul(id, nullptr, 10));
    return user != 0 && ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 &&
           ::setresuid(user, user, user) == 0;
#else
    return id == nullptr;
#endif
}

int removeByName(const char* name)
{
    int32_t handle = 0;
    const int status = KeltoGetExtensionHandleByName(name, &handle);
    return status < 0 ? status : KeltoRemoveExtension(handle, nullptr);
}

int churn(const char* package, const char* name)
{
    // What failed is told, since the test sees nothing else of this process.
    const auto told = [](const char* step, int round, int status) {
        if (status != KELTO_OK)
            std::printf("the %s of round %d failed with %d\n", step, round, status);
        return status;
    };
    for (int round = 0; round < 4; ++round) {
        if (int status = told("install", round, KeltoInstallExtension(package, nullptr, nullptr)); status != KELTO_OK)
            return status;
        if (int status = told("removal", round, removeByName(name)); status != KELTO_OK)
            return status;
    }
    return told("install", 4, KeltoInstallExtension(package, nullptr, nullptr));
}

int g_calls = 0;
long g_preloadCalls = -1;

int runOperation(const std::string& operation, const char* subject);

int changeState(const std::string& operation, const char* name)
{
    int32_t handle = 0;
    const int status = KeltoGetExtensionHandleByName(name, &handle);
    if (status < 0)
        return status;
    if (operation == "enable")
        return KeltoEnableExtension(handle, nullptr);
    if (operation == "disable")
        return KeltoDisableExtension(handle, nullptr);
    return KeltoRemoveExtension(handle, nullptr);
}

#ifdef __linux__
bool losesPower()
{
    const char* powerLoss = std::getenv("KELTO_TEST_POWER_LOSS");
    return powerLoss && *powerLoss;
}

/// Runs `run`, and the `callsLeft`-th file call loses the power.
int runUntilPowerLoss(int callsLeft, const std::function<int()>& run)
{
    const std::string root = std::getenv("KELTO_ROOT");
    kelto_test::PowerLossFileSystem* disk = nullptr;
    kelto_test::PowerLossFileSystem losing(root, [&](auto&, auto&) {
        ++g_calls;
        if (--callsLeft == 0) {
            disk->writeWhatRemains(root + ".after-power-loss");
            std::_Exit(0);
        }
    });
    disk = &losing;
    return run();
}
#endif

int runUntilKilled(const std::string& operation, const char* subject, int callsLeft)
{
#ifdef __linux__
    if (losesPower())
        return runUntilPowerLoss(callsLeft, [&] { return runOperation(operation, subject); });
#endif
    const kelto_test::FaultyFileSystem killer([&](auto&, auto&) {
        ++g_calls;
        if (--callsLeft == 0)
            Poco::Process::kill(Poco::Process::id());
    });
#ifdef __linux__
    // A preloaded killer counts every call that changes a file, the catalogue's and the journal's among them.
    if (const auto arm = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "keltoTestArm"))) {
        arm();
        const auto calls = reinterpret_cast<long (*)()>(::dlsym(RTLD_DEFAULT, "keltoTestCalls"));
        struct SCounted {
            long (*calls)();
            ~SCounted() { g_preloadCalls = calls ? calls() : 0; }
        } counted{calls};
        return runOperation(operation, subject);
    }
#endif
    return runOperation(operation, subject);
}

int runOperation(const std::string& operation, const char* subject)
{
    if (operation == "install")
        return KeltoInstallExtension(subject, nullptr, nullptr);
    if (operation == "installforall")
        return KeltoInstallExtensionForAll(subject, nullptr);
    if (operation == "removeforall")
        return KeltoRemoveExtensionForAll(subject, nullptr);
    return changeState(operation, subject);
}

/// Whether "<call> <path>" holds the parts of `pattern` that '*' parts, in their order.
bool matches(const std::string& call, const std::string& path, const std::string& pattern)
{
    const std::string text = call + ' ' + path;
    size_t at = 0;
    for (size_t start = 0; start <= pattern.size();) {
        const size_t end = std::min(pattern.find('*', start), pattern.size());
        at = text.find(pattern.substr(start, end - start), at);
        if (at == std::string::npos)
            return false;
        at += end - start;
        start = end + 1;
    }
    return true;
}

int killedAt(const char* package, const std::string& pattern)
{
    const kelto_test::FaultyFileSystem killer([&](auto& call, auto& path) {
        if (matches(call, path, pattern))
            Poco::Process::kill(Poco::Process::id());
    });
    return KeltoInstallExtension(package, nullptr, nullptr);
}

int pausedAt(const char* package, const std::string& pattern, const std::string& folder)
{
    bool paused = false;
    const kelto_test::FaultyFileSystem pause([&](auto& call, auto& path) {
        if (paused || !matches(call, path, pattern))
            return;
        paused = true;
        std::fclose(std::fopen((folder + "/paused").c_str(), "w"));
        while (!std::filesystem::exists(folder + "/go on"))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    return KeltoInstallExtension(package, nullptr, nullptr);
}

/// The library clears up after it answers: the kill comes while what the removal set aside is still on the disk. That
/// clearing up waits behind one that never ends, so that it has not begun however fast the disk is.
int killedAfter(const std::string& operation, const char* name)
{
    const char* root = std::getenv("KELTO_ROOT");
    CORVANE_KELTO::CLaterRemovals::add(CORVANE_KELTO::CTempPath(std::string(root ? root : ".") + "/nothing here"),
                                       [](bool) {
                                           for (;;)
                                               std::this_thread::sleep_for(std::chrono::seconds(1));
                                       });
    const int status = changeState(operation, name);
    if (status == KELTO_OK)
        Poco::Process::kill(Poco::Process::id());
    return status;
}

} // namespace

int main(int count, char** arguments)
{
    if (const char* user = std::getenv("KELTO_TEST_AS_USER"); user && *user && !becomeOrdinaryUser(user))
        return 3;
    if (const char* without = std::getenv("KELTO_TEST_WITHOUT_OVERRIDE"); without && *without && !dropOverride())
        return 3;
    if (count >= 4 && std::string(arguments[1]) == "start") {
        int callsLeft = std::stoi(arguments[3]);
        const auto init = [] {
            const int status = KeltoInit("en_US", nullptr, nullptr);
            KeltoTerminate();
            return status;
        };
        int status = 0;
#ifdef __linux__
        if (losesPower())
            status = runUntilPowerLoss(callsLeft, init);
        else
#endif
        {
            const kelto_test::FaultyFileSystem killer([&](auto&, auto&) {
                ++g_calls;
                if (--callsLeft == 0)
                    Poco::Process::kill(Poco::Process::id());
            });
            status = init();
        }
        if (status == KELTO_OK)
            std::printf("done\ncalls %d\n", g_calls);
        else
            std::printf("status %d\n", status);
        return status == KELTO_OK ? 0 : 1;
    }
    if (count < 4 || KeltoInit("en_US", nullptr, nullptr) != KELTO_OK)
        return 2;
    const std::string operation = arguments[1];
    const int status = operation == "churn"         ? churn(arguments[2], arguments[3])
                       : operation == "killat"      ? killedAt(arguments[2], arguments[3])
                       : operation == "killedafter" ? killedAfter(arguments[2], arguments[3])
                       : operation == "pause" ? pausedAt(arguments[2], arguments[3], count > 4 ? arguments[4] : ".")
                                              : runUntilKilled(operation, arguments[2], std::stoi(arguments[3]));
    KeltoTerminate();
    if (status == KELTO_OK)
        std::printf("done\ncalls %ld\n%s", g_preloadCalls >= 0 ? g_preloadCalls : static_cast<long>(g_calls),
                    g_preloadCalls >= 0 ? "killer\n" : "");
    else
        std::printf("status %d\n", status);
    return status == KELTO_OK ? 0 : 1;
}
