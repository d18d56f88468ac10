#include "platform/posix/Drives.h"

#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/posix/NameIndex.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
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

/// A name that cannot be looked at counts as there: the call that uses it will say why. `folder` tells which folder
/// it is, if it is a real one.
bool isMissing(const std::string& native, std::optional<FolderId>* folder = nullptr)
{
    struct stat info;
    if (::lstat(native.c_str(), &info) != 0)
        return errno == ENOENT;
    if (folder && S_ISDIR(info.st_mode))
        *folder = FolderId{info.st_dev, info.st_ino};
    return false;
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

namespace {

/// `literal`, which is missing as it is spelt, with each name spelt as on disk as far as its folders exist. `exists`
/// tells whether the whole path does: below a folder that does not, nothing is looked for.
std::string matchMissing(const std::string& literal, bool& exists)
{
    const size_t slash = literal.rfind('/');
    if (slash == std::string::npos) {
        exists = false;
        return literal;
    }
    const std::string parent = literal.substr(0, slash);
    std::optional<FolderId> parentId;
    const bool isParentAsSpelt = parent.empty() || !isMissing(parent, &parentId);
    bool parentExists = true;
    const std::string folder = (isParentAsSpelt ? parent : matchMissing(parent, parentExists)) + '/';
    const std::string name = literal.substr(slash + 1);
    // A name without letters has no other spelling, and it is missing as it is spelt in that very folder.
    const bool hasOtherSpellings = !isParentAsSpelt || std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    const std::optional<std::string> found =
        parentExists && hasOtherSpellings ? findName(folder, name, parentId) : std::nullopt;
    exists = found.has_value();
    return folder + found.value_or(name);
}

} // namespace

std::string matchCase(const std::string& literal)
{
    return literal.rfind('/') == std::string::npos || !isMissing(literal) ? literal : matchCaseOfMissing(literal);
}

std::string matchCaseOfMissing(const std::string& literal)
{
    bool exists = false;
    return matchMissing(literal, exists);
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
