#include "platform/Process.h"

#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/posix/Drives.h"
#include "platform/posix/Handles.h"

#include <Poco/Exception.h>
#include <Poco/UnicodeConverter.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace platform {
namespace {

using posix::errorOf;

ErrorNumber resolve(const char* native, std::string& path)
{
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(native, nullptr), std::free);
    if (!resolved)
        return posix::lastError();
    path = absolutePath(resolved.get());
    return kNoError;
}

size_t rootLength(const std::string& path)
{
    if (path.size() >= 2 && path[1] == ':')
        return path.size() > 2 && path[2] == '\\' ? 3 : 2;
    return path.starts_with("\\\\") ? 2 : path.starts_with('\\') ? 1 : 0;
}

std::string withoutDots(const std::string& path)
{
    const std::string root = path.substr(0, rootLength(path));
    std::string names;
    for (const std::string_view name : splitPath(std::string_view(path).substr(root.size())))
        names = name == ".." ? parentPath(names) : joinPath(names, name);
    return root + (endsWithSeparator(path) ? joinPath(names, "") : names);
}

} // namespace

uint32_t processId()
{
    return static_cast<uint32_t>(::getpid());
}

ErrorNumber executablePath(std::string& path)
{
    // Only the link is read, since the file that it names may have been replaced by an update.
    char target[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target);
    if (length > 0)
        path = absolutePath(std::string(target, static_cast<size_t>(length)));
    return errorOf(length);
}

ErrorNumber commandLine(std::vector<std::string>& arguments)
{
    std::ifstream file("/proc/self/cmdline");
    if (!file)
        return posix::lastError();
    for (std::string argument; std::getline(file, argument, '\0');)
        arguments.push_back(argument);
    return kNoError;
}

ErrorNumber accountName(std::string& name)
{
    name = posix::userName();
    return kNoError;
}

ErrorNumber readVariable(const std::string& name, std::string& value)
{
    const char* found = std::getenv(name.c_str());
    if (!found)
        return kErrorVariableNotSet;
    value = found;
    return kNoError;
}

ErrorNumber writeVariable(const std::string& name, const std::optional<std::string>& value)
{
    return errorOf(value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str()));
}

ErrorNumber environmentEntries(std::vector<std::string>& entries)
{
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return kNoError;
}

ErrorNumber currentFolder(std::string& path)
{
    return resolve(".", path);
}

ErrorNumber changeCurrentFolder(const std::string& path)
{
    try {
        return errorOf(::chdir(nativePath(path).c_str()));
    } catch (const Poco::PathSyntaxException&) {
        return kErrorBadPathName;
    }
}

ErrorNumber temporaryPath(std::string& path)
{
    path = temporaryFolder() + '\\';
    return kNoError;
}

int reopenStandardStream(StandardStream stream, const std::string& path, const std::string& mode)
{
    FILE* file = stream == StandardStream::Input ? stdin : stream == StandardStream::Output ? stdout : stderr;
    try {
        const std::string native = foldCase(path) == "nul" ? "/dev/null" : nativePath(path);
        return std::freopen(native.c_str(), mode.c_str(), file) ? 0 : errno;
    } catch (const Poco::PathSyntaxException&) {
        return EINVAL;
    }
}

ShellAnswer shellRoamingFolder()
{
    std::string path;
    return knownFolder(KnownFolder::RoamingAppData, path) == 0 ? ShellAnswer{path} : ShellAnswer{};
}

ShellAnswer shellCombinePaths(const std::string& path, const std::string& more)
{
    constexpr size_t kPathLimit = 260;
    std::string joined = more.empty() ? path : rootLength(more) == 0 ? joinPath(path, more) : more;
    if (rootLength(more) == 1 && path.size() >= 2 && path[1] == ':')
        joined.insert(0, path, 0, 2);
    if (Poco::UnicodeConverter::to<Poco::UTF16String>(joined).size() >= kPathLimit)
        return {};
    return {withoutDots(joined)};
}

ShellAnswer shellLastName(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/:", path.find_last_not_of("\\/:"));
    return {separator == std::string::npos ? path : path.substr(separator + 1)};
}

} // namespace platform
