#include "platform/FileSystem.h"

#include "platform/FileSystemSteps.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/Drives.h"

#include <Poco/Exception.h>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace platform {
namespace {

using posix::Descriptor;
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

std::string parentOf(const std::string& native)
{
    const size_t slash = native.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
}

/// Where every user may make entries, the sticky bit lets each rename and remove only their own, as in /tmp. Only the
/// folder's owner and root may set it; for anybody else the folder stays as its owner made it.
void restrictRenamesIn(const std::string& folder)
{
    const Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!opened || ::fstat(opened.get(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 ||
        (info.st_mode & S_ISVTX) != 0)
        return;
    if (info.st_uid == ::geteuid() || ::geteuid() == 0)
        ::fchmod(opened.get(), (info.st_mode & 07777) | S_ISVTX);
}

class PosixReadableFile final : public ReadableFile {
public:
    explicit PosixReadableFile(const std::string& path) : m_path(path)
    {
        // Without O_NONBLOCK, a pipe in the place of the file would hold the caller for ever.
        m_file = Descriptor(
            onExisting(path, [](const char* native) { return ::open(native, O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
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
        m_file = Descriptor(::open(pathToMake(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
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
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(nativePath(folder).c_str()), ::closedir);
        if (!listing)
            fail(folder);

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
        if (::mkdir(pathToMake(path).c_str(), 0777) == 0)
            return;
        if (errno != EEXIST)
            failToMake<Poco::CreateFileException>(path);
        if (status(path).kind != EntryKind::Folder)
            throw Poco::FileExistsException(path);
    }

    std::shared_ptr<void> createPrivateFolder(const std::string& path) override
    {
        const std::string native = pathToMake(path);
        restrictRenamesIn(parentOf(native));
        // The mode is the folder's from the start: there is no moment in which another user could open it.
        if (::mkdir(native.c_str(), 0700) != 0)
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
        PosixWritableFile to(destination, from.mode() | S_IWUSR);
        try {
            copyContent(from, to);
        } catch (...) {
            onExisting(destination, ::unlink);
            throw;
        }
    }

    bool rename(const std::string& from, const std::string& to) override
    {
        const std::string target = pathToMake(to);
        if (onExisting(from, [&](const char* native) { return std::rename(native, target.c_str()); }) == 0)
            return true;
        if (errno == EXDEV)
            return false;
        fail(to);
    }

    bool moveInPlaceOfCopy(const std::string& from, const std::string& to) override
    {
        const std::string target = pathToMake(to);
        const auto move = [&](const char* native) {
            return ::renameat2(AT_FDCWD, native, AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        };
        return onExisting(from, move) == 0;
    }

    void removeFile(const std::string& path) override
    {
        if (onExisting(path, ::unlink) != 0)
            fail(path);
    }

    void removeFolder(const std::string& path) override
    {
        if (onExisting(path, ::rmdir) != 0)
            fail(path);
    }
};

} // namespace

FileSystem& nativeFileSystem()
{
    static PosixFileSystem instance;
    return instance;
}

} // namespace platform
