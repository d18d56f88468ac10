// Events, plain files and the standard streams, by the system's handles. Any thread may call.
#pragma once

#include "platform/SystemError.h"

#include <cstddef>
#include <span>

namespace platform {

using Handle = intptr_t;
constexpr Handle kNoHandle = 0;
constexpr Handle kInvalidHandle = -1;

/// A time limit in milliseconds that never runs out.
constexpr uint32_t kNoTimeLimit = 0xFFFFFFFF;

enum Access : unsigned { kRead = 1, kWrite = 2, kReadWrite = kRead | kWrite };

enum class StandardStream : int32_t { Input = -10, Output = -11, Error = -12 };

ErrorNumber closeHandle(Handle handle);

/// An event without a manual reset lets one waiter through and is reset by that.
ErrorNumber createEvent(bool manualReset, bool signalled, Handle& event);
ErrorNumber setEvent(Handle event);
ErrorNumber resetEvent(Handle event);
/// Gives the position of the first event that is signalled, or kErrorWaitTimedOut.
ErrorNumber waitForEvents(std::span<const Handle> events, uint32_t milliseconds, size_t& signalled);

/// Opens a file that exists.
ErrorNumber openHandle(const std::string& path, Access access, Handle& file);
/// kNoHandle, and no failure, when the process does not have that stream.
ErrorNumber standardHandle(StandardStream stream, Handle& file);
ErrorNumber readHandle(Handle file, void* buffer, uint32_t count, uint32_t& done);
ErrorNumber writeHandle(Handle file, const void* data, uint32_t count, uint32_t& done);
/// Does nothing to a stream that has no position.
void seekToEnd(Handle file);

} // namespace platform
