#include "platform/Program.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/Spawn.h"

#include <Poco/Exception.h>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <link.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string findOwnModule()
{
    Dl_info info;
    link_map* module = nullptr;
    if (!::dladdr1(reinterpret_cast<void*>(&findOwnModule), &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP))
        return {};
    std::error_code error;
    const auto path = std::filesystem::canonical(*module->l_name ? module->l_name : "/proc/self/exe", error);
    return error ? std::string() : absolutePath(path);
}

/// Taken when the library is loaded: it may have been named relative to a folder that the program leaves later.
const std::string g_ownModule = findOwnModule();

/// False when the time ran out before the end of the output.
bool readUntil(Clock::time_point deadline, int pipe, std::string& output)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wanted{pipe, POLLIN, 0};
        if (left <= 0)
            return false;
        if (::poll(&wanted, 1, static_cast<int>(left)) <= 0)
            continue;
        char block[8192];
        const ssize_t count = posix::uninterrupted([&] { return ::read(pipe, block, sizeof block); });
        if (count <= 0)
            return true;
        output.append(block, static_cast<size_t>(count));
    }
}

} // namespace

bool posix::reapUntil(Clock::time_point deadline, pid_t child, int& status)
{
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

pid_t posix::spawn(const std::vector<std::string>& command, int output)
{
    std::vector<char*> words;
    for (const std::string& word : command)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);

    posix_spawn_file_actions_t files;
    ::posix_spawn_file_actions_init(&files);
    if (output >= 0)
        ::posix_spawn_file_actions_adddup2(&files, output, STDOUT_FILENO);
    else
        ::posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);

    pid_t child = 0;
    const int error = ::posix_spawnp(&child, words[0], &files, nullptr, words.data(), environ);
    ::posix_spawn_file_actions_destroy(&files);
    if (error != 0)
        throw Poco::SystemException(std::generic_category().message(error), command[0], error);
    return child;
}

std::string ownModulePath()
{
    return g_ownModule;
}

std::string besideOwnModule(const std::string& name)
{
    if (g_ownModule.empty())
        return {};
    const std::string stem = name.substr(0, name.rfind('.'));
    return joinPath(parentPath(g_ownModule), name.ends_with(".dll") ? "lib" + stem + ".so" : stem);
}

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeLimit)
{
    std::vector<std::string> command{nativePath(path)};
    command.insert(command.end(), arguments.begin(), arguments.end());

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw Poco::SystemException("cannot make a pipe", errno);
    const posix::Descriptor readEnd(ends[0]);
    const pid_t child = posix::spawn(command, posix::Descriptor(ends[1]).get());

    const auto deadline = Clock::now() + timeLimit;
    ProgramResult result;
    int status = 0;
    result.timedOut = !readUntil(deadline, readEnd.get(), result.output) || !posix::reapUntil(deadline, child, status);
    if (result.timedOut) {
        ::kill(child, SIGKILL);
        posix::uninterrupted([&] { return ::waitpid(child, &status, 0); });
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

bool isProgramRunning(const std::string& path)
{
    const std::filesystem::path program = nativePath(path);
    std::error_code ignored; // processes come and go, and those of other users are closed to us
    for (std::filesystem::directory_iterator process("/proc", ignored), end; process != end;
         process.increment(ignored)) {
        if (std::filesystem::equivalent(process->path() / "exe", program, ignored))
            return true;
    }
    return false;
}

void openAddress(const std::string& address)
{
    try {
        // The opener may live as long as the browser. The shell leaves it to the system, so that it needs no reaping.
        const pid_t shell = posix::spawn({"/bin/sh", "-c", "xdg-open \"$0\" &", address});
        posix::uninterrupted([&] { return ::waitpid(shell, nullptr, 0); });
    } catch (const Poco::SystemException&) {
    }
}

SharedLibrary::SharedLibrary(const std::string& path) : m_handle(::dlopen(nativePath(path).c_str(), RTLD_NOW))
{
    if (!m_handle)
        throw Poco::LibraryLoadException(::dlerror());
}

SharedLibrary::~SharedLibrary()
{
    ::dlclose(m_handle);
}

SharedLibrary::AnyFunction* SharedLibrary::find(const char* name) const
{
    void* address = ::dlsym(m_handle, name);
    if (!address)
        throw Poco::LibraryLoadException("missing function", name);
    return reinterpret_cast<AnyFunction*>(address);
}

} // namespace platform
