#include "platform/Program.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SystemError.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Text.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <optional>
#include <tlhelp32.h>
#include <tuple>

// The linker's name for the start of the module that it makes, which is that module's handle. So the library needs no
// entry point of its own, and does nothing while the loader holds its lock.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using win32::Handle;
using win32::toWide;

void require(bool succeeded, const std::string& program)
{
    if (succeeded)
        return;
    const DWORD error = ::GetLastError();
    throw Poco::SystemException(errorText(error), program, static_cast<int>(error));
}

/// Lets a new process inherit the given handles, and none of the others that the library's caller has open.
class InheritedHandles {
public:
    InheritedHandles(std::vector<HANDLE> handles, const std::string& program) : m_handles(std::move(handles))
    {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_list.resize(size);
        require(::InitializeProcThreadAttributeList(list(), 1, 0, &size), program);
        require(::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_handles.data(),
                                            m_handles.size() * sizeof(HANDLE), nullptr, nullptr),
                program);
    }
    ~InheritedHandles() { ::DeleteProcThreadAttributeList(list()); }

    LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_list.data()); }

private:
    std::vector<HANDLE> m_handles;
    std::vector<char> m_list;
};

Handle start(const std::string& path, const std::vector<std::string>& arguments, const Handle& output)
{
    const std::string native = nativePath(path);
    const std::wstring program = toWide(native);
    std::wstring command = win32::quoteArgument(native);
    for (const std::string& argument : arguments)
        command += L' ' + win32::quoteArgument(argument);

    const Handle nothing(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    for (const Handle* handle : {&nothing, &output})
        require(::SetHandleInformation(handle->get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT), path);
    InheritedHandles inherited({nothing.get(), output.get()}, path);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nothing.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = nothing.get();
    startup.lpAttributeList = inherited.list();

    PROCESS_INFORMATION started;
    require(::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                             DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                             &started),
            path);
    ::CloseHandle(started.hThread);
    return Handle(started.hProcess);
}

/// False when nothing was waiting in the pipe.
bool readWaiting(const Handle& pipe, std::string& output)
{
    char block[8192];
    DWORD count = 0;
    if (!::PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &count, nullptr) || count == 0 ||
        !::ReadFile(pipe.get(), block, std::min<DWORD>(count, sizeof block), &count, nullptr))
        return false;
    output.append(block, count);
    return true;
}

/// False when the time ran out first. A read of a nameless pipe cannot be given a time limit, so this looks in turns.
bool readUntilEnded(Clock::time_point deadline, const Handle& process, const Handle& pipe, std::string& output)
{
    constexpr DWORD kPauseMilliseconds = 2;
    for (bool hasEnded = false; Clock::now() < deadline;) {
        if (readWaiting(pipe, output))
            continue;
        if (hasEnded)
            return true;
        hasEnded = ::WaitForSingleObject(process.get(), kPauseMilliseconds) == WAIT_OBJECT_0;
    }
    return false;
}

/// Equal for all the paths of one file, short names and links included.
std::optional<std::tuple<DWORD, DWORD, DWORD>> fileIdentity(const std::wstring& path)
{
    const Handle file(::CreateFileW(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !::GetFileInformationByHandle(file.get(), &info))
        return std::nullopt;
    return std::tuple(info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
}

/// Empty for a process that is closed to us, or has ended.
std::wstring executableOf(DWORD processId)
{
    const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    std::wstring path(UNICODE_STRING_MAX_CHARS, L'\0');
    auto length = static_cast<DWORD>(path.size());
    DWORD exitCode = 0;
    const bool isLive = process && ::GetExitCodeProcess(process.get(), &exitCode) && exitCode == STILL_ACTIVE;
    path.resize(isLive && ::QueryFullProcessImageNameW(process.get(), 0, path.data(), &length) ? length : 0);
    return path;
}

} // namespace

std::string ownModulePath()
{
    const std::string path = win32::readText([](wchar_t* buffer, DWORD capacity) {
        return ::GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), buffer, capacity);
    });
    return path.empty() ? path : absolutePath(path);
}

std::string besideOwnModule(const std::string& name)
{
    const std::string own = ownModulePath();
    return own.empty() ? own : joinPath(parentPath(own), name);
}

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeLimit)
{
    constexpr DWORD kPipeSize = 64 * 1024;
    HANDLE ends[2];
    require(::CreatePipe(&ends[0], &ends[1], nullptr, kPipeSize), path);
    const Handle readEnd(ends[0]);
    const Handle process = start(path, arguments, Handle(ends[1]));

    ProgramResult result;
    result.timedOut = !readUntilEnded(Clock::now() + timeLimit, process, readEnd, result.output);
    if (result.timedOut) {
        if (::TerminateProcess(process.get(), EXIT_FAILURE))
            ::WaitForSingleObject(process.get(), INFINITE);
    } else if (DWORD exitCode = 0; ::GetExitCodeProcess(process.get(), &exitCode)) {
        result.exitCode = static_cast<int>(exitCode);
    }
    return result;
}

bool isProgramRunning(const std::string& path)
{
    const auto program = fileIdentity(win32::longPath(path));
    if (!program)
        return false;
    const Handle processes(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(processes.get(), &entry); more;
         more = ::Process32NextW(processes.get(), &entry)) {
        if (fileIdentity(executableOf(entry.th32ProcessID)) == program)
            return true;
    }
    return false;
}

void openAddress(const std::string& address)
{
    win32::shellOpen({toWide(address), {}, SW_SHOWNORMAL});
}

SharedLibrary::SharedLibrary(const std::string& path)
{
    const std::wstring file = toWide(nativePath(path));
    m_handle = win32::withRedirection([&] {
        // What the library itself needs is looked for beside it, not beside the caller's program.
        const HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (const DWORD error = ::GetLastError(); !module)
            throw Poco::LibraryLoadException(path, errorText(error));
        return module;
    });
}

SharedLibrary::~SharedLibrary()
{
    ::FreeLibrary(static_cast<HMODULE>(m_handle));
}

SharedLibrary::AnyFunction* SharedLibrary::find(const char* name) const
{
    const FARPROC address = ::GetProcAddress(static_cast<HMODULE>(m_handle), name);
    if (!address)
        throw Poco::LibraryLoadException("missing function", name);
    return reinterpret_cast<AnyFunction*>(address);
}

} // namespace platform
