#include "platform/FileSystem.h"

#include "platform/FileSystemSteps.h"
#include "platform/Parallel.h"
#include "platform/Path.h"
#include "platform/SystemError.h"
#include "platform/win32/Accounts.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Text.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <sddl.h>

namespace platform {
namespace {

using win32::Handle;
using win32::longPath;

/// What this layer has open stands in nobody's way.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
/// Opens a folder as well as a file, and a link instead of what it leads to.
constexpr DWORD kEntryItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
/// The most that one read or write is asked for.
constexpr size_t kLargestTransfer = size_t{16} << 20;

/// A system call's result as its error number, taken before anything else can overwrite that.
DWORD errorOf(BOOL succeeded)
{
    return succeeded ? ERROR_SUCCESS : ::GetLastError();
}

bool meansMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE ||
           error == ERROR_NOT_READY;
}

/// Throws the kind that `error` stands for, or `Otherwise` when it has none of its own.
template <class Otherwise = Poco::FileException>
[[noreturn]] void fail(DWORD error, const std::string& path)
{
    const int code = static_cast<int>(error);
    if (meansMissing(error))
        throw Poco::FileNotFoundException(path, code);
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        throw Poco::FileAccessDeniedException(path, code);
    case ERROR_DIRECTORY:
        throw Poco::PathNotFoundException(path, code);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        throw Poco::FileExistsException(path, code);
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_READ_ONLY:
        throw Poco::FileReadOnlyException(path, code);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        throw Poco::PathSyntaxException(path, code);
    case ERROR_SHARING_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        throw Poco::FileException("sharing violation", path, code);
    case ERROR_LOCK_VIOLATION:
        throw Poco::FileException("lock violation", path, code);
    default:
        throw Otherwise(errorText(error), path, code);
    }
}

template <class Otherwise>
[[noreturn]] void failToMake(DWORD error, const std::string& path)
{
    if (meansMissing(error))
        throw Poco::PathNotFoundException(path, static_cast<int>(error));
    fail<Otherwise>(error, path);
}

DWORD open(Handle& file, const std::wstring& path, DWORD access, DWORD flags, DWORD share = kShareAll,
           DWORD disposition = OPEN_EXISTING)
{
    file = Handle(::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
    return errorOf(static_cast<bool>(file));
}

uint64_t combine(DWORD high, DWORD low)
{
    return (uint64_t{high} << 32) | low;
}

/// For each of the three records in which Windows describes a file.
template <class Record>
FileStatus statusOf(const Record& record)
{
    constexpr int64_t kTicksPerSecond = 10'000'000;
    constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
    const FILETIME& written = record.ftLastWriteTime;
    const auto ticks = static_cast<int64_t>(combine(written.dwHighDateTime, written.dwLowDateTime));
    return {.kind = record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::Folder : EntryKind::File,
            .size = combine(record.nFileSizeHigh, record.nFileSizeLow),
            .modified = ticks / kTicksPerSecond - kSecondsFrom1601To1970};
}

/// Not every reparse point is a link: cloud storage marks its ordinary files and folders with one. One that cannot be
/// told apart counts as a link, so that no deletion goes through it.
bool isLink(const std::wstring& reparsePoint)
{
    Handle entry;
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (open(entry, reparsePoint, FILE_READ_ATTRIBUTES, kEntryItself) == ERROR_SUCCESS)
        ::GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &info, sizeof info);
    return info.ReparseTag == 0 || IsReparseTagNameSurrogate(info.ReparseTag);
}

FileStatus statusBehindLink(const std::wstring& link)
{
    Handle target;
    BY_HANDLE_FILE_INFORMATION info;
    const bool leadsSomewhere = open(target, link, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS) == ERROR_SUCCESS &&
                                ::GetFileInformationByHandle(target.get(), &info);
    FileStatus status = leadsSomewhere ? statusOf(info) : FileStatus{EntryKind::Other};
    status.isLink = true;
    return status;
}

template <class Record>
FileStatus describe(const std::wstring& path, const Record& record)
{
    const bool link = (record.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLink(path);
    return link ? statusBehindLink(path) : statusOf(record);
}

[[noreturn]] void failForLink(const std::string& path)
{
    throw Poco::FileException("link in the way", path);
}

std::string finalPath(HANDLE entry)
{
    return win32::readText([&](wchar_t* buffer, DWORD capacity) {
        return ::GetFinalPathNameByHandleW(entry, buffer, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
}

/// Whether the entry is a link or junction that lies in a folder that somebody but the caller and administrators can
/// change, who could make it lead anywhere.
bool isForeignLink(const std::wstring& entry, const std::wstring& folder)
{
    Handle itself;
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (open(itself, entry, FILE_READ_ATTRIBUTES, kEntryItself) != ERROR_SUCCESS ||
        !::GetFileInformationByHandleEx(itself.get(), FileAttributeTagInfo, &info, sizeof info) ||
        !(info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !isLink(entry))
        return false;
    Handle holder;
    return open(holder, folder, READ_CONTROL, FILE_FLAG_BACKUP_SEMANTICS) != ERROR_SUCCESS ||
           win32::mayBeChangedByOthers(holder.get());
}

/// Holds the folder that `path` lies in, so that neither it nor any folder above it can be renamed or replaced while
/// the caller acts by path, and fails with "link in the way" where the way to it passes a link that lies where
/// somebody else can change it. When the folder cannot be opened, the act itself reports why.
Handle holdWayTo(const std::string& path)
{
    const std::string folder = parentPath(normalizePath(absolutePath(path)));
    Handle held;
    if (folder.empty() || open(held, longPath(folder), FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS,
                               FILE_SHARE_READ | FILE_SHARE_WRITE) != ERROR_SUCCESS)
        return held;
    // Where the folder is what its path spells, the way passed no link.
    if (foldCase(finalPath(held.get())) == foldCase(win32::toUtf8(longPath(folder))))
        return held;
    const std::vector<std::string_view> names = splitPath(folder);
    const bool isNetwork = folder.starts_with(R"(\\)");
    const size_t rootNames = isNetwork ? 2 : 1;
    if (names.size() < rootNames)
        return held;
    std::string way = isNetwork ? R"(\\)" + std::string(names[0]) + '\\' + std::string(names[1]) + '\\'
                                : std::string(names[0]) + '\\';
    for (size_t i = rootNames; i < names.size(); ++i) {
        std::string next = joinPath(way, names[i]);
        if (isForeignLink(longPath(next), longPath(way)))
            failForLink(path);
        way = std::move(next);
    }
    return held;
}

void failIfForeignLink(const std::string& path)
{
    const std::string entry = normalizePath(absolutePath(path));
    if (isForeignLink(longPath(entry), longPath(parentPath(entry))))
        failForLink(path);
}

/// Runs a call that removes or replaces `path`, which Windows refuses to do to a read-only entry.
template <class Call>
DWORD despiteReadOnly(const std::wstring& path, Call call)
{
    DWORD error = errorOf(call());
    if (error != ERROR_ACCESS_DENIED)
        return error;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
        !::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
        return error;
    error = errorOf(call());
    if (error != ERROR_SUCCESS)
        ::SetFileAttributesW(path.c_str(), attributes);
    return error;
}

/// Windows also says "access denied" of a running program that is to be deleted, an open file that is to be replaced,
/// and a folder that is to be renamed while a file in it is open. Raised rights would not help with any of these.
bool isInUse(const std::string& path)
{
    if (nativeFileSystem().status(path).isRealFolder()) {
        const auto entries = nativeFileSystem().list(path);
        return std::any_of(entries.begin(), entries.end(),
                           [&](const FolderEntry& entry) { return isInUse(joinPath(path, entry.name)); });
    }
    Handle alone;
    return open(alone, longPath(path), GENERIC_WRITE, kEntryItself, 0) == ERROR_SHARING_VIOLATION;
}

void failIfInUse(DWORD error, const std::string& path)
{
    if (error == ERROR_ACCESS_DENIED && isInUse(path))
        fail(ERROR_SHARING_VIOLATION, path);
}

class Win32ReadableFile final : public ReadableFile {
public:
    explicit Win32ReadableFile(const std::string& path) : m_path(path)
    {
        // With this flag a folder opens too, and is not mistaken for a file that the user may not read.
        BY_HANDLE_FILE_INFORMATION info{};
        const Handle way = holdWayTo(path);
        // The entry itself first: only a link that nobody else can change is followed.
        DWORD error = open(m_file, longPath(path), GENERIC_READ, kEntryItself);
        if (error == ERROR_SUCCESS)
            error = errorOf(::GetFileInformationByHandle(m_file.get(), &info));
        if (error == ERROR_SUCCESS && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            failIfForeignLink(path);
            error = open(m_file, longPath(path), GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS);
            if (error == ERROR_SUCCESS)
                error = errorOf(::GetFileInformationByHandle(m_file.get(), &info));
        }
        if (error != ERROR_SUCCESS)
            fail<Poco::OpenFileException>(error, path);
        m_status = statusOf(info);
        if (m_status.kind != EntryKind::File)
            throw Poco::OpenFileException("not a file", path);
    }

    uint64_t size() override { return m_status.size; }

    size_t read(uint64_t offset, void* buffer, size_t count) override
    {
        size_t done = 0;
        while (done < count) {
            OVERLAPPED position{};
            position.Offset = static_cast<DWORD>(offset + done);
            position.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
            const auto wanted = static_cast<DWORD>(std::min(count - done, kLargestTransfer));
            DWORD got = 0;
            const DWORD error =
                errorOf(::ReadFile(m_file.get(), static_cast<char*>(buffer) + done, wanted, &got, &position));
            if (error != ERROR_SUCCESS && error != ERROR_HANDLE_EOF)
                fail<Poco::ReadFileException>(error, m_path);
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }

private:
    std::string m_path;
    Handle m_file;
    FileStatus m_status;
};

/// Flushes each path that is there, several at once. A folder that its file system does not flush is no failure: there
/// is nothing more to ask of it.
void flushEach(const std::vector<std::string>& paths, DWORD flags)
{
    runInParallel(paths.size(), [&](size_t, size_t i) {
        Handle file;
        DWORD error = open(file, longPath(paths[i]), GENERIC_READ | GENERIC_WRITE, flags);
        if (error == ERROR_SUCCESS)
            error = errorOf(::FlushFileBuffers(file.get()));
        const bool isFolder = (flags & FILE_FLAG_BACKUP_SEMANTICS) != 0;
        if (error != ERROR_SUCCESS && !meansMissing(error) &&
            !(isFolder && (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED)))
            fail<Poco::WriteFileException>(error, paths[i]);
        return true;
    });
}

class Win32WritableFile final : public WritableFile {
public:
    explicit Win32WritableFile(const std::string& path) : m_path(path)
    {
        const Handle way = holdWayTo(path);
        const DWORD error =
            open(m_file, longPath(path), GENERIC_WRITE, FILE_FLAG_OPEN_REPARSE_POINT, kShareAll, CREATE_NEW);
        // A folder of that name is reported as denied access.
        if (error == ERROR_ACCESS_DENIED && nativeFileSystem().status(path).exists())
            throw Poco::FileExistsException(path);
        if (error != ERROR_SUCCESS)
            failToMake<Poco::CreateFileException>(error, path);
    }

    void write(const void* data, size_t count) override
    {
        for (const char* next = static_cast<const char*>(data); count > 0;) {
            const auto wanted = static_cast<DWORD>(std::min(count, kLargestTransfer));
            DWORD written = 0;
            if (const DWORD error = errorOf(::WriteFile(m_file.get(), next, wanted, &written, nullptr)))
                fail<Poco::WriteFileException>(error, m_path);
            next += written;
            count -= written;
        }
    }

    void close() override
    {
        if (const DWORD error = errorOf(!m_file || ::CloseHandle(m_file.release())))
            fail<Poco::WriteFileException>(error, m_path);
    }

private:
    std::string m_path;
    Handle m_file;
};

class Win32FileSystem final : public FileSystem {
public:
    FileStatus status(const std::string& path) override
    {
        const std::wstring wide = longPath(path);
        WIN32_FILE_ATTRIBUTE_DATA record;
        const DWORD error = errorOf(::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &record));
        if (meansMissing(error) || error == ERROR_DIRECTORY)
            return {};
        if (error != ERROR_SUCCESS)
            fail(error, path);
        return describe(wide, record);
    }

    std::vector<FolderEntry> list(const std::string& folder) override
    {
        std::wstring prefix = longPath(folder);
        if (!prefix.ends_with(L'\\'))
            prefix += L'\\';
        const std::wstring pattern = prefix + L'*';

        WIN32_FIND_DATAW record;
        const HANDLE first = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &record, FindExSearchNameMatch,
                                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (const DWORD error = errorOf(first != INVALID_HANDLE_VALUE)) {
            // An empty drive has not even "." to find.
            if (error == ERROR_FILE_NOT_FOUND && status(folder).kind == EntryKind::Folder)
                return {};
            fail(error, folder);
        }
        const std::unique_ptr<void, decltype(&::FindClose)> listing(first, ::FindClose);

        std::vector<FolderEntry> entries;
        DWORD error = ERROR_SUCCESS;
        for (; error == ERROR_SUCCESS; error = errorOf(::FindNextFileW(listing.get(), &record))) {
            const std::string name = win32::toUtf8(record.cFileName);
            if (name == "." || name == "..")
                continue;
            const FileStatus found = describe(prefix + record.cFileName, record);
            entries.push_back({name, found.kind, found.isLink});
        }
        if (error != ERROR_NO_MORE_FILES)
            fail(error, folder);
        return orderByName(std::move(entries));
    }

    void createFolder(const std::string& path) override
    {
        const Handle way = holdWayTo(path);
        const std::wstring wide = longPath(path);
        const DWORD error = errorOf(::CreateDirectoryW(wide.c_str(), nullptr));
        // A drive's root, which exists, is reported as denied access.
        if (error != ERROR_SUCCESS && (meansMissing(error) || status(path).kind != EntryKind::Folder))
            failToMake<Poco::CreateFileException>(error, path);
    }

    std::shared_ptr<void> createPrivateFolder(const std::string& path) override
    {
        const std::string user = win32::userOfProcess(::GetCurrentProcessId());
        if (user.empty())
            throw Poco::FileAccessDeniedException("the user of this process cannot be told", path);
        // The user, administrators and the system, for the folder and all that comes into it, and nothing inherited
        // from the shared folder above. Administrators may not rewrite the rights, nor may an owner by being one: a
        // start that opens the shared folder to all users, which another administrator may run meanwhile, passes
        // over this one.
        const std::wstring sid = win32::toWide(user);
        const std::wstring rights =
            L"O:" + sid + L"D:P(A;OICI;FA;;;" + sid + L")(A;OICI;0x1301FF;;;BA)(A;OICI;0x1301FF;;;OW)(A;OICI;FA;;;SY)";
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(rights.c_str(), SDDL_REVISION_1, &descriptor,
                                                                    nullptr))
            fail(::GetLastError(), path);
        const std::unique_ptr<void, decltype(&::LocalFree)> ownedDescriptor(descriptor, ::LocalFree);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};

        const std::wstring wide = longPath(path);
        const Handle way = holdWayTo(path);
        if (const DWORD error = errorOf(::CreateDirectoryW(wide.c_str(), &attributes)))
            failToMake<Poco::CreateFileException>(error, path);
        // Users may remove the entries of the shared folder, and so rename this one: held open without leave to
        // delete, it cannot be, nor can a folder above it.
        Handle held;
        if (const DWORD error = open(held, wide, FILE_READ_ATTRIBUTES | READ_CONTROL, kEntryItself,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE)) {
            ::RemoveDirectoryW(wide.c_str());
            fail(error, path);
        }
        // Until it was held, another user could have put a folder of their own in its place.
        const std::string owner = win32::ownerOfObject(held.get());
        if (!owner.empty() && owner != user && owner != win32::kAdministrators)
            throw Poco::FileExistsException(path);
        return std::shared_ptr<void>(held.release(), ::CloseHandle);
    }

    std::unique_ptr<ReadableFile> openFile(const std::string& path) override
    {
        return std::make_unique<Win32ReadableFile>(path);
    }

    std::unique_ptr<WritableFile> createFile(const std::string& path) override
    {
        return std::make_unique<Win32WritableFile>(path);
    }

    // Not CopyFileW, which writes through a link that leads nowhere, and whose errors do not say which file failed.
    void copyFile(const std::string& source, const std::string& destination) override
    {
        Win32ReadableFile from(source);
        Win32WritableFile to(destination);
        try {
            copyContent(from, to);
        } catch (...) {
            ::DeleteFileW(longPath(destination).c_str());
            throw;
        }
    }

    bool rename(const std::string& from, const std::string& to) override
    {
        return move(from, to, MOVEFILE_REPLACE_EXISTING);
    }

    bool renameDurably(const std::string& from, const std::string& to) override
    {
        return move(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }

    void syncFiles(const std::vector<std::string>& paths) override { flushEach(paths, 0); }

    void syncFolders(const std::vector<std::string>& folders) override
    {
        flushEach(folders, FILE_FLAG_BACKUP_SEMANTICS);
    }

    void removeFile(const std::string& path) override
    {
        // Windows keeps a link to a folder as a folder, and removing that leaves its target alone.
        const Handle way = holdWayTo(path);
        const std::wstring wide = longPath(path);
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (isFolder && !status(path).isLink)
            throw Poco::FileException("not a file", path);
        remove(path, isFolder ? ::RemoveDirectoryW : ::DeleteFileW);
    }

    void removeFolder(const std::string& path) override
    {
        const Handle way = holdWayTo(path);
        remove(path, ::RemoveDirectoryW);
    }

private:
    bool move(const std::string& from, const std::string& to, DWORD flags)
    {
        const std::wstring source = longPath(from);
        const std::wstring target = longPath(to);
        const Handle fromWay = holdWayTo(from);
        const Handle toWay = holdWayTo(to);
        const DWORD error =
            despiteReadOnly(target, [&] { return ::MoveFileExW(source.c_str(), target.c_str(), flags); });
        if (error == ERROR_SUCCESS || error == ERROR_NOT_SAME_DEVICE)
            return error == ERROR_SUCCESS;

        if (!status(from).exists())
            throw Poco::FileNotFoundException(from);
        if (error == ERROR_ACCESS_DENIED && status(to).isRealFolder())
            throw Poco::FileExistsException(to);
        failIfInUse(error, to);
        failIfInUse(error, from);
        failToMake<Poco::FileException>(error, to);
    }

    static void remove(const std::string& path, decltype(&::DeleteFileW) call)
    {
        const std::wstring wide = longPath(path);
        if (const DWORD error = despiteReadOnly(wide, [&] { return call(wide.c_str()); })) {
            failIfInUse(error, path);
            fail(error, path);
        }
    }
};

} // namespace

bool openFilesStayInPlace()
{
    // A file in use cannot be moved, nor, with it, the folder that holds it.
    return false;
}

FileSystem& nativeFileSystem()
{
    static Win32FileSystem instance;
    return instance;
}

} // namespace platform
