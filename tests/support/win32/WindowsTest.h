// For the tests in the win32/ folders.
#pragma once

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
