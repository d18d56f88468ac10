#include "platform/Process.h"

#include "platform/win32/Result.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Text.h"

#include <cstdio>
#include <lmcons.h>
#include <map>
#include <mutex>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace platform {
namespace {

using win32::errorUnless;
using win32::toUtf8;
using win32::toWide;

/// For the getters of Text.h's kind. An empty text is a failure only when Windows says so.
template <class Fill>
ErrorNumber readInto(std::string& text, Fill fill)
{
    ErrorNumber error = kNoError;
    text = win32::readText([&](wchar_t* buffer, DWORD capacity) {
        ::SetLastError(kNoError);
        const DWORD length = fill(buffer, capacity);
        error = errorUnless(length > 0);
        return length;
    });
    return error == ERROR_MORE_DATA ? kNoError : error;
}

/// Loads each library and finds each function once, for the life of the process. Null when `answer` says why not.
FARPROC findShellFunction(const char16_t* library, const char* name, ShellAnswer& answer)
{
    static std::mutex mutex;
    static std::map<std::u16string_view, HMODULE> libraries;
    static std::map<std::string_view, FARPROC> functions;

    const std::lock_guard lock(mutex);
    HMODULE& module = libraries[library];
    FARPROC& function = functions[name];
    if (!module) {
        answer.library = library;
        answer.loadError = win32::withRedirection([&] {
            module = ::LoadLibraryExW(reinterpret_cast<const wchar_t*>(library), nullptr, 0);
            return errorUnless(module != nullptr);
        });
    }
    if (module && !function) {
        answer.function = name;
        function = ::GetProcAddress(module, name);
        answer.loadError = errorUnless(function != nullptr);
    }
    return function;
}

/// `call` is given the function, and gives the text or null.
template <class Function, class Call>
ShellAnswer askShell(const char16_t* library, const char* name, Call call)
{
    ShellAnswer answer;
    const auto found = reinterpret_cast<void (*)()>(findShellFunction(library, name, answer));
    if (const wchar_t* text = found ? call(reinterpret_cast<Function*>(found)) : nullptr)
        answer.text = toUtf8(text);
    return answer;
}

} // namespace

uint32_t processId()
{
    return ::GetCurrentProcessId();
}

ErrorNumber executablePath(std::string& path)
{
    return readInto(path,
                    [](wchar_t* buffer, DWORD capacity) { return ::GetModuleFileNameW(nullptr, buffer, capacity); });
}

ErrorNumber commandLine(std::vector<std::string>& arguments)
{
    int count = 0;
    const std::unique_ptr<wchar_t*[], decltype(&::LocalFree)> words(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                                    ::LocalFree);
    if (!words)
        return ::GetLastError();
    for (int index = 0; index < count; ++index)
        arguments.push_back(toUtf8(words[index]));
    return kNoError;
}

ErrorNumber accountName(std::string& name)
{
    return win32::withRedirection([&] {
        wchar_t buffer[UNLEN + 1] = {};
        DWORD capacity = std::size(buffer);
        const ErrorNumber error = errorUnless(::GetUserNameW(buffer, &capacity));
        name = toUtf8(buffer);
        return error;
    });
}

ErrorNumber readVariable(const std::string& name, std::string& value)
{
    const std::wstring key = toWide(name);
    return readInto(value, [&](wchar_t* buffer, DWORD capacity) {
        return ::GetEnvironmentVariableW(key.c_str(), buffer, capacity);
    });
}

ErrorNumber writeVariable(const std::string& name, const std::optional<std::string>& value)
{
    const std::wstring key = toWide(name);
    const std::wstring text = toWide(value.value_or(""));
    const ErrorNumber error = errorUnless(::SetEnvironmentVariableW(key.c_str(), value ? text.c_str() : nullptr));
    return error == kErrorVariableNotSet ? kNoError : error;
}

ErrorNumber environmentEntries(std::vector<std::string>& entries)
{
    const std::unique_ptr<wchar_t, decltype(&::FreeEnvironmentStringsW)> block(::GetEnvironmentStringsW(),
                                                                               ::FreeEnvironmentStringsW);
    if (!block)
        return ::GetLastError();
    for (const wchar_t* entry = block.get(); *entry; entry += std::wcslen(entry) + 1)
        entries.push_back(toUtf8(entry));
    return kNoError;
}

ErrorNumber currentFolder(std::string& path)
{
    return readInto(path, [](wchar_t* buffer, DWORD capacity) { return ::GetCurrentDirectoryW(capacity, buffer); });
}

ErrorNumber changeCurrentFolder(const std::string& path)
{
    const std::wstring folder = toWide(path);
    return errorUnless(::SetCurrentDirectoryW(folder.c_str()));
}

ErrorNumber temporaryPath(std::string& path)
{
    return readInto(path, [](wchar_t* buffer, DWORD capacity) { return ::GetTempPathW(capacity, buffer); });
}

int reopenStandardStream(StandardStream stream, const std::string& path, const std::string& mode)
{
    FILE* file = stream == StandardStream::Input ? stdin : stream == StandardStream::Output ? stdout : stderr;
    return ::_wfreopen(toWide(path).c_str(), toWide(mode).c_str(), file) ? 0 : errno;
}

ShellAnswer shellRoamingFolder()
{
    wchar_t folder[MAX_PATH];
    return askShell<decltype(::SHGetSpecialFolderPathW)>(u"shell32.dll", "SHGetSpecialFolderPathW", [&](auto get) {
        return win32::withRedirection([&] { return get(nullptr, folder, CSIDL_APPDATA, FALSE); }) ? folder : nullptr;
    });
}

ShellAnswer shellCombinePaths(const std::string& path, const std::string& more)
{
    wchar_t joined[MAX_PATH];
    return askShell<decltype(::PathCombineW)>(u"shlwapi.dll", "PathCombineW", [&](auto combine) {
        return combine(joined, toWide(path).c_str(), toWide(more).c_str());
    });
}

ShellAnswer shellLastName(const std::string& path)
{
    const std::wstring whole = toWide(path);
    return askShell<decltype(::PathFindFileNameW)>(u"shlwapi.dll", "PathFindFileNameW",
                                                   [&](auto find) { return find(whole.c_str()); });
}

} // namespace platform
