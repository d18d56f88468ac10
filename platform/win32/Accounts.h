// Who runs a process and who owns an object. An account is the text of its SID, and empty when it cannot be told.
#pragma once

#include <string>
#include <windows.h>

#include <accctrl.h>

namespace platform::win32 {

constexpr char kAdministrators[] = "S-1-5-32-544";
constexpr char kLocalSystem[] = "S-1-5-18";

std::string userOfProcess(DWORD processId);
std::string ownerOfObject(HANDLE object);

/// What changes a folder's entries or who may change them.
constexpr ACCESS_MASK kChangingFolder = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                        WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;
/// What changes a file's content or who may change it.
constexpr ACCESS_MASK kChangingFile = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | DELETE | WRITE_DAC |
                                      WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

/// Whether anybody but this process's user, administrators and the system may change the object (by default the
/// folder: add to it, remove from it or change its rights), as its owner or through its access list. True when that
/// cannot be read. `object` needs READ_CONTROL.
bool mayBeChangedByOthers(HANDLE object, ACCESS_MASK changing = kChangingFolder);

/// The rights list of a lock file. Whoever may open a lock, for reading alone even, can hold it as long as he likes,
/// so only the system and administrators may open one, and `user` (the text of a SID) too when it is not empty; it
/// inherits nothing, so that what the folder above passes on never reaches it. Owned by `user`, or by the
/// administrators when `user` is empty, so that every administrator finds the machine's lock his own. As SDDL text.
std::wstring lockRights(const std::string& user);

/// Whether `descriptor` (with its owner and rights list) lets anybody open the object but the system, administrators
/// and `user` (when not empty): its list is missing or inherits what lies above, or an entry grants some right to
/// another. An entry for the owner counts as one for whoever owns it.
bool mayBeOpenedByOthers(PSECURITY_DESCRIPTOR descriptor, const std::string& user);

/// A rights-list entry that grants `rights` to `who`, passed on to what lies below as `inheritance` says.
EXPLICIT_ACCESSW grantTo(PSID who, TRUSTEE_TYPE kind, DWORD rights, DWORD inheritance);

/// Adds `entries` to the rights list of what `path` (a long path) names; with `onlyProtected`, only where that list
/// inherits nothing, and nothing elsewhere. ERROR_SUCCESS, or the error of the call that failed.
DWORD addToRightsList(const std::wstring& path, const EXPLICIT_ACCESSW* entries, ULONG count, bool onlyProtected);

/// This process has an administrator's rights now, and not merely a claim to them.
bool isElevated();

/// Lets an elevated process look at the processes of other users. Does nothing for any other.
void allowLookingAtOtherUsers();

} // namespace platform::win32
