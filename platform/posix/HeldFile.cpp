#include "platform/HeldFile.h"

#include "platform/FileSystem.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/Owners.h"

#include <Poco/Exception.h>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace platform {

namespace {

/// The owner whom an AlsoTrusted of this thread adds.
thread_local std::shared_ptr<uid_t> t_alsoTrusted;

} // namespace

/// Root is the administrator; a file that it made is as good as one's own.
bool posix::isTrustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0 || (t_alsoTrusted && owner == *t_alsoTrusted);
}

namespace {

using posix::Descriptor;
using posix::uninterrupted;

[[noreturn]] void fail(const std::string& path)
{
    const int error = errno;
    if (error == EACCES || error == EPERM)
        throw Poco::FileAccessDeniedException(path, error);
    if (error == ENOENT)
        throw Poco::FileNotFoundException(path, error);
    if (error == EEXIST)
        throw Poco::FileExistsException(path, error);
    throw Poco::FileException(std::to_string(error), path, error);
}

using posix::isTrustedOwner;

/// What another user may write is no longer what the library made.
bool isOwn(const struct stat& info, std::string& why)
{
    if (!S_ISREG(info.st_mode))
        why = "no plain file";
    else if (info.st_nlink != 1)
        why = "a file with several names";
    else if (!isTrustedOwner(info.st_uid))
        why = "owned by another user";
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = "writable by other users";
    else
        return true;
    return false;
}

class PosixHeldFile final : public HeldFile {
public:
    PosixHeldFile(Descriptor file, std::string path) : m_file(std::move(file)), m_path(std::move(path)) {}

    void append(std::string_view text, bool durably) override
    {
        for (size_t done = 0; done < text.size();) {
            const ssize_t written =
                uninterrupted([&] { return ::write(m_file.get(), text.data() + done, text.size() - done); });
            if (written < 0)
                fail(m_path);
            done += static_cast<size_t>(written);
        }
        if (durably && ::fdatasync(m_file.get()) != 0)
            fail(m_path);
    }

    std::string read(size_t limit) override
    {
        std::string content;
        char buffer[16384];
        for (off_t offset = 0;;) {
            const ssize_t count = uninterrupted([&] { return ::pread(m_file.get(), buffer, sizeof buffer, offset); });
            if (count < 0)
                fail(m_path);
            if (count == 0)
                return content;
            if (content.size() + static_cast<size_t>(count) > limit)
                throw Poco::FileException("too large", m_path);
            content.append(buffer, static_cast<size_t>(count));
            offset += count;
        }
    }

    void truncate(uint64_t size) override
    {
        if (uninterrupted([&] { return ::ftruncate(m_file.get(), static_cast<off_t>(size)); }) != 0)
            fail(m_path);
    }

private:
    Descriptor m_file;
    std::string m_path;
};

bool lock(const Descriptor& file, int how)
{
    if (uninterrupted([&] { return ::flock(file.get(), how | LOCK_NB); }) == 0)
        return true;
    if (errno != EWOULDBLOCK)
        fail("lock");
    return false;
}

} // namespace

std::unique_ptr<HeldFile> createHeldFile(const std::string& path)
{
    const std::string native = nativePath(path);
    Descriptor file(::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600));
    if (!file)
        fail(path);
    // The mode asked for passes through the process's mask, which may leave more than asked, never less.
    ::fchmod(file.get(), 0600);
    if (!lock(file, LOCK_EX))
        throw Poco::FileException("sharing violation", path);
    return std::make_unique<PosixHeldFile>(std::move(file), path);
}

HoldResult holdFile(const std::string& path, std::unique_ptr<HeldFile>& held, std::string& why)
{
    held.reset();
    Descriptor file(::open(nativePath(path).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_APPEND));
    struct stat info;
    if (!file || ::fstat(file.get(), &info) != 0) {
        why = errno == ELOOP ? "a link" : "cannot be opened";
        return HoldResult::Refused;
    }
    if (!isOwn(info, why))
        return HoldResult::Refused;
    if (!lock(file, LOCK_EX))
        return HoldResult::InUse;
    held = std::make_unique<PosixHeldFile>(std::move(file), path);
    return HoldResult::Held;
}

namespace {

/// A lock of the whole file that belongs to the opening, as flock()'s does. Unlike flock()'s, holding it alone needs an
/// opening for writing: whoever may only read the file can share the lock, which keeps no one else from sharing it.
bool lockWhole(const Descriptor& file, bool isAlone)
{
    struct flock whole {};
    whole.l_type = isAlone ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;
    if (uninterrupted([&] { return ::fcntl(file.get(), F_OFD_SETLK, &whole); }) == 0)
        return true;
    if (errno != EAGAIN && errno != EACCES)
        fail("lock");
    return false;
}

std::unique_ptr<HeldFile> openLock(const std::string& path, bool isAlone, int tries, bool isPrivate)
{
    const std::string native = nativePath(path);
    const int access = isAlone ? O_RDWR : O_RDONLY;
    Descriptor file(::open(native.c_str(), access | O_NOFOLLOW | O_CLOEXEC));
    if (!file && errno == ENOENT) {
        // Whoever may open a lock can hold it for as long as he likes, so nobody else may open it at all.
        file = Descriptor(::open(native.c_str(), access | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file)
            ::fchmod(file.get(), 0600);
    }
    if (!file && errno == EACCES)
        fail(path);
    struct stat info;
    std::string why;
    if (!file || ::fstat(file.get(), &info) != 0 || !isOwn(info, why))
        return nullptr;
    // One that an earlier version made readable by all is closed by its owner; a private one is its user's alone.
    const bool isOpen = (info.st_mode & 077) != 0;
    if (isOpen && (info.st_uid != ::geteuid() || ::fchmod(file.get(), 0600) != 0) && isPrivate)
        return nullptr;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (lockWhole(file, isAlone))
            return std::make_unique<PosixHeldFile>(std::move(file), path);
    }
    return nullptr;
}

} // namespace

std::unique_ptr<HeldFile> shareLock(const std::string& path, bool isPrivate)
{
    // Only whoever may write the file, its owner, can hold it alone, and does so for moments.
    constexpr int kTries = 250;
    return openLock(path, false, kTries, isPrivate);
}

std::unique_ptr<HeldFile> tryLockAlone(const std::string& path, bool isPrivate)
{
    return openLock(path, true, 1, isPrivate);
}

bool isOwnFile(const std::string& path, std::string& why)
{
    struct stat info;
    if (::lstat(nativePath(path).c_str(), &info) != 0) {
        why = "cannot be looked at";
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        why = "a link";
        return false;
    }
    return isOwn(info, why);
}

std::optional<std::string> readOwnFile(const std::string& path, size_t limit, std::string& why)
{
    // Without O_NONBLOCK, a pipe in the place of the file would hold the caller for ever.
    Descriptor file(::open(nativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!file || ::fstat(file.get(), &info) != 0) {
        why = errno == ELOOP ? "a link" : "cannot be opened";
        return std::nullopt;
    }
    if (!isOwn(info, why))
        return std::nullopt;
    try {
        return PosixHeldFile(std::move(file), path).read(limit);
    } catch (const Poco::FileException& error) {
        const bool isTooLarge = error.message().starts_with("too large");
        why = isTooLarge ? "larger than " + std::to_string(limit) + " bytes" : error.displayText();
        return std::nullopt;
    }
}

bool isOwnFolder(const std::string& path, std::string& why)
{
    struct stat info;
    if (::lstat(nativePath(path).c_str(), &info) != 0)
        why = "cannot be looked at";
    else if (S_ISLNK(info.st_mode))
        why = "a link";
    else if (!S_ISDIR(info.st_mode))
        why = "no folder";
    else if (!isTrustedOwner(info.st_uid))
        why = "owned by another user";
    else
        return true;
    return false;
}

AlsoTrusted::AlsoTrusted(const std::string& home) : m_previous(t_alsoTrusted)
{
    struct stat info;
    if (::stat(nativePath(home).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        t_alsoTrusted = std::make_shared<uid_t>(info.st_uid);
}

AlsoTrusted::~AlsoTrusted()
{
    t_alsoTrusted = std::static_pointer_cast<uid_t>(m_previous);
}

void giveToOwnerOf(const std::string& path, const std::string& home)
{
    struct stat owner;
    struct stat info;
    if (::stat(nativePath(home).c_str(), &owner) != 0 || ::lstat(nativePath(path).c_str(), &info) != 0)
        fail(path);
    if (S_ISLNK(info.st_mode) || (info.st_uid == owner.st_uid && info.st_gid == owner.st_gid))
        return;
    if (::lchown(nativePath(path).c_str(), owner.st_uid, owner.st_gid) != 0)
        fail(path);
}

} // namespace platform
