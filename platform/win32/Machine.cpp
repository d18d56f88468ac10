#include "platform/Machine.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/StandardLayout.h"
#include "platform/win32/Accounts.h"
#include "platform/win32/Sandbox.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Text.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <aclapi.h>
#include <memory>
#include <shlobj.h>
#include <winnetwk.h>

namespace platform {
namespace {

using win32::sandbox;
using win32::toUtf8;
using win32::toWide;

const KNOWNFOLDERID& shellId(KnownFolder id)
{
    switch (id) {
    case KnownFolder::SystemX86:
        return FOLDERID_SystemX86;
    case KnownFolder::System:
        return FOLDERID_System;
    case KnownFolder::Fonts:
        return FOLDERID_Fonts;
    case KnownFolder::Profile:
        return FOLDERID_Profile;
    case KnownFolder::RoamingAppData:
        return FOLDERID_RoamingAppData;
    case KnownFolder::ProgramData:
        return FOLDERID_ProgramData;
    case KnownFolder::Desktop:
        return FOLDERID_Desktop;
    case KnownFolder::Public:
        return FOLDERID_Public;
    case KnownFolder::Downloads:
        return FOLDERID_Downloads;
    case KnownFolder::ProgramFilesX86:
        return FOLDERID_ProgramFilesX86;
    case KnownFolder::ProgramFilesCommonX86:
        return FOLDERID_ProgramFilesCommonX86;
    }
    return GUID_NULL;
}

/// Nothing for the profiles of the system's services, and for one that cannot be read.
std::optional<std::string> readProfileFolder(HKEY profileList, const std::wstring& account)
{
    wchar_t value[MAX_PATH];
    DWORD size = sizeof value;
    if (account.find(L"S-1-5-21") == std::wstring::npos ||
        ::RegGetValueW(profileList, account.c_str(), L"ProfileImagePath",
                       RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // Any other variable would get this user's value, not that of the profile's owner.
    const std::string variable = "%SystemDrive%";
    return Poco::replace(toUtf8(value), variable, environmentVariable("SystemDrive").value_or(variable));
}

VersionResult versionFromResource(const std::wstring& program, unsigned (&numbers)[4])
{
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), nullptr);
    if (size == 0)
        return VersionResult::NoInformation;
    std::vector<char> information(size);
    if (!::GetFileVersionInfoW(program.c_str(), 0, size, information.data()))
        return VersionResult::Unreadable;
    void* root = nullptr;
    UINT rootSize = 0;
    if (!::VerQueryValueW(information.data(), L"\\", &root, &rootSize) || rootSize < sizeof(VS_FIXEDFILEINFO))
        return VersionResult::NoFixedPart;

    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(root);
    numbers[0] = HIWORD(fixed.dwFileVersionMS);
    numbers[1] = LOWORD(fixed.dwFileVersionMS);
    numbers[2] = HIWORD(fixed.dwFileVersionLS);
    numbers[3] = LOWORD(fixed.dwFileVersionLS);
    return VersionResult::Found;
}

DWORD askUniversalName(const std::wstring& path, std::string& name)
{
    UNIVERSAL_NAME_INFOW none;
    DWORD size = 0;
    DWORD result = ::WNetGetUniversalNameW(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, &none, &size);
    if (result != ERROR_MORE_DATA)
        return result;
    // The record is followed by the text that it points to.
    std::vector<UNIVERSAL_NAME_INFOW> buffer(size / sizeof none + 1);
    result = ::WNetGetUniversalNameW(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
    if (result == NO_ERROR)
        name = toUtf8(buffer.front().lpUniversalName);
    return result;
}

} // namespace

long knownFolder(KnownFolder id, std::string& path)
{
    if (const auto machine = sandbox()) {
        path = standardFolder(machine->root, machine->user, id);
        return 0;
    }
    wchar_t* text = nullptr;
    const HRESULT result =
        ::SHGetKnownFolderPath(shellId(id), KF_FLAG_DONT_VERIFY | KF_FLAG_DONT_UNEXPAND, nullptr, &text);
    const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> owned(text, ::CoTaskMemFree);
    if (FAILED(result))
        return result;
    path = toUtf8(text);
    return 0;
}

std::string temporaryFolder()
{
    if (const auto machine = sandbox())
        return standardTemporaryFolder(machine->root, machine->user);
    std::string folder =
        win32::readText([](wchar_t* buffer, DWORD capacity) { return ::GetTempPathW(capacity, buffer); });
    if (endsWithSeparator(folder))
        folder.pop_back();
    return folder;
}

std::string environmentHomeFolder()
{
    if (const auto machine = sandbox())
        return standardFolder(machine->root, machine->user, KnownFolder::Profile);
    const auto drive = environmentVariable("HOMEDRIVE");
    const auto folder = environmentVariable("HOMEPATH");
    // A service has only its profile.
    return drive && folder ? *drive + *folder : environmentVariable("USERPROFILE").value_or("");
}

void withSystemLibraries(const std::function<void()>& work)
{
    win32::withRedirection(work);
}

long universalName(const std::string& path, std::string& name)
{
    return static_cast<long>(win32::withRedirection([&] { return askUniversalName(toWide(path), name); }));
}

long profileFolders(std::vector<std::string>& folders)
{
    if (const auto machine = sandbox())
        return standardProfileFolders(machine->root, folders);

    HKEY key = nullptr;
    const wchar_t* const keyName = LR"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList)";
    if (const LSTATUS result = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key))
        return result;
    const std::unique_ptr<HKEY__, decltype(&::RegCloseKey)> owned(key, ::RegCloseKey);

    for (DWORD index = 0;; ++index) {
        wchar_t account[MAX_PATH];
        DWORD length = MAX_PATH;
        if (::RegEnumKeyExW(key, index, account, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return 0;
        if (auto folder = readProfileFolder(key, account))
            folders.push_back(std::move(*folder));
    }
}

VersionResult fileVersion(const std::string& program, unsigned (&numbers)[4])
{
    if (sandbox())
        return versionFromTextFile(program, numbers);
    try {
        return versionFromResource(toWide(nativePath(program)), numbers);
    } catch (const Poco::PathSyntaxException&) {
        return VersionResult::NoInformation;
    }
}

// Given to the folder, inherited by all below it but what has a protected list of its own: every user may change a
// folder and its entries, and read its files. A file below it stays its owner's to change, since the library believes
// what it kept there only as long as nobody else can change it; what others may write already stays so.
GrantResult grantAllUsers(const std::string& path)
{
    constexpr size_t kLongestPath = 1023;
    try {
        const std::wstring native = win32::longPath(path);
        if (toWide(path).size() > kLongestPath)
            return GrantResult::PathNotConvertible;
        // The tests' machines have their rights from the test, as a real one has from its set-up.
        if (sandbox())
            return GrantResult::Started;
        const FileStatus status = fileSystem().status(path);
        if (status.isLink || !status.exists())
            return GrantResult::Failed;
        alignas(void*) BYTE users[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof users;
        if (!::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size))
            return GrantResult::Failed;
        const bool isFolder = status.kind == EntryKind::Folder;
        const EXPLICIT_ACCESSW entries[] = {win32::grantTo(users, TRUSTEE_IS_WELL_KNOWN_GROUP, FILE_ALL_ACCESS,
                                                           isFolder ? SUB_CONTAINERS_ONLY_INHERIT : NO_INHERITANCE),
                                            win32::grantTo(users, TRUSTEE_IS_WELL_KNOWN_GROUP,
                                                           FILE_GENERIC_READ | FILE_GENERIC_EXECUTE,
                                                           SUB_OBJECTS_ONLY_INHERIT | INHERIT_ONLY)};
        return win32::addToRightsList(native, entries, isFolder ? 2 : 1, false) == ERROR_SUCCESS ? GrantResult::Started
                                                                                                 : GrantResult::Failed;
    } catch (const Poco::PathSyntaxException&) {
        return GrantResult::PathNotConvertible;
    }
}

std::optional<std::string> environmentVariable(const std::string& name)
{
    const std::wstring wide = toWide(name);
    std::string value = win32::readText(
        [&](wchar_t* buffer, DWORD capacity) { return ::GetEnvironmentVariableW(wide.c_str(), buffer, capacity); });
    return value.empty() ? std::nullopt : std::optional(std::move(value));
}

namespace {

thread_local int t_redirectionsOff = 0;

} // namespace

// Only a 32-bit process on 64-bit Windows is redirected. In any other the call fails, and nothing changes.
RedirectionOff::RedirectionOff()
{
    m_changed = ::Wow64DisableWow64FsRedirection(&m_previous);
    ++t_redirectionsOff;
}

RedirectionOff::~RedirectionOff()
{
    --t_redirectionsOff;
    if (m_changed)
        ::Wow64RevertWow64FsRedirection(m_previous);
}

bool RedirectionOff::isOnThisThread()
{
    return t_redirectionsOff > 0;
}

} // namespace platform
