/*
 * Wraps Win32 handles and events for callers that get an error number back and the result through
 * a reference parameter. Handles pass through toNative and fromNative at each system call, and
 * reads and writes block, since files are opened without overlapped mode.
 */
#include "platform/win32/Result.h"
#include "platform/win32/Text.h"

#include <algorithm>
#include <vector>

namespace platform {

using win32::errorUnless;
using win32::fromNative;
using win32::toNative;

ErrorNumber closeHandle(Handle handle)
{
    return errorUnless(::CloseHandle(toNative(handle)));
}

ErrorNumber createEvent(bool manualReset, bool signalled, Handle& event)
{
    // CreateEventW reports failure with null, whereas CreateFileW and GetStdHandle use the invalid
    // handle value, hence the different checks.
    event = fromNative(::CreateEventW(nullptr, manualReset, signalled, nullptr));
    return errorUnless(event != kNoHandle);
}

ErrorNumber setEvent(Handle event)
{
    return errorUnless(::SetEvent(toNative(event)));
}

ErrorNumber resetEvent(Handle event)
{
    return errorUnless(::ResetEvent(toNative(event)));
}

ErrorNumber waitForEvents(std::span<const Handle> events, uint32_t milliseconds, size_t& signalled)
{
    std::vector<HANDLE> handles(events.size());
    std::transform(events.begin(), events.end(), handles.begin(), toNative);
    const DWORD result =
        ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, milliseconds);
    // With several events signalled, the lowest index wins. A timeout (258) or WAIT_FAILED
    // (0xFFFFFFFF) lands beyond the 64 handles Windows accepts, so `signalled` is an index only on
    // success.
    signalled = result - WAIT_OBJECT_0;
    return result == WAIT_TIMEOUT ? kErrorWaitTimedOut : errorUnless(signalled < events.size());
}

ErrorNumber openHandle(const std::string& path, Access access, Handle& file)
{
    const std::wstring name = win32::toWide(path);
    // Share mode 0 makes further opens fail until this handle is closed.
    file = fromNative(::CreateFileW(name.c_str(), win32::accessRights(access), 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return errorUnless(file != kInvalidHandle);
}

ErrorNumber standardHandle(StandardStream stream, Handle& file)
{
    file = fromNative(::GetStdHandle(static_cast<DWORD>(stream)));
    // Null, meaning the process has no such stream, passes as success.
    return errorUnless(file != kInvalidHandle);
}

ErrorNumber readHandle(Handle file, void* buffer, uint32_t count, uint32_t& done)
{
    DWORD transferred = 0;
    const ErrorNumber error = errorUnless(::ReadFile(toNative(file), buffer, count, &transferred, nullptr));
    // Set on failure too, so a partial count isn't lost.
    done = transferred;
    return error;
}

ErrorNumber writeHandle(Handle file, const void* data, uint32_t count, uint32_t& done)
{
    DWORD transferred = 0;
    const ErrorNumber error = errorUnless(::WriteFile(toNative(file), data, count, &transferred, nullptr));
    done = transferred;
    return error;
}

void seekToEnd(Handle file)
{
    ::SetFilePointerEx(toNative(file), {}, nullptr, FILE_END);
}

} // namespace platform
