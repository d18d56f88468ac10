// Who runs a process and who owns an object. An account is the text of its SID, and empty when it cannot be told.
#pragma once

#include <string>
#include <windows.h>

namespace platform::win32 {

constexpr char kAdministrators[] = "S-1-5-32-544";
constexpr char kLocalSystem[] = "S-1-5-18";

std::string userOfProcess(DWORD processId);
std::string ownerOfObject(HANDLE object);

/// Whether anybody but this process's user, administrators and the system may add to the folder, remove from it or
/// change its rights, as its owner or through its access list. True when that cannot be read. `object` needs
/// READ_CONTROL.
bool mayBeChangedByOthers(HANDLE object);

/// This process has an administrator's rights now, and not merely a claim to them.
bool isElevated();

/// Lets an elevated process look at the processes of other users. Does nothing for any other.
void allowLookingAtOtherUsers();

} // namespace platform::win32
