#include "platform/HeldFile.h"

#include "platform/win32/Accounts.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Text.h"

#include <Poco/Exception.h>

#include <aclapi.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include <sddl.h>
#include <thread>
#include <vector>

namespace platform {
namespace {

using win32::Handle;
using win32::longPath;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void fail(const std::string& path)
{
    const DWORD error = ::GetLastError();
    const auto code = static_cast<int>(error);
    if (error == ERROR_ACCESS_DENIED)
        throw Poco::FileAccessDeniedException(path, code);
    if (error == ERROR_FILE_NOT_FOUND)
        throw Poco::FileNotFoundException(path, code);
    if (error == ERROR_PATH_NOT_FOUND)
        throw Poco::PathNotFoundException(path, code);
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        throw Poco::FileExistsException(path, code);
    if (error == ERROR_SHARING_VIOLATION)
        throw Poco::FileException("sharing violation", path, code);
    throw Poco::FileException(std::to_string(code), path, code);
}

/// The owner whom an AlsoTrusted of this thread adds, as a SID's bytes.
thread_local std::shared_ptr<std::vector<unsigned char>> t_alsoTrusted;

/// The caller, the local administrators or the system: another user cannot make a file that any of them owns.
bool isTrustedOwner(HANDLE file)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    bool trusted = ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(owner, WinLocalSystemSid) ||
                   (t_alsoTrusted && ::EqualSid(owner, t_alsoTrusted->data()));
    HANDLE token = nullptr;
    if (!trusted && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        const Handle owned(token);
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> user(size);
        if (size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size))
            trusted = ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    }
    ::LocalFree(descriptor);
    return trusted;
}

bool isOwn(HANDLE file, bool isFolder, std::string& why)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file, &information))
        why = "cannot be looked at";
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        why = "a link";
    else if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != !isFolder)
        why = isFolder ? "no folder" : "no plain file";
    else if (!isFolder && information.nNumberOfLinks != 1)
        why = "a file with several names";
    else if (!isTrustedOwner(file))
        why = "owned by another user";
    else if (!isFolder && win32::mayBeChangedByOthers(file, win32::kChangingFile))
        why = "writable by other users";
    else
        return true;
    return false;
}

bool lock(HANDLE file, DWORD flags)
{
    OVERLAPPED whole{};
    return ::LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole);
}

class WindowsHeldFile final : public HeldFile {
public:
    WindowsHeldFile(Handle file, std::string path) : m_file(std::move(file)), m_path(std::move(path)) {}

    void append(std::string_view text, bool durably) override
    {
        LARGE_INTEGER end{};
        if (!::SetFilePointerEx(m_file.get(), end, nullptr, FILE_END))
            fail(m_path);
        for (size_t done = 0; done < text.size();) {
            DWORD written = 0;
            const auto count = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
            if (!::WriteFile(m_file.get(), text.data() + done, count, &written, nullptr))
                fail(m_path);
            done += written;
        }
        if (durably && !::FlushFileBuffers(m_file.get()))
            fail(m_path);
    }

    std::string read(size_t limit) override
    {
        LARGE_INTEGER start{};
        if (!::SetFilePointerEx(m_file.get(), start, nullptr, FILE_BEGIN))
            fail(m_path);
        std::string content;
        char buffer[16384];
        for (;;) {
            DWORD count = 0;
            if (!::ReadFile(m_file.get(), buffer, sizeof buffer, &count, nullptr))
                fail(m_path);
            if (count == 0)
                return content;
            if (content.size() + count > limit)
                throw Poco::FileException("too large", m_path);
            content.append(buffer, count);
        }
    }

    void truncate(uint64_t size) override
    {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(size);
        if (!::SetFilePointerEx(m_file.get(), at, nullptr, FILE_BEGIN) || !::SetEndOfFile(m_file.get()))
            fail(m_path);
    }

private:
    Handle m_file;
    std::string m_path;
};

constexpr DWORD kItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

Handle openItself(const std::string& path, DWORD access, DWORD share, DWORD disposition)
{
    return Handle(::CreateFileW(longPath(path).c_str(), access, share, nullptr, disposition,
                                kItself | FILE_ATTRIBUTE_NORMAL, nullptr));
}

/// Who else may open a lock: the user for a lock of his own, and for the machine's one that a caller without an
/// administrator's rights finds his (an earlier version made it so); nobody for the machine's one of an administrator,
/// which is the administrators' own.
std::string lockUser(bool isPrivate)
{
    return isPrivate || !win32::isElevated() ? win32::userOfProcess(::GetCurrentProcessId()) : std::string();
}

std::unique_ptr<void, decltype(&::LocalFree)> lockDescriptor(const std::string& user)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(win32::lockRights(user).c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        descriptor = nullptr;
    return {descriptor, ::LocalFree};
}

/// Made with its own rights list, or the one that is there.
Handle openOrMakeLock(const std::string& path, DWORD access, bool isPrivate)
{
    Handle file = openItself(path, access, kShareAll, OPEN_EXISTING);
    if (file || ::GetLastError() != ERROR_FILE_NOT_FOUND)
        return file;
    // Only an administrator makes the machine's lock, which is then the administrators' own; for a caller without
    // their rights the elevated server makes it.
    if (!isPrivate && !win32::isElevated()) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return file;
    }
    // Never with the rights of the folder, which other users may open.
    const std::string user = lockUser(isPrivate);
    const auto descriptor = lockDescriptor(user);
    if (!descriptor || (isPrivate && user.empty())) {
        ::SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return file;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    return Handle(::CreateFileW(longPath(path).c_str(), access, kShareAll, &attributes, OPEN_ALWAYS,
                                kItself | FILE_ATTRIBUTE_NORMAL, nullptr));
}

/// Whether the lock's rights list lets nobody open it but those who may; one that does not is given that list, as
/// its owner or an administrator may. Through a second opening of the same file, never by its path.
bool closeToOthers(HANDLE file, bool isPrivate)
{
    const std::string user = lockUser(isPrivate);
    PSECURITY_DESCRIPTOR current = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, nullptr, nullptr, &current) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, decltype(&::LocalFree)> ownedCurrent(current, ::LocalFree);
    if (!win32::mayBeOpenedByOthers(current, user))
        return true;
    const auto wanted = lockDescriptor(user);
    PACL rights = nullptr;
    PSID owner = nullptr;
    BOOL isPresent = FALSE;
    BOOL isDefault = FALSE;
    if (!wanted || !::GetSecurityDescriptorDacl(wanted.get(), &isPresent, &rights, &isDefault) ||
        !::GetSecurityDescriptorOwner(wanted.get(), &owner, &isDefault))
        return false;
    // An administrator makes the machine's lock the administrators' own, where he may; any other owner stays.
    const auto give = [&](bool isTakenOver) {
        const Handle changing(
            ::ReOpenFile(file, READ_CONTROL | WRITE_DAC | (isTakenOver ? WRITE_OWNER : 0), kShareAll, 0));
        const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION |
                                          (isTakenOver ? OWNER_SECURITY_INFORMATION : 0);
        return changing && ::SetSecurityInfo(changing.get(), SE_FILE_OBJECT, what, isTakenOver ? owner : nullptr,
                                             nullptr, rights, nullptr) == ERROR_SUCCESS;
    };
    return (user.empty() && give(true)) || give(false);
}

std::unique_ptr<HeldFile> openLock(const std::string& path, bool isAlone, int tries, bool isPrivate)
{
    // Holding it alone needs the right to write it; sharing it, the right to read it.
    const DWORD access = (isAlone ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ) | READ_CONTROL;
    Handle file = openOrMakeLock(path, access, isPrivate);
    if (!file && ::GetLastError() == ERROR_ACCESS_DENIED)
        fail(path);
    std::string why;
    if (!file || !isOwn(file.get(), false, why))
        return nullptr;
    // One that an earlier version left open to others is closed by its owner; a private one is its user's alone.
    if (!closeToOthers(file.get(), isPrivate) && isPrivate)
        return nullptr;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (lock(file.get(), isAlone ? LOCKFILE_EXCLUSIVE_LOCK : 0))
            return std::make_unique<WindowsHeldFile>(std::move(file), path);
    }
    return nullptr;
}

} // namespace

std::unique_ptr<HeldFile> createHeldFile(const std::string& path)
{
    // Nobody else may open it for writing while it is held, and its holder deletes it before letting go. The folder's
    // inherited rights keep other users out.
    Handle file = openItself(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW);
    if (!file)
        fail(path);
    if (!lock(file.get(), LOCKFILE_EXCLUSIVE_LOCK))
        fail(path);
    return std::make_unique<WindowsHeldFile>(std::move(file), path);
}

HoldResult holdFile(const std::string& path, std::unique_ptr<HeldFile>& held, std::string& why)
{
    held.reset();
    Handle file = openItself(path, GENERIC_READ | GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             OPEN_EXISTING);
    if (!file) {
        // Its holder shares it for reading alone.
        if (::GetLastError() == ERROR_SHARING_VIOLATION)
            return HoldResult::InUse;
        why = "cannot be opened";
        return HoldResult::Refused;
    }
    if (!isOwn(file.get(), false, why))
        return HoldResult::Refused;
    if (!lock(file.get(), LOCKFILE_EXCLUSIVE_LOCK))
        return HoldResult::InUse;
    held = std::make_unique<WindowsHeldFile>(std::move(file), path);
    return HoldResult::Held;
}

std::unique_ptr<HeldFile> shareLock(const std::string& path, bool isPrivate)
{
    // Only whoever may write the file can hold it alone, and does so for moments.
    constexpr int kTries = 250;
    return openLock(path, false, kTries, isPrivate);
}

std::unique_ptr<HeldFile> tryLockAlone(const std::string& path, bool isPrivate)
{
    return openLock(path, true, 1, isPrivate);
}

bool isOwnFile(const std::string& path, std::string& why)
{
    const Handle file = openItself(path, FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll, OPEN_EXISTING);
    if (!file) {
        why = "cannot be looked at";
        return false;
    }
    return isOwn(file.get(), false, why);
}

std::optional<std::string> readOwnFile(const std::string& path, size_t limit, std::string& why)
{
    Handle file = openItself(path, GENERIC_READ | READ_CONTROL, kShareAll, OPEN_EXISTING);
    if (!file) {
        why = "cannot be opened";
        return std::nullopt;
    }
    if (!isOwn(file.get(), false, why))
        return std::nullopt;
    try {
        return WindowsHeldFile(std::move(file), path).read(limit);
    } catch (const Poco::FileException& error) {
        const bool isTooLarge = error.message().starts_with("too large");
        why = isTooLarge ? "larger than " + std::to_string(limit) + " bytes" : error.displayText();
        return std::nullopt;
    }
}

bool isOwnFolder(const std::string& path, std::string& why)
{
    const Handle folder = openItself(path, FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll, OPEN_EXISTING);
    if (!folder) {
        why = "cannot be looked at";
        return false;
    }
    return isOwn(folder.get(), true, why);
}

AlsoTrusted::AlsoTrusted(const std::string& home) : m_previous(t_alsoTrusted)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(longPath(home).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return;
    if (owner && ::IsValidSid(owner)) {
        const auto* bytes = static_cast<const unsigned char*>(owner);
        t_alsoTrusted = std::make_shared<std::vector<unsigned char>>(bytes, bytes + ::GetLengthSid(owner));
    }
    ::LocalFree(descriptor);
}

AlsoTrusted::~AlsoTrusted()
{
    t_alsoTrusted = std::static_pointer_cast<std::vector<unsigned char>>(m_previous);
}

void giveToOwnerOf(const std::string& path, const std::string& home)
{
    // What an administrator makes in a user's profile takes the profile's inherited rights, which give that user full
    // control of it; what inherits nothing (a private folder, a held file) gives him full control of it and of all
    // that comes into it. Whose it is stays as it was: only the owner himself may take it over.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR homeDescriptor = nullptr;
    if (const DWORD error = ::GetNamedSecurityInfoW(longPath(home).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                                    &owner, nullptr, nullptr, nullptr, &homeDescriptor);
        error != ERROR_SUCCESS) {
        ::SetLastError(error);
        fail(home);
    }
    const std::unique_ptr<void, decltype(&::LocalFree)> ownedHome(homeDescriptor, ::LocalFree);
    const EXPLICIT_ACCESSW access =
        win32::grantTo(owner, TRUSTEE_IS_USER, FILE_ALL_ACCESS, SUB_CONTAINERS_AND_OBJECTS_INHERIT);
    if (const DWORD error = win32::addToRightsList(longPath(path), &access, 1, true); error != ERROR_SUCCESS) {
        ::SetLastError(error);
        fail(path);
    }
}

} // namespace platform
