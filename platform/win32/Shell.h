#pragma once

#include "platform/win32/Handle.h"

#include <future>
#include <string>

namespace platform::win32 {

/// Runs a call that may load system libraries. The caller's thread mostly has its file-system redirection off, and
/// would be given the 64-bit ones; a new thread has it on.
template <class Call>
auto withRedirection(Call call)
{
    return std::async(std::launch::async, std::move(call)).get();
}

/// `argument` as one word of a command line, whatever it holds or ends with.
std::wstring quoteArgument(const std::string& argument);

struct ShellCommand {
    std::wstring file;
    std::wstring parameters;
    /// One of the SW_ constants.
    int show;
    const wchar_t* verb = L"open";
};

/// Has the shell open a program or an address, and does not wait for it. Gives 0 or the system's error number.
/// `process`, if given, receives the program's process, where the shell started one.
long shellOpen(const ShellCommand& command, Handle* process = nullptr);

} // namespace platform::win32
