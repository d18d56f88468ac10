// Windows' own results in the terms of Handle.h and SystemError.h.
#pragma once

#include "platform/Handle.h"

#include <windows.h>

namespace platform::win32 {

inline ErrorNumber errorUnless(bool succeeded)
{
    return succeeded ? kNoError : ::GetLastError();
}

inline platform::Handle fromNative(HANDLE handle)
{
    return reinterpret_cast<platform::Handle>(handle);
}

inline HANDLE toNative(platform::Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

inline DWORD accessRights(Access access)
{
    return (access & kRead ? GENERIC_READ : 0) | (access & kWrite ? GENERIC_WRITE : 0);
}

} // namespace platform::win32
