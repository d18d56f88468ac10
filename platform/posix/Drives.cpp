#include "platform/posix/Drives.h"

#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/posix/NameIndex.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace posix {
namespace {

std::string configuredRoot()
{
    if (auto root = environmentVariable("KELTO_ROOT"))
        return *root;
    const std::string home = environmentVariable("HOME").value_or("");
    return environmentVariable("XDG_DATA_HOME").value_or(home + "/.local/share") + "/kelto/machine";
}

/// A name that cannot be looked at counts as there: the call that uses it will say why.
bool isMissing(const std::string& native)
{
    struct stat info;
    return ::lstat(native.c_str(), &info) != 0 && errno == ENOENT;
}

} // namespace

std::string machineRoot()
{
    static std::mutex mutex;
    static std::string setting;
    static std::string root;

    const std::lock_guard lock(mutex);
    if (std::string current = configuredRoot(); current != setting) {
        std::error_code ignored; // the first file call reports a root that cannot be made
        std::filesystem::create_directories(current, ignored);
        root = std::filesystem::weakly_canonical(std::filesystem::absolute(current, ignored), ignored);
        if (root.empty())
            root = current;
        setting = std::move(current);
    }
    return root;
}

std::string runFolder()
{
    const std::string folder = machineRoot() + "/.run";
    // Shared by all users of the machine, none of whom may remove what another put there.
    if (::mkdir(folder.c_str(), 0700) == 0)
        ::chmod(folder.c_str(), 01777);
    return folder;
}

std::string userName()
{
    if (auto name = environmentVariable("KELTO_USER"))
        return *name;
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    ::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found);
    return found ? found->pw_name : std::to_string(::geteuid());
}

std::string literalPath(const std::string& path)
{
    std::string normal = normalizePath(absolutePath(path));
    std::replace(normal.begin(), normal.end(), '\\', '/');
    switch (normal[0]) {
    case 'C':
    case 'c':
        return normal.size() == 3 ? machineRoot() : machineRoot().append(normal, 2);
    case 'Z':
    case 'z':
        return normal.substr(2);
    default:
        return {};
    }
}

std::string matchCase(const std::string& literal)
{
    const size_t slash = literal.rfind('/');
    if (slash == std::string::npos || !isMissing(literal))
        return literal;

    const std::string folder = matchCase(literal.substr(0, slash)) + '/';
    const std::string name = literal.substr(slash + 1);
    return folder + findName(folder, name).value_or(name);
}

} // namespace posix

std::string absolutePath(const std::string& path)
{
    if (isAbsolutePath(path))
        return joinPath("", path);
    if (path.size() == 2 && path[1] == ':')
        return path + '\\';
    std::error_code ignored;
    const std::string start = path.starts_with('/') ? "" : std::filesystem::current_path(ignored).string() + '/';
    return "Z:" + joinPath("", start + path);
}

std::string nativePath(const std::string& path)
{
    return posix::matchCase(posix::literalPath(path));
}

} // namespace platform
