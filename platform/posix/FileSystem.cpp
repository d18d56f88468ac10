#include "platform/FileSystem.h"

#include "platform/FileSystemSteps.h"
#include "platform/Parallel.h"
#include "platform/Path.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/Drives.h"
#include "platform/posix/Owners.h"
#include "platform/posix/Places.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <iterator>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace platform {
namespace {

using posix::Descriptor;
using posix::Place;
using posix::uninterrupted;

/// Throws the kind that `errno` stands for, or `Otherwise` when it has none of its own.
template <class Otherwise = Poco::FileException>
[[noreturn]] void fail(const std::string& path)
{
    const int error = errno;
    switch (error) {
    case EACCES:
    case EPERM:
        throw Poco::FileAccessDeniedException(path, error);
    case ENOENT:
        throw Poco::FileNotFoundException(path, error);
    case ENOTDIR:
        throw Poco::PathNotFoundException(path, error);
    case EEXIST:
        throw Poco::FileExistsException(path, error);
    case EROFS:
        throw Poco::FileReadOnlyException(path, error);
    case ENAMETOOLONG:
        throw Poco::PathSyntaxException(path, error);
    case EBUSY:
    case ETXTBSY:
        throw Poco::FileException("sharing violation", path, error);
    case ELOOP:
        throw Poco::FileException("link in the way", path, error);
    default:
        throw Otherwise(std::generic_category().message(error), path, error);
    }
}

template <class Otherwise>
[[noreturn]] void failToMake(const std::string& path)
{
    if (errno == ENOENT)
        throw Poco::PathNotFoundException(path, errno);
    fail<Otherwise>(path);
}

/// Runs a call on something that exists. The name is mostly spelt right, so it is searched for only after a miss.
template <class Call>
int onExisting(const std::string& path, Call call)
{
    const std::string literal = posix::literalPath(path);
    const int result = call(literal.c_str());
    if (result >= 0 || errno != ENOENT)
        return result;
    const std::string found = posix::matchCaseOfMissing(literal);
    errno = ENOENT;
    return found == literal ? result : call(found.c_str());
}

/// Runs a call on the place of the last name of a Linux path: -1 and errno when that cannot be reached.
template <class Call>
int atPlace(const char* native, Call call)
{
    const Place place = posix::placeOf(native);
    return place ? call(place) : -1;
}

/// The Linux path for something that a call is to make, or to move to, and which is mostly not there yet: it is not
/// looked at as spelt first, since the search for other spellings prefers that one where it is there.
std::string pathToMake(const std::string& path)
{
    return posix::matchCaseOfMissing(posix::literalPath(path));
}

EntryKind kindOf(mode_t mode)
{
    return S_ISREG(mode) ? EntryKind::File : S_ISDIR(mode) ? EntryKind::Folder : EntryKind::Other;
}

int readStatus(int folder, const char* name, FileStatus& status)
{
    struct stat info;
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    status.isLink = S_ISLNK(info.st_mode);
    const bool leadsNowhere = status.isLink && ::fstatat(folder, name, &info, 0) != 0;
    status.kind = leadsNowhere ? EntryKind::Other : kindOf(info.st_mode);
    status.size = static_cast<uint64_t>(info.st_size);
    status.modified = info.st_mtime;
    return 0;
}

int makeFolder(const std::string& native, mode_t mode)
{
    return atPlace(native.c_str(),
                   [&](const Place& place) { return ::mkdirat(place.folder.get(), place.name.c_str(), mode); });
}

/// A link as the last name goes itself: what it leads to is not touched.
int removeEntry(const char* native, int flags)
{
    return atPlace(native,
                   [&](const Place& place) { return ::unlinkat(place.folder.get(), place.name.c_str(), flags); });
}

/// Whether a group that may write a folder is the caller's own: the group of the caller's name, with nobody else in it,
/// which some systems give each user, together with a mask that lets it write what the user makes.
bool isOwnGroup(gid_t group)
{
    if (group != ::getegid())
        return false;
    char userBuffer[8192];
    char groupBuffer[8192];
    struct passwd user;
    struct group entry;
    struct passwd* foundUser = nullptr;
    struct group* foundGroup = nullptr;
    if (::getpwuid_r(::geteuid(), &user, userBuffer, sizeof userBuffer, &foundUser) != 0 || !foundUser ||
        ::getgrgid_r(group, &entry, groupBuffer, sizeof groupBuffer, &foundGroup) != 0 || !foundGroup)
        return false;
    const bool hasMembers = foundGroup->gr_mem && foundGroup->gr_mem[0];
    return foundUser->pw_gid == group && std::string_view(foundGroup->gr_name) == foundUser->pw_name && !hasMembers;
}

/// Whether only the caller and root can change the way to a folder, judged on the folders that the handle leads up
/// through, not on a path: each one up to the root is theirs, and one that others may write lets each remove only
/// their own entries, as /tmp does. A bit that only a folder's owner may set decides nothing below a folder that
/// the caller does not own.
bool isWayClosedToOthers(int folder)
{
    Descriptor at(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (;;) {
        struct stat info;
        if (!at || ::fstat(at.get(), &info) != 0)
            return false;
        if (!posix::isTrustedOwner(info.st_uid))
            return false;
        const bool isOpen =
            (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && !isOwnGroup(info.st_gid));
        if (isOpen && (info.st_mode & S_ISVTX) == 0)
            return false;
        Descriptor above(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat aboveInfo;
        if (!above || ::fstat(above.get(), &aboveInfo) != 0)
            return false;
        if (aboveInfo.st_dev == info.st_dev && aboveInfo.st_ino == info.st_ino)
            return true;
        at = std::move(above);
    }
}

/// Runs `sync` on an opening of each path that is there, several at once.
void syncEach(const std::vector<std::string>& paths, int flags, int (*sync)(int))
{
    const auto syncOne = [&](const std::string& path) {
        Descriptor opened(onExisting(path, [&](const char* native) { return posix::openPath(native, flags); }));
        // A file that a copy made with its source's mode may be writable and not readable; any opening will do.
        if (!opened && errno == EACCES && (flags & O_DIRECTORY) == 0) {
            opened = Descriptor(
                onExisting(path, [&](const char* native) { return posix::openPath(native, O_WRONLY | O_NONBLOCK); }));
        }
        if (!opened && errno != ENOENT)
            fail(path);
        if (opened && uninterrupted([&] { return sync(opened.get()); }) != 0)
            fail<Poco::WriteFileException>(path);
    };
    // Thousands of files go in runs, a few to a task: a sync that finds its file written takes less time than
    // handing a task to a thread. A few folders go one to a task, since each may wait for the disk.
    const size_t perTask = std::max<size_t>(1, paths.size() / (workerCount() * 8));
    runInParallel((paths.size() + perTask - 1) / perTask, [&](size_t, size_t task) {
        for (size_t i = task * perTask; i < std::min(paths.size(), (task + 1) * perTask); ++i)
            syncOne(paths[i]);
        return true;
    });
}

/// Puts on the disk all that was written to each file system that holds one of the paths, with one sync of each file
/// system: thousands of syncs of one file each wait far longer, each for a commit of the file system's own journal.
/// A file lies on the file system of its folder, since the library syncs only files that it made there, on which
/// nothing was mounted at their making. What lies in a folder that the caller may not read is synced by itself.
void syncWholeFileSystems(const std::vector<std::string>& paths, bool ofFiles)
{
    const auto holder = [&](const std::string& path) { return ofFiles ? parentPath(path) : path; };
    std::vector<std::string> folders;
    for (const std::string& path : paths)
        folders.push_back(holder(path));
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::mutex mutex;
    std::map<dev_t, Descriptor> byDevice;
    std::set<std::string> closed;
    const size_t perTask = std::max<size_t>(1, folders.size() / (workerCount() * 4));
    runInParallel((folders.size() + perTask - 1) / perTask, [&](size_t, size_t task) {
        for (size_t i = task * perTask; i < std::min(folders.size(), (task + 1) * perTask); ++i) {
            Descriptor opened(onExisting(folders[i], [](const char* native) {
                return posix::openPath(native, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
            }));
            struct stat info;
            const bool isOpen = opened && ::fstat(opened.get(), &info) == 0;
            const int error = errno;
            const std::lock_guard lock(mutex);
            if (isOpen) {
                byDevice.try_emplace(info.st_dev, std::move(opened));
            } else if (error == EACCES) {
                closed.insert(folders[i]);
            } else if (error != ENOENT) { // what is no longer there needs nothing
                errno = error;
                fail(folders[i]);
            }
        }
        return true;
    });
    for (const auto& held : byDevice) {
        const int file = held.second.get();
        if (uninterrupted([&] { return ::syncfs(file); }) != 0)
            fail<Poco::WriteFileException>(folders.front());
    }
    if (closed.empty())
        return;
    std::vector<std::string> rest;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(rest),
                 [&](const std::string& path) { return closed.contains(holder(path)); });
    if (ofFiles)
        syncEach(rest, O_RDONLY | O_NONBLOCK, ::fdatasync);
    else
        syncEach(rest, O_RDONLY | O_DIRECTORY, ::fsync);
}

/// Has the disk begin to write, without waiting: the waits that follow then overlap.
int startWriting(int file)
{
    return ::sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE);
}

class PosixReadableFile final : public ReadableFile {
public:
    explicit PosixReadableFile(const std::string& path) : m_path(path)
    {
        // Without O_NONBLOCK, a pipe in the place of the file would hold the caller for ever.
        m_file = Descriptor(
            onExisting(path, [](const char* native) { return posix::openPath(native, O_RDONLY | O_NONBLOCK); }));
        if (!m_file || ::fstat(m_file.get(), &m_info) != 0)
            fail<Poco::OpenFileException>(path);
        if (!S_ISREG(m_info.st_mode))
            throw Poco::OpenFileException("not a file", path);
    }

    uint64_t size() override { return static_cast<uint64_t>(m_info.st_size); }
    mode_t mode() const { return m_info.st_mode & 0777; }

    size_t read(uint64_t offset, void* buffer, size_t count) override
    {
        size_t done = 0;
        while (done < count) {
            const ssize_t got = uninterrupted([&] {
                return ::pread(m_file.get(), static_cast<char*>(buffer) + done, count - done,
                               static_cast<off_t>(offset + done));
            });
            if (got < 0)
                fail<Poco::ReadFileException>(m_path);
            if (got == 0)
                break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

private:
    std::string m_path;
    Descriptor m_file;
    struct stat m_info;
};

class PosixWritableFile final : public WritableFile {
public:
    PosixWritableFile(const std::string& path, mode_t mode) : m_path(path)
    {
        m_file = Descriptor(posix::openPath(pathToMake(path), O_WRONLY | O_CREAT | O_EXCL, mode));
        if (!m_file)
            failToMake<Poco::CreateFileException>(path);
    }

    void write(const void* data, size_t count) override
    {
        for (const char* next = static_cast<const char*>(data); count > 0;) {
            const ssize_t written = uninterrupted([&] { return ::write(m_file.get(), next, count); });
            if (written < 0)
                fail<Poco::WriteFileException>(m_path);
            next += written;
            count -= static_cast<size_t>(written);
        }
    }

    void close() override
    {
        // Every file that the library makes is synced before it counts: the disk begins to write it now, beside the
        // work that follows, and the sync then mostly finds it done. Whether it began changes nothing else.
        if (m_file)
            startWriting(m_file.get());
        if (m_file && ::close(m_file.release()) != 0)
            fail<Poco::WriteFileException>(m_path);
    }

private:
    std::string m_path;
    Descriptor m_file;
};

class PosixFileSystem final : public FileSystem {
public:
    FileStatus status(const std::string& path) override
    {
        FileStatus result;
        if (onExisting(path, [&](const char* native) { return readStatus(AT_FDCWD, native, result); }) != 0 &&
            errno != ENOENT && errno != ENOTDIR)
            fail(path);
        return result;
    }

    std::vector<FolderEntry> list(const std::string& folder) override
    {
        Descriptor opened(
            onExisting(folder, [](const char* native) { return posix::openPath(native, O_RDONLY | O_DIRECTORY); }));
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(opened ? ::fdopendir(opened.get()) : nullptr, ::closedir);
        if (!listing)
            fail(folder);
        opened.release();

        std::vector<FolderEntry> entries;
        for (const dirent* entry; errno = 0, (entry = ::readdir(listing.get()));) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            FileStatus found{kindOf(DTTOIF(entry->d_type))};
            if (found.kind == EntryKind::Other)
                readStatus(::dirfd(listing.get()), entry->d_name, found);
            entries.push_back({name, found.kind, found.isLink});
        }
        if (errno != 0)
            fail(folder);
        return orderByName(std::move(entries));
    }

    void createFolder(const std::string& path) override
    {
        if (makeFolder(pathToMake(path), 0777) == 0)
            return;
        if (errno != EEXIST)
            failToMake<Poco::CreateFileException>(path);
        if (status(path).kind != EntryKind::Folder)
            throw Poco::FileExistsException(path);
    }

    std::shared_ptr<void> createPrivateFolder(const std::string& path) override
    {
        bool isWayOpen = false;
        const int made = atPlace(pathToMake(path).c_str(), [&](const Place& place) {
            if (!isWayClosedToOthers(place.folder.get())) {
                isWayOpen = true;
                return -1;
            }
            // The mode is the folder's from the start: there is no moment in which another user could open it.
            return ::mkdirat(place.folder.get(), place.name.c_str(), 0700);
        });
        if (isWayOpen)
            throw Poco::FileAccessDeniedException("another user may rename a folder on the way to it", path);
        if (made != 0)
            failToMake<Poco::CreateFileException>(path);
        return {};
    }

    std::unique_ptr<ReadableFile> openFile(const std::string& path) override
    {
        return std::make_unique<PosixReadableFile>(path);
    }

    std::unique_ptr<WritableFile> createFile(const std::string& path) override
    {
        return std::make_unique<PosixWritableFile>(path, 0666);
    }

    void copyFile(const std::string& source, const std::string& destination) override
    {
        PosixReadableFile from(source);
        // Writable by its maker alone: what the library keeps of a file has to be nobody else's to change. A file
        // that every user is meant to write is opened to all after it is placed.
        PosixWritableFile to(destination, (from.mode() | S_IWUSR) & ~(S_IWGRP | S_IWOTH));
        try {
            copyContent(from, to);
        } catch (...) {
            onExisting(destination, [](const char* native) { return removeEntry(native, 0); });
            throw;
        }
    }

    bool rename(const std::string& from, const std::string& to) override
    {
        const Place target = posix::placeOf(pathToMake(to));
        const auto move = [&](const char* native) {
            return atPlace(native, [&](const Place& place) {
                return ::renameat(place.folder.get(), place.name.c_str(), target.folder.get(), target.name.c_str());
            });
        };
        if (target && onExisting(from, move) == 0)
            return true;
        if (errno == EXDEV)
            return false;
        fail(to);
    }

    bool moveInPlaceOfCopy(const std::string& from, const std::string& to) override
    {
        const Place target = posix::placeOf(pathToMake(to));
        const auto move = [&](const char* native) {
            return atPlace(native, [&](const Place& place) {
                return ::renameat2(place.folder.get(), place.name.c_str(), target.folder.get(), target.name.c_str(),
                                   RENAME_NOREPLACE);
            });
        };
        return target && onExisting(from, move) == 0;
    }

    void removeFile(const std::string& path) override
    {
        if (onExisting(path, [](const char* native) { return removeEntry(native, 0); }) != 0)
            fail(path);
    }

    void removeFolder(const std::string& path) override
    {
        if (onExisting(path, [](const char* native) { return removeEntry(native, AT_REMOVEDIR); }) != 0)
            fail(path);
    }

    void syncFiles(const std::vector<std::string>& paths) override
    {
        // The disk began to write each file when it was closed (PosixWritableFile::close), so the syncs mostly find
        // the data written, and a pass that only began the writes would cost an opening of every file for nothing.
        if (paths.size() >= kManyToSync)
            syncWholeFileSystems(paths, true);
        else
            syncEach(paths, O_RDONLY | O_NONBLOCK, ::fdatasync);
    }

    void syncFolders(const std::vector<std::string>& folders) override
    {
        if (folders.size() >= kManyToSync)
            syncWholeFileSystems(folders, false);
        else
            syncEach(folders, O_RDONLY | O_DIRECTORY, ::fsync);
    }

    bool renameDurably(const std::string& from, const std::string& to) override
    {
        if (!rename(from, to))
            return false;
        const std::string source = parentPath(absolutePath(from));
        const std::string target = parentPath(absolutePath(to));
        syncFolders(foldCase(source) == foldCase(target) ? std::vector{target} : std::vector{target, source});
        return true;
    }
};

} // namespace

bool openFilesStayInPlace()
{
    // A rename or an unlink never waits for those who hold the file: they keep it, wherever its name goes.
    return true;
}

FileSystem& nativeFileSystem()
{
    static PosixFileSystem instance;
    return instance;
}

} // namespace platform
