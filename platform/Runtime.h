// Memory, threads and the stack, as far as the C++ library does not cover them. Any thread may call.
#pragma once

#include "platform/SystemError.h"

#include <cstddef>
#include <ctime>
#include <span>
#include <typeinfo>

namespace platform {

/// Whole pages, filled with zeros. The size is above 0.
ErrorNumber allocatePages(size_t size, void*& pages);
ErrorNumber freePages(void* pages);

/// The heap on which the system hands out its own blocks. Filled with zeros; null when it is exhausted.
void* allocateLocal(size_t size);
/// Resizes a block where it is, filling what is new with zeros. False when there is no room.
bool resizeLocal(void* block, size_t size);
void freeLocal(void* block);

/// What a thread keeps in a slot.
class ThreadValue {
public:
    /// Called when the thread ends with this in its slot. The slot may read as empty by then.
    virtual void threadEnded() noexcept = 0;

protected:
    ~ThreadValue() = default;
};

using ThreadSlot = uint32_t;

ErrorNumber allocateThreadSlot(ThreadSlot& slot);
/// Has to be called before the code of the values is unloaded. Windows ends the values of all threads then.
void freeThreadSlot(ThreadSlot slot);
ErrorNumber readThreadSlot(ThreadSlot slot, ThreadValue*& value);
ErrorNumber writeThreadSlot(ThreadSlot slot, ThreadValue* value);

/// Fills in return addresses and gives their number. The first lies in the caller, or `skip` calls further out.
size_t captureStack(size_t skip, std::span<void*> frames);

/// False when the C library cannot tell the local time of that moment.
bool toLocalTime(int64_t secondsSince1970, std::tm& time);

/// The name of a type as the source spells it.
std::string typeName(const std::type_info& type);

/// For a loop that waits for another processor.
void pauseProcessor();

} // namespace platform
