#include "Console.h"

#include <kelto/kelto.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

namespace keltoctl {

std::vector<std::string> openConsole(int argc, char** argv)
{
    // A closed standard stream would give its number to the next file opened, the log or the catalogue, and what is
    // meant for the stream would land in that file. /dev/null takes the number, read-only, so that a write there
    // still fails as it would have.
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(stream, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", O_RDONLY);
    }
    return {argv + (argc > 0), argv + argc};
}

std::string libraryVersion()
{
    // The soname names the interface's major version and links to the file that bears the whole version.
    Dl_info library = {};
    if (dladdr(reinterpret_cast<void*>(&KeltoInit), &library) == 0 || !library.dli_fname)
        return {};
    char* file = realpath(library.dli_fname, nullptr);
    if (!file)
        return {};
    const std::string name = file;
    std::free(file);
    const size_t suffix = name.rfind(".so.");
    return suffix == std::string::npos || name.find('/', suffix) != std::string::npos ? "" : name.substr(suffix + 4);
}

bool isErrorStreamATerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

namespace {

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The folder $KELTO_ROOT stands for drive C:, as the library has it.
std::string machineFolder()
{
    std::string root = variable("KELTO_ROOT");
    if (root.empty()) {
        const std::string data = variable("XDG_DATA_HOME");
        root = (data.empty() ? variable("HOME") + "/.local/share" : data) + "/kelto/machine";
    }
    return root;
}

// The user is $KELTO_USER, as the library has it.
std::string libraryFolder()
{
    const std::string root = machineFolder();
    std::string user = variable("KELTO_USER");
    if (user.empty()) {
        passwd entry;
        passwd* found = nullptr;
        char buffer[4096];
        ::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found);
        user = found ? found->pw_name : std::to_string(::geteuid());
    }
    return root + "/Users/" + user + "/AppData/Roaming/Corvane/Addonry ZQ";
}

} // namespace

std::string userLibraryFolder()
{
    return libraryFolder();
}

std::string sharedLibraryFolder()
{
    return machineFolder() + "/ProgramData/Corvane/Addonry ZQ";
}

std::string logFile()
{
    const std::string path = libraryFolder() + "/Log/KeltoCoreLibrary.log";
    return ::access(path.c_str(), F_OK) == 0 ? path : "";
}

std::string misplacedLogSwitch(std::string& logFolder)
{
    const std::string folder = libraryFolder();
    if (::access((folder + "/Configuration/KeltoCoreLibLog.YES").c_str(), F_OK) != 0 ||
        ::access((folder + "/Log/KeltoCoreLibLog.YES").c_str(), F_OK) == 0)
        return {};
    logFolder = folder + "/Log";
    return folder + "/Configuration";
}

std::string missingMachine()
{
    const char* root = std::getenv("KELTO_ROOT");
    return root && *root && ::access(root, F_OK) != 0 ? root : "";
}

// As the library finds names: without regard to the case of ASCII letters. The catalogue knows a user as KELTO_USER
// spells him, so a name in other letters finds his folder but none of his extensions.
std::string unknownUser(std::string& users, std::string& spelt)
{
    const char* user = std::getenv("KELTO_USER");
    const char* root = std::getenv("KELTO_ROOT");
    if (!user || !*user || !root || !*root)
        return {};
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir((std::string(root) + "/Users").c_str()), ::closedir);
    if (!folder)
        return {};
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || ::strcasecmp(name.c_str(), "Public") == 0)
            continue;
        if (name == user)
            return {};
        if (::strcasecmp(name.c_str(), user) == 0)
            spelt = name;
        names.push_back(name);
    }
    if (!spelt.empty())
        return user;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        users += (users.empty() ? "" : ", ") + name;
    return names.empty() ? "" : user;
}

} // namespace keltoctl
