// The running process: its identity, its environment and the shell's view of paths. Texts are UTF-8. The calls that
// change something must not overlap with those that read it.
#pragma once

#include "platform/Handle.h"

#include <optional>
#include <vector>

namespace platform {

uint32_t processId();
ErrorNumber executablePath(std::string& path);
/// The program's own name comes first.
ErrorNumber commandLine(std::vector<std::string>& arguments);
/// The name of the account that the process runs as.
ErrorNumber accountName(std::string& name);

/// kErrorVariableNotSet when there is no such variable; an empty one is a value.
ErrorNumber readVariable(const std::string& name, std::string& value);
/// Without a value the variable is removed.
ErrorNumber writeVariable(const std::string& name, const std::optional<std::string>& value);
/// Each entry as the system keeps it, which is mostly "name=value".
ErrorNumber environmentEntries(std::vector<std::string>& entries);

ErrorNumber currentFolder(std::string& path);
ErrorNumber changeCurrentFolder(const std::string& path);
/// With a backslash at the end.
ErrorNumber temporaryPath(std::string& path);

/// Reopens one of the C library's streams, with a mode as fopen() takes it. Gives 0 or the `errno`.
int reopenStandardStream(StandardStream stream, const std::string& path, const std::string& mode);

/// The answer of a function of the shell. Windows loads those when they are first needed, which can fail.
struct ShellAnswer {
    /// Nothing when the function failed or could not be called.
    std::optional<std::string> text;
    /// Why it could not be called: `function` is missing or, when that is null, `library`.
    ErrorNumber loadError = kNoError;
    const char16_t* library = nullptr;
    const char* function = nullptr;
};

ShellAnswer shellRoamingFolder();
/// `more` read from `path`, with "." and ".." resolved. Fails when the result is beyond Windows' path limit.
ShellAnswer shellCombinePaths(const std::string& path, const std::string& more);
/// The text from the start of the last name to the end.
ShellAnswer shellLastName(const std::string& path);

} // namespace platform
