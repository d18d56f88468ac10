/*
 * Wraps the calls of the platform layer so that an error number becomes an exception that names
 * the Win32 call. A file or an event comes back as a bare handle that the caller has to close,
 * while a pipe is owned by its unique_ptr. Both waits go through Wait, where running out of time
 * is a result and not an exception.
 */
#include "foundation/system/SystemCalls.h"

#include "foundation/data/UTF16String.h"
#include "foundation/system/SysError.h"

namespace qzfoundation::system {
namespace {

using platform::ErrorNumber;

std::optional<size_t> Wait(std::span<const Handle> events, uint32_t milliseconds, const char* function)
{
    size_t signalled = 0;
    const ErrorNumber error = platform::waitForEvents(events, milliseconds, signalled);
    // Taken out before CheckCall, which would throw it like other errors.
    if (error == platform::kErrorWaitTimedOut)
        return std::nullopt;
    CheckCall(error, function);
    return signalled;
}

// Files and pipes share this, so a pipe that cannot be opened is also reported as a failed
// CreateFile.
void CheckOpened(ErrorNumber error, const data::IQZString* name)
{
    if (error)
        ThrowWin32Error(error, "CreateFile('%S') failed", {name->WString()});
}

} // namespace

uint32_t ToMilliseconds(double seconds)
{
    // 1.5 seconds give 1500 and 0.0005 give 0. Above 2147483647 milliseconds, about 24.8 days, the
    // result is kNoTimeLimit, and that test comes first because a huge double must not reach the
    // cast. Zero, negative numbers and NaN fail both comparisons and give 0.
    const double milliseconds = seconds * 1000;
    return milliseconds > INT32_MAX ? platform::kNoTimeLimit
           : milliseconds > 0       ? static_cast<uint32_t>(milliseconds)
                                    : 0;
}

void CloseHandle(Handle handle)
{
    CheckCall(platform::closeHandle(handle), "CloseHandle");
}

Handle CreateEvent(bool manualReset, bool signalled)
{
    Handle event = platform::kNoHandle;
    CheckCall(platform::createEvent(manualReset, signalled, event), "CreateEvent");
    return event;
}

void SetEvent(Handle event)
{
    CheckCall(platform::setEvent(event), "SetEvent");
}

void ResetEvent(Handle event)
{
    CheckCall(platform::resetEvent(event), "ResetEvent");
}

bool WaitForSingleObject(Handle event, uint32_t milliseconds)
{
    // With a single event the position could only be 0, so it is enough to know that there is one.
    return Wait({&event, 1}, milliseconds, "WaitForSingleObject").has_value();
}

std::optional<size_t> WaitForMultipleObjects(std::span<const Handle> events, uint32_t milliseconds)
{
    return Wait(events, milliseconds, "WaitForMultipleObjects");
}

Handle CreateFile(const data::IQZString* path, platform::Access access)
{
    Handle file = platform::kInvalidHandle;
    CheckOpened(platform::openHandle(data::ToUTF8(path), access, file), path);
    return file;
}

std::unique_ptr<platform::Pipe> OpenPipe(const data::IQZString* name, platform::Access access)
{
    std::unique_ptr<platform::Pipe> pipe;
    CheckOpened(platform::connectToPipe(data::ToUTF8(name), access, pipe), name);
    return pipe;
}

void GetNamedPipeInfo(const platform::Pipe& pipe, uint32_t& outputSize, uint32_t& inputSize)
{
    CheckCall(pipe.bufferSizes(outputSize, inputSize), "GetNamedPipeInfo");
}

Handle GetStdHandle(platform::StandardStream stream)
{
    Handle file = platform::kNoHandle;
    // Checked here and not by CheckCall, so that the message can show which stream was asked for.
    if (const ErrorNumber error = platform::standardHandle(stream, file))
        ThrowWin32Error(error, "GetStdHandle(%d) failed", {static_cast<int32_t>(stream)});
    return file;
}

uint32_t ReadFile(Handle file, void* buffer, uint32_t count)
{
    // This may end up below `count`, so a caller that needs all the bytes has to ask again for the
    // rest.
    uint32_t done = 0;
    CheckCall(platform::readHandle(file, buffer, count, done), "ReadFile");
    return done;
}

uint32_t WriteFile(Handle file, const void* bytes, uint32_t count)
{
    uint32_t done = 0;
    CheckCall(platform::writeHandle(file, bytes, count, done), "WriteFile");
    return done;
}

platform::ThreadSlot TlsAlloc()
{
    // One slot number serves all threads and holds a separate value for each, so it is allocated
    // once and then shared.
    platform::ThreadSlot slot = 0;
    CheckCall(platform::allocateThreadSlot(slot), "TlsAlloc");
    return slot;
}

platform::ThreadValue* TlsGetValue(platform::ThreadSlot slot)
{
    platform::ThreadValue* value = nullptr;
    CheckCall(platform::readThreadSlot(slot, value), "TlsGetValue");
    return value;
}

void TlsSetValue(platform::ThreadSlot slot, platform::ThreadValue* value)
{
    CheckCall(platform::writeThreadSlot(slot, value), "TlsSetValue");
}

void* VirtualAlloc(size_t size)
{
    void* pages = nullptr;
    // The size is shown in hexadecimal: a failed request for 4096 bytes reads `size = 1000`.
    if (const ErrorNumber error = platform::allocatePages(size, pages))
        ThrowWin32Error(error, "VirtualAlloc(size = %x) failed", {size});
    return pages;
}

// No size is passed, so `pages` must be the very address that VirtualAlloc gave.
void VirtualFree(void* pages)
{
    CheckCall(platform::freePages(pages), "VirtualFree");
}

} // namespace qzfoundation::system
