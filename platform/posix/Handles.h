// File descriptors and `errno` in the terms of Handle.h and SystemError.h.
#pragma once

#include "platform/Handle.h"

#include <poll.h>

namespace platform::posix {

/// Descriptor 0 is a real one while handle 0 is none, hence the offset.
inline Handle toHandle(int descriptor)
{
    return descriptor + 1;
}

ErrorNumber lastError();

/// For a call that answers below 0 when it fails.
inline ErrorNumber errorOf(long result)
{
    return result < 0 ? lastError() : kNoError;
}

/// The point at which a time limit runs out.
class Deadline {
public:
    explicit Deadline(uint32_t milliseconds);

    /// Waits until one of the descriptors is ready, or gives kErrorWaitTimedOut.
    ErrorNumber poll(std::span<pollfd> descriptors) const;

private:
    /// On the monotonic clock; negative for never.
    int64_t m_milliseconds;
};

} // namespace platform::posix
