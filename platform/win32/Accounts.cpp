#include "platform/win32/Accounts.h"

#include "platform/win32/Handle.h"
#include "platform/win32/Text.h"

#include <aclapi.h>
#include <memory>
#include <sddl.h>

namespace platform::win32 {
namespace {

/// For a SID and the record before it.
struct SidBuffer {
    alignas(void*) BYTE bytes[SECURITY_MAX_SID_SIZE + sizeof(SECURITY_DESCRIPTOR)];
};

std::string textOf(PSID sid)
{
    wchar_t* text = nullptr;
    if (!sid || !::ConvertSidToStringSidW(sid, &text))
        return {};
    const std::unique_ptr<void, decltype(&::LocalFree)> owned(text, ::LocalFree);
    return toUtf8(text);
}

Handle openToken(HANDLE process, DWORD access)
{
    HANDLE token = nullptr;
    return Handle(process && ::OpenProcessToken(process, access, &token) ? token : nullptr);
}

} // namespace

std::string userOfProcess(DWORD processId)
{
    const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    const Handle token = openToken(process.get(), TOKEN_QUERY);
    SidBuffer buffer;
    DWORD size = 0;
    if (!token || !::GetTokenInformation(token.get(), TokenUser, &buffer, sizeof buffer, &size))
        return {};
    return textOf(reinterpret_cast<TOKEN_USER*>(&buffer)->User.Sid);
}

std::string ownerOfObject(HANDLE object)
{
    SidBuffer descriptor;
    DWORD size = 0;
    PSID owner = nullptr;
    BOOL isDefault = FALSE;
    if (::GetKernelObjectSecurity(object, OWNER_SECURITY_INFORMATION, &descriptor, sizeof descriptor, &size))
        ::GetSecurityDescriptorOwner(&descriptor, &owner, &isDefault);
    return textOf(owner);
}

bool mayBeChangedByOthers(HANDLE object, ACCESS_MASK changing)
{
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                          nullptr, &access, nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    const std::unique_ptr<void, decltype(&::LocalFree)> owned(descriptor, ::LocalFree);

    const std::string self = userOfProcess(::GetCurrentProcessId());
    // TrustedInstaller owns the system's own folders.
    const auto isTrusted = [&](PSID sid) {
        const std::string text = textOf(sid);
        return text == self || text == kAdministrators || text == kLocalSystem ||
               text == "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    };
    if (!access || !isTrusted(owner))
        return true;
    // The owner, whoever it is, as the entries name it: trusted once the owner is.
    const auto isOwner = [](PSID sid) {
        const std::string text = textOf(sid);
        return text == "S-1-3-0" || text == "S-1-3-4";
    };
    for (DWORD index = 0; index < access->AceCount; ++index) {
        void* entry = nullptr;
        if (!::GetAce(access, index, &entry))
            return true;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & changing) && !isTrusted(&allowed->SidStart) && !isOwner(&allowed->SidStart))
            return true;
    }
    return false;
}

bool isElevated()
{
    SidBuffer administrators;
    DWORD size = sizeof administrators;
    BOOL isMember = FALSE;
    return ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, &administrators, &size) &&
           ::CheckTokenMembership(nullptr, &administrators, &isMember) && isMember;
}

void allowLookingAtOtherUsers()
{
    TOKEN_PRIVILEGES wanted{1, {{{}, SE_PRIVILEGE_ENABLED}}};
    const Handle token = openToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES);
    if (token && ::LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &wanted.Privileges[0].Luid))
        ::AdjustTokenPrivileges(token.get(), FALSE, &wanted, 0, nullptr, nullptr);
}

std::wstring lockRights(const std::string& user)
{
    const std::wstring sid = toWide(user);
    std::wstring rights = L"O:" + (user.empty() ? std::wstring(L"BA") : sid) + L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";
    if (!user.empty())
        rights += L"(A;;FA;;;" + sid + L")";
    return rights;
}

bool mayBeOpenedByOthers(PSECURITY_DESCRIPTOR descriptor, const std::string& user)
{
    PSID owner = nullptr;
    BOOL isDefault = FALSE;
    BOOL isPresent = FALSE;
    PACL access = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorOwner(descriptor, &owner, &isDefault) ||
        !::GetSecurityDescriptorDacl(descriptor, &isPresent, &access, &isDefault) || !isPresent || !access ||
        !::GetSecurityDescriptorControl(descriptor, &control, &revision) || (control & SE_DACL_PROTECTED) == 0)
        return true;
    const std::string ownerText = textOf(owner);
    const auto isAllowed = [&](PSID sid) {
        std::string text = textOf(sid);
        // The owner, whoever it is, as the entries name it.
        if (text == "S-1-3-0" || text == "S-1-3-4")
            text = ownerText;
        return text == kAdministrators || text == kLocalSystem || (!user.empty() && text == user);
    };
    // An owner may always change the list.
    if (!isAllowed(owner))
        return true;
    for (DWORD index = 0; index < access->AceCount; ++index) {
        void* entry = nullptr;
        if (!::GetAce(access, index, &entry))
            return true;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        // Any other kind of entry may grant something to somebody.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return true;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (allowed->Mask != 0 && !isAllowed(&allowed->SidStart))
            return true;
    }
    return false;
}

EXPLICIT_ACCESSW grantTo(PSID who, TRUSTEE_TYPE kind, DWORD rights, DWORD inheritance)
{
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = rights;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = inheritance;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = kind;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(who);
    return entry;
}

DWORD addToRightsList(const std::wstring& path, const EXPLICIT_ACCESSW* entries, ULONG count, bool onlyProtected)
{
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (const DWORD error = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                                    nullptr, &current, nullptr, &descriptor);
        error != ERROR_SUCCESS)
        return error;
    const std::unique_ptr<void, decltype(&::LocalFree)> ownedDescriptor(descriptor, ::LocalFree);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (onlyProtected && ::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
        (control & SE_DACL_PROTECTED) == 0)
        return ERROR_SUCCESS;
    PACL updated = nullptr;
    if (const DWORD error = ::SetEntriesInAclW(count, const_cast<EXPLICIT_ACCESSW*>(entries), current, &updated);
        error != ERROR_SUCCESS)
        return error;
    const std::unique_ptr<void, decltype(&::LocalFree)> ownedList(updated, ::LocalFree);
    std::wstring named = path;
    return ::SetNamedSecurityInfoW(named.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, updated,
                                   nullptr);
}

} // namespace platform::win32
