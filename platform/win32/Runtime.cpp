#include "platform/Runtime.h"

#include "platform/win32/Result.h"

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

using win32::errorUnless;

void WINAPI endThreadValue(void* value)
{
    if (value)
        static_cast<ThreadValue*>(value)->threadEnded();
}

} // namespace

ErrorNumber allocatePages(size_t size, void*& pages)
{
    pages = ::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    return errorUnless(pages != nullptr);
}

ErrorNumber freePages(void* pages)
{
    return errorUnless(::VirtualFree(pages, 0, MEM_RELEASE));
}

void* allocateLocal(size_t size)
{
    return ::LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, size);
}

bool resizeLocal(void* block, size_t size)
{
    return ::LocalReAlloc(block, size, LMEM_ZEROINIT) != nullptr;
}

void freeLocal(void* block)
{
    ::LocalFree(block);
}

// Fibre-local storage is thread-local storage that tells when the thread ends.
ErrorNumber allocateThreadSlot(ThreadSlot& slot)
{
    slot = ::FlsAlloc(endThreadValue);
    return errorUnless(slot != FLS_OUT_OF_INDEXES);
}

void freeThreadSlot(ThreadSlot slot)
{
    ::FlsFree(slot);
}

ErrorNumber readThreadSlot(ThreadSlot slot, ThreadValue*& value)
{
    value = static_cast<ThreadValue*>(::FlsGetValue(slot));
    // A thread that has never written a slot is told that the number is wrong.
    const ErrorNumber error = errorUnless(value != nullptr);
    return error == kErrorInvalidParameter ? writeThreadSlot(slot, nullptr) : error;
}

ErrorNumber writeThreadSlot(ThreadSlot slot, ThreadValue* value)
{
    return errorUnless(::FlsSetValue(slot, value));
}

[[gnu::noinline]] size_t captureStack(size_t skip, std::span<void*> frames)
{
    // Older Windows takes at most 62 frames. Whether the walk counts a frame of the system's own function differs
    // between the system's builds (on 32-bit Windows it follows frame pointers, which that function may not set up),
    // so the caller is searched for instead of counted to.
    void* all[62];
    void** const end = all + ::RtlCaptureStackBackTrace(0, static_cast<DWORD>(std::size(all)), all, nullptr);
    void** first = std::find(all, end, __builtin_return_address(0));
    first += std::min(skip, static_cast<size_t>(end - first));
    const size_t count = std::min(frames.size(), static_cast<size_t>(end - first));
    std::copy_n(first, count, frames.begin());
    return count;
}

bool toLocalTime(int64_t secondsSince1970, std::tm& time)
{
    // Beyond the year 3000 the C library may end the process instead of refusing.
    constexpr int64_t kLatest = 32'503'680'000;
    const __time64_t moment = secondsSince1970;
    return moment >= 0 && moment <= kLatest && ::_localtime64_s(&time, &moment) == 0;
}

} // namespace platform
