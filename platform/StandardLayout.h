// A machine kept in one folder, laid out as English 64-bit Windows lays out its system drive. For the halves of this
// layer; the library asks Machine.h.
#pragma once

#include "platform/Machine.h"

namespace platform {

std::string standardFolder(const std::string& root, const std::string& user, KnownFolder id);
std::string standardTemporaryFolder(const std::string& root, const std::string& user);

/// The folders of "Users" other than "Public". Gives 0, or an error number when they cannot be listed.
long standardProfileFolders(const std::string& root, std::vector<std::string>& folders);

/// The version of "app.exe" is the text of "app.exe.version" beside it.
VersionResult versionFromTextFile(const std::string& program, unsigned (&numbers)[4]);

} // namespace platform
