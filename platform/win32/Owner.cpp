#include "platform/Owner.h"

#include "platform/win32/Handle.h"
#include "platform/win32/Text.h"

#include <Poco/Exception.h>

#include <aclapi.h>
#include <memory>
#include <vector>

namespace platform {
namespace {

/// The owner's SID of what is at `path` itself, opened without following a link or a junction; empty when none.
std::vector<unsigned char> ownerOf(const std::string& path)
{
    constexpr DWORD kItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
    const win32::Handle item(::CreateFileW(win32::longPath(path).c_str(), READ_CONTROL,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, kItself, nullptr));
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!item || ::GetSecurityInfo(item.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                   nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    const std::unique_ptr<void, decltype(&::LocalFree)> held(descriptor, &::LocalFree);
    if (!::IsValidSid(owner))
        return {};
    const auto* bytes = static_cast<const unsigned char*>(owner);
    return {bytes, bytes + ::GetLengthSid(owner)};
}

} // namespace

bool hasOwnerOf(const std::string& path, const std::string& reference)
{
    try {
        const std::vector<unsigned char> owner = ownerOf(path);
        return !owner.empty() && owner == ownerOf(reference);
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace platform
