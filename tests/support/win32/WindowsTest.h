// For the tests in the win32/ folders.
#pragma once

#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Text.h"
#include "support/ChildProcess.h"

#include <stdexcept>

namespace kelto_test {

/// A test may touch the real folders, registry and certificate store only when this is true.
inline bool isUnderWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

/// While it lives, no other test runs the library on the real folders of the machine, whose catalogue they would share.
/// At its end the library's own folders there are removed, for the next one.
class RealMachineLibrary {
public:
    RealMachineLibrary() : m_mutex(::CreateMutexW(nullptr, FALSE, L"KeltoTestRealMachineLibrary"))
    {
        // A test that died holding it has left it abandoned, which gives it to this one.
        if (!m_mutex || ::WaitForSingleObject(m_mutex.get(), INFINITE) == WAIT_FAILED)
            throw std::runtime_error("cannot wait for the real machine");
    }
    ~RealMachineLibrary()
    {
        for (const char* variable : {"APPDATA", "ProgramData"})
            platform::removeTree(platform::joinPath(platform::environmentVariable(variable).value(), "Corvane"));
        ::ReleaseMutex(m_mutex.get());
    }
    RealMachineLibrary(const RealMachineLibrary&) = delete;
    RealMachineLibrary& operator=(const RealMachineLibrary&) = delete;

private:
    platform::win32::Handle m_mutex;
};

/// While it lives, another process has the file open, and shares it only as `share` says.
class HeldFile {
public:
    explicit HeldFile(const std::string& path, DWORD share = 0)
    {
        using platform::win32::Handle;
        const Handle file(::CreateFileW(platform::win32::longPath(path).c_str(), GENERIC_READ, share, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
        const Handle process(::OpenProcess(PROCESS_DUP_HANDLE, FALSE, m_holder.id()));
        HANDLE theirs = nullptr;
        if (!file || !::DuplicateHandle(::GetCurrentProcess(), file.get(), process.get(), &theirs, 0, FALSE,
                                        DUPLICATE_SAME_ACCESS))
            throw std::runtime_error("cannot hold " + path);
    }

private:
    ChildProcess m_holder{"wait"};
};

} // namespace kelto_test
