// Files and folders. Paths are those of Path.h; a relative one starts at the process's current folder.
//
// A failure is thrown as one of Poco's kinds: PathSyntaxException, or FileException and the kinds below it.
//   FileNotFoundException       the last name of a path that has to exist is missing
//   PathNotFoundException       the folder in which something is to be made is missing
//   FileAccessDeniedException   the caller's rights do not suffice
//   FileException               whose message begins with "sharing violation" or "lock violation": the file is in use
//   FileException               whose message begins with "link in the way": see below
//
// No call but status() follows a link or a junction, in any part of a path, that lies in a folder which a user other
// than the caller and administrators can change, since that user could make it lead anywhere. Such a link is left as
// it is, and a call that would pass it fails; only removeFile() takes it away as the last name of its path. What is
// checked is the handle that the call then acts on, or one that holds the way to it.
//
// A power loss keeps only what was synced: of a file's data what it held at its last syncFiles(), of a folder's entries
// (what was made, removed, or renamed into or out of it) what it held at its last syncFolders(). Anything since may be
// lost, in any part; a rename is lost or kept as a whole, as the file systems that the library runs on keep it.
//
// Any thread may call any function. Several threads may read one open file at once; a file that is being written
// belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class HeldFile;

enum class EntryKind { Missing, File, Folder, Other };

struct FileStatus {
    /// For a link, the kind of what it leads to, and Other when it leads nowhere.
    EntryKind kind = EntryKind::Missing;
    /// A symbolic link or a junction.
    bool isLink = false;
    uint64_t size = 0;
    /// Seconds since 1970.
    int64_t modified = 0;

    bool exists() const { return kind != EntryKind::Missing; }
    bool isRealFolder() const { return kind == EntryKind::Folder && !isLink; }
};

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;
    bool isLink = false;

    bool isRealFolder() const { return kind == EntryKind::Folder && !isLink; }
};

class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    virtual uint64_t size() = 0;
    /// Reads from `offset` and gives the count, which is below `count` only at the end of the file.
    virtual size_t read(uint64_t offset, void* buffer, size_t count) = 0;
};

class WritableFile {
public:
    /// Closes the file and hides a failure: whoever wants the content calls close().
    virtual ~WritableFile() = default;
    /// Writes all bytes, unbuffered.
    virtual void write(const void* data, size_t count) = 0;
    virtual void close() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    /// That nothing is there is an answer, not a failure.
    virtual FileStatus status(const std::string& path) = 0;

    /// The entries other than "." and "..", ordered by name without regard to letter case.
    virtual std::vector<FolderEntry> list(const std::string& folder) = 0;

    /// Makes one folder. A folder that is there already is no failure.
    virtual void createFolder(const std::string& path) = 0;

    /// Makes a new folder that only the calling user and administrators can read, list or change, for work that
    /// another local user must not reach, and that nobody else may rename or remove either. Throws
    /// FileExistsException when the name is taken, by whatever is there, so that it never adopts somebody else's
    /// folder. Where the protection would rest on the folders above it (on Linux), throws FileAccessDeniedException
    /// when another user could rename one of them. On systems that need it, the folder is held open while the result
    /// lives, and the result has to be dropped before the folder is removed.
    virtual std::shared_ptr<void> createPrivateFolder(const std::string& path) = 0;

    virtual std::unique_ptr<ReadableFile> openFile(const std::string& path) = 0;

    /// Makes a file. Throws FileExistsException when the name is taken, so it never writes through a link.
    virtual std::unique_ptr<WritableFile> createFile(const std::string& path) = 0;

    /// Makes a writable copy under a name that is not taken. A failed copy leaves no file.
    virtual void copyFile(const std::string& source, const std::string& destination) = 0;

    /// Gives a file or folder another path in one step, replacing a file that is there. It keeps its access rights.
    /// False, with nothing changed, when the two paths lie on different volumes.
    virtual bool rename(const std::string& from, const std::string& to) = 0;

    /// The quick way to copy a file of one's own making that is not needed afterwards: moves it to a name that is not
    /// taken. False, with nothing changed, whenever that does not work or would differ from a copy. On Windows it
    /// always would, since the file would bring its old folder's access rights along.
    virtual bool moveInPlaceOfCopy(const std::string& /*from*/, const std::string& /*to*/) { return false; }

    /// Removes a file, read-only or not, or a link of any kind (never what the link leads to).
    virtual void removeFile(const std::string& path) = 0;

    /// Removes an empty folder.
    virtual void removeFolder(const std::string& path) = 0;

    /// Puts the data of the files on the disk, and the size that it needs to be read back, not their names. Many at
    /// once wait for the disk far less than one after another. What is no longer there needs nothing.
    virtual void syncFiles(const std::vector<std::string>& paths) = 0;

    /// Puts the entries of the folders on the disk. What is no longer there needs nothing.
    virtual void syncFolders(const std::vector<std::string>& folders) = 0;

    /// From this many paths on, syncFiles() and syncFolders() on Linux put on the disk all that was written to each
    /// file system that holds one of them, files and folders alike, with one sync of each file system: thousands of
    /// syncs of one file each wait far longer. Windows syncs each file still.
    static constexpr size_t kManyToSync = 64;

    /// As rename(), and what it changed in both folders is on the disk when it returns.
    virtual bool renameDurably(const std::string& from, const std::string& to) = 0;

    /// Appends to a held file (HeldFile.h) and puts the file's data on the disk. A call here, so that it passes
    /// through the file system that the library's calls go through.
    virtual void appendDurably(HeldFile& file, const std::string& path, std::string_view text);
};

/// The file system that every file call of the library goes through.
FileSystem& fileSystem();

/// The operating system's own.
FileSystem& nativeFileSystem();

/// Whether a file that some program holds open stays where it is however its folder is renamed. Where it does not
/// (Windows), a folder is taken away entry by entry, so that a file in use stops the work before anything is gone.
bool openFilesStayInPlace();

/// Puts on the disk what the file calls of this process changed and did not put there yet: the data of each file that
/// they made, and the entries of each folder that gained or lost one. For the moment before a commit, which may count
/// only on what is on the disk.
void syncChanges();
/// The same where this process holds the file `heldPath` alone (HeldFile.h), which Windows lets nobody open again for
/// writing: that file's data goes to the disk through `held`.
void syncChangesHolding(HeldFile& held, const std::string& heldPath);
/// The same for the data alone: for the moment before the renames that place files, which the folders' sync follows.
void syncChangedFiles();
/// Begins syncChanges() on a thread of its own where many places changed, as after unpacking a package, so that the
/// disk writes them while the caller checks what it unpacked. The next sync, rename or removal waits for it, and fails
/// where it failed.
void startSyncingChanges();

/// For tests: routes the calls through `wrapper`, which the caller keeps alive. Null ends that.
void setFileSystem(FileSystem* wrapper);

/// While one lives on a thread, fileSystem() there, and on the workers that runInParallel() starts from there, is the
/// system's own, whatever wrapper is set: for work that belongs to no call, such as removing what an operation that
/// has ended left in the temporary folder.
class Unwrapped {
public:
    Unwrapped();
    ~Unwrapped();
    static bool isOnThisThread();
    Unwrapped(const Unwrapped&) = delete;
    Unwrapped& operator=(const Unwrapped&) = delete;

private:
    bool m_previous;
};

/// A path from the library's caller, which may be relative or in the system's own form, as an absolute path.
std::string absolutePath(const std::string& path);

/// The path in the form that Poco, SQLite and other programs need in order to open it (UTF-8).
std::string nativePath(const std::string& path);

} // namespace platform
