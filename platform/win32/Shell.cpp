#include "platform/win32/Shell.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/win32/Text.h"

#include <objbase.h>
#include <shellapi.h>

namespace platform::win32 {

std::wstring quoteArgument(const std::string& argument)
{
    // Backslashes are plain characters, except before a quote, where two stand for one.
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '"')
            quoted.append(backslashes + 1, '\\');
        quoted += c;
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return toWide(quoted.append(backslashes, '\\') + '"');
}

long shellOpen(const ShellCommand& command, Handle* process)
{
    return withRedirection([&] {
        const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        SHELLEXECUTEINFOW request{};
        request.cbSize = sizeof request;
        request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | (process ? SEE_MASK_NOCLOSEPROCESS : 0);
        request.lpVerb = command.verb;
        request.lpFile = command.file.c_str();
        request.lpParameters = command.parameters.empty() ? nullptr : command.parameters.c_str();
        request.nShow = command.show;
        const DWORD error = ::ShellExecuteExW(&request) ? ERROR_SUCCESS : ::GetLastError();
        if (process)
            *process = Handle(request.hProcess);
        if (SUCCEEDED(com))
            ::CoUninitialize();
        return static_cast<long>(error);
    });
}

} // namespace platform::win32
