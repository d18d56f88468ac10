// Files that the library keeps for itself in folders that other local users may reach: an operation's journal, the
// lock that tells a running operation from one that was left, and the copies that it keeps of what it replaced. Such
// a file is believed only when it is what the library made: a plain file with one name, no link, owned by the caller
// or by an administrator. Another user can make files there, but none that pass for one of these.
//
// Failures are Poco::FileException and its kinds, as in FileSystem.h. Any thread may call; one object belongs to one
// thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// An open file and the lock on it, which the system lets go when the holder ends, however it ends.
class HeldFile {
public:
    /// Closes the file, which lets go of the lock.
    virtual ~HeldFile() = default;
    /// Appends at the end. The bytes outlive the process at once; `durably` also has the system put them on disk
    /// before it returns.
    virtual void append(std::string_view text, bool durably = false) = 0;
    /// What the file holds, read through this opening. Throws FileException "too large" when it holds more than
    /// `limit` bytes, and reads no more than that.
    virtual std::string read(size_t limit) = 0;
    /// Keeps the first `size` bytes and drops the rest, so that what is appended next begins there.
    virtual void truncate(uint64_t size) = 0;
};

/// Makes a file that only the caller can write, under a name that is not taken (FileExistsException otherwise), and
/// holds it alone.
std::unique_ptr<HeldFile> createHeldFile(const std::string& path);

enum class HoldResult {
    /// The file is the caller's own, or an administrator's, and nobody else held it.
    Held,
    /// Another opening holds it: its operation is running, in this process or any other.
    InUse,
    /// Not one of the library's own: missing, a link, a file with several names, or one that another user owns.
    Refused
};

/// Opens a file that is there, without following a link, and holds it alone if it is one of the library's own and
/// nobody else holds it. `why` says what was refused.
HoldResult holdFile(const std::string& path, std::unique_ptr<HeldFile>& file, std::string& why);

/// A lock that many may share and one may hold alone, in a file that is made when it is missing. Whoever can open the
/// file can hold the lock as long as he likes, so a file that is made, or that its owner finds open to others, is its
/// owner's alone to open, with administrators (on Windows only an administrator makes one that is not `isPrivate`,
/// and it is then the administrators' own); holding it alone also needs the right to write it. Holding it shared never
/// waits for long, since it is held alone only for moments; holding it alone does not wait at all. Null when the lock
/// is held otherwise, or when the file is not one of the library's own, or with `isPrivate` not the caller's;
/// FileAccessDeniedException when the caller may not open it.
std::unique_ptr<HeldFile> shareLock(const std::string& path, bool isPrivate = false);
std::unique_ptr<HeldFile> tryLockAlone(const std::string& path, bool isPrivate = false);

/// Whether a file that the library made can still be believed: a plain file with one name, no link, owned by the
/// caller or an administrator, and writable by nobody else (on Linux, by its mode). `why` says why not.
bool isOwnFile(const std::string& path, std::string& why);

/// Reads a file as isOwnFile() judges it, judged on the opening that is then read, so that nothing can take its place
/// in between. Nothing, and `why`, when it is not one of the library's own, cannot be read, or holds more than `limit`
/// bytes, which are not read.
std::optional<std::string> readOwnFile(const std::string& path, size_t limit, std::string& why);

/// Whether a folder is a folder of the caller or of an administrator, and no link.
bool isOwnFolder(const std::string& path, std::string& why);

/// While it lives, what the owner of the folder `home` owns counts as the caller's own as well, on this thread: for an
/// administrator who settles, in that user's home, what that user can change himself. Without an owner to be read it
/// adds nobody.
class AlsoTrusted {
public:
    explicit AlsoTrusted(const std::string& home);
    ~AlsoTrusted();
    AlsoTrusted(const AlsoTrusted&) = delete;
    AlsoTrusted& operator=(const AlsoTrusted&) = delete;

private:
    std::shared_ptr<void> m_previous;
};

/// Gives what the caller made at `path` (no link) to the owner of the folder `home`, as if that user had made it, so
/// that he can change and take it back himself. A failure throws FileException.
void giveToOwnerOf(const std::string& path, const std::string& home);

} // namespace platform
