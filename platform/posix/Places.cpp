#include "platform/posix/Places.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace platform::posix {
namespace {

/// As many as the kernel follows in one path.
constexpr int kMostLinks = 40;

bool isTrusted(uid_t user)
{
    return user == 0 || user == ::geteuid();
}

/// Whether a link in the folder can only have been made, and only be changed, by this process's user or root. In a
/// folder with the sticky bit, as /tmp has, others may add entries but not replace those of anybody else.
bool mayFollow(const struct stat& folder, const struct stat& link)
{
    if (!isTrusted(folder.st_uid))
        return false;
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return (folder.st_mode & S_ISVTX) != 0 && isTrusted(link.st_uid);
}

bool mayFollow(int folder, const struct stat& link)
{
    struct stat holder;
    return ::fstat(folder, &holder) == 0 && mayFollow(holder, link);
}

std::string readLink(int folder, const std::string& name)
{
    std::string target(4096, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    target.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return target;
}

void prepend(std::deque<std::string>& names, const std::string& path)
{
    std::deque<std::string> added;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            added.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    names.insert(names.begin(), added.begin(), added.end());
}

Descriptor openStart(const std::string& path)
{
    return Descriptor(::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

/// Name by name, each opened below the one before, from `current`.
Descriptor walk(Descriptor current, std::deque<std::string> names, int& links)
{
    while (current && !names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        if (name == ".")
            continue;
        struct stat entry;
        if (::fstatat(current.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return Descriptor();
        if (S_ISLNK(entry.st_mode)) {
            if (!mayFollow(current.get(), entry) || ++links > kMostLinks) {
                errno = ELOOP;
                return Descriptor();
            }
            const std::string target = readLink(current.get(), name);
            if (target.starts_with('/'))
                current = openStart(target);
            prepend(names, target);
            continue;
        }
        // What changed since the look is no folder to this call, and no link is followed here.
        current = Descriptor(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

/// Mostly no part of a path is a link, and the kernel makes sure of that in one call. -1 and errno when that call
/// answers; -2 when the path has to be walked.
int openWithoutLinks(const std::string& path, int flags, mode_t mode)
{
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long opened = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (opened >= 0)
        return static_cast<int>(opened);
    const int error = errno;
    // ELOOP for a link on the way, and the rest for a kernel or a filter of calls that does not know the call.
    return error == ELOOP || error == ENOSYS || error == EPERM || error == EINVAL || error == E2BIG ? -2 : -1;
}

Descriptor openFolder(const std::string& path, int& links)
{
    const int opened = openWithoutLinks(path, O_PATH | O_DIRECTORY, 0);
    if (opened != -2)
        return Descriptor(opened);
    std::deque<std::string> names;
    prepend(names, path);
    return walk(openStart(path), std::move(names), links);
}

/// `path` relative to `start`, or absolute.
Place placeFrom(int start, const std::string& path, int& links)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (path.starts_with('/') || start == AT_FDCWD) {
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        return {openFolder(folder, links), std::move(name)};
    }
    std::deque<std::string> names;
    if (slash != std::string::npos)
        prepend(names, path.substr(0, slash));
    return {walk(Descriptor(::fcntl(start, F_DUPFD_CLOEXEC, 0)), std::move(names), links), std::move(name)};
}

int openAt(const Place& place, int flags, int& links)
{
    const int opened = ::openat(place.folder.get(), place.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (opened >= 0 || (errno != ELOOP && errno != ENOTDIR))
        return opened;
    const int error = errno;
    struct stat entry;
    if (::fstatat(place.folder.get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(entry.st_mode)) {
        errno = error;
        return -1;
    }
    if (!mayFollow(place.folder.get(), entry) || ++links > kMostLinks) {
        errno = ELOOP;
        return -1;
    }
    // Nobody else may change the link, so what it says now is where it leads.
    const Place behind = placeFrom(place.folder.get(), readLink(place.folder.get(), place.name), links);
    return behind ? openAt(behind, flags, links) : -1;
}

} // namespace

Place placeOf(const std::string& path)
{
    int links = 0;
    return placeFrom(AT_FDCWD, path, links);
}

int openAt(const Place& place, int flags)
{
    int links = 0;
    return openAt(place, flags, links);
}

int openPath(const std::string& path, int flags, mode_t mode)
{
    const int opened = openWithoutLinks(path, flags, mode);
    if (opened != -2)
        return opened;
    const Place place = placeOf(path);
    if (!place)
        return -1;
    if (flags & O_CREAT)
        return ::openat(place.folder.get(), place.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    return openAt(place, flags);
}

} // namespace platform::posix
