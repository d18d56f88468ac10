#include "platform/Runtime.h"

#include "platform/posix/Handles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

size_t pageSize()
{
    return static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

/// Lies before a block of the local heap.
struct alignas(std::max_align_t) LocalHeader {
    size_t room;
};

LocalHeader* headerOf(void* block)
{
    return static_cast<LocalHeader*>(block) - 1;
}

ErrorNumber threadError(int result)
{
    errno = result;
    return result == 0 ? kNoError : posix::lastError();
}

} // namespace

// Unmapping needs the size, which is kept in one more page before those of the caller.
ErrorNumber allocatePages(size_t size, void*& pages)
{
    const size_t total = size + pageSize();
    if (total < size)
        return kErrorNoMemory;
    void* region = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        return posix::lastError();
    *static_cast<size_t*>(region) = total;
    pages = static_cast<char*>(region) + pageSize();
    return kNoError;
}

ErrorNumber freePages(void* pages)
{
    void* region = static_cast<char*>(pages) - pageSize();
    return posix::errorOf(::munmap(region, *static_cast<size_t*>(region)));
}

void* allocateLocal(size_t size)
{
    const size_t total = size + sizeof(LocalHeader);
    auto* header = total < size ? nullptr : static_cast<LocalHeader*>(std::calloc(1, total));
    if (!header)
        return nullptr;
    header->room = size;
    return header + 1;
}

bool resizeLocal(void* block, size_t size)
{
    if (!block || size > headerOf(block)->room)
        return false;
    std::memset(static_cast<char*>(block) + size, 0, headerOf(block)->room - size);
    return true;
}

void freeLocal(void* block)
{
    if (block)
        std::free(headerOf(block));
}

ErrorNumber allocateThreadSlot(ThreadSlot& slot)
{
    return threadError(
        ::pthread_key_create(&slot, [](void* value) { static_cast<ThreadValue*>(value)->threadEnded(); }));
}

void freeThreadSlot(ThreadSlot slot)
{
    ::pthread_key_delete(slot);
}

ErrorNumber readThreadSlot(ThreadSlot slot, ThreadValue*& value)
{
    value = static_cast<ThreadValue*>(::pthread_getspecific(slot));
    return kNoError;
}

ErrorNumber writeThreadSlot(ThreadSlot slot, ThreadValue* value)
{
    return threadError(::pthread_setspecific(slot, value));
}

[[gnu::noinline]] size_t captureStack(size_t skip, std::span<void*> frames)
{
    void* all[128];
    void** const end = all + ::backtrace(all, std::size(all));
    // A sanitizer puts frames of its own before ours, so the caller is searched for and not counted to.
    void** first = std::find(all, end, __builtin_return_address(0));
    first += std::min(skip, static_cast<size_t>(end - first));
    const size_t count = std::min(frames.size(), static_cast<size_t>(end - first));
    std::copy_n(first, count, frames.begin());
    return count;
}

bool toLocalTime(int64_t secondsSince1970, std::tm& time)
{
    const std::time_t moment = secondsSince1970;
    return ::localtime_r(&moment, &time) != nullptr;
}

} // namespace platform
