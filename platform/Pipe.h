// Named pipes between the processes of one machine. A name has the form `\\.\pipe\name`.
#pragma once

#include "platform/Elevation.h"
#include "platform/Handle.h"

#include <memory>

namespace platform {

/// One end of a connection, closed when it is destroyed. One thread may read while another writes.
class Pipe {
public:
    virtual ~Pipe() = default;

    /// Waits for at least one byte. Gives kErrorBrokenPipe when the peer has closed its end, and kErrorWaitTimedOut
    /// when the time runs out; the buffer is not touched after the call either way.
    virtual ErrorNumber read(void* buffer, uint32_t count, uint32_t milliseconds, uint32_t& done) = 0;
    /// Writes all bytes, or fails.
    virtual ErrorNumber write(const void* data, uint32_t count, uint32_t milliseconds) = 0;
    /// Makes the transfers in progress and all later ones fail. Any thread may call it.
    virtual void interrupt() = 0;

    virtual Handle handle() const = 0;
    virtual ErrorNumber bufferSizes(uint32_t& output, uint32_t& input) const = 0;
};

/// Connects without waiting. Gives kErrorFileNotFound when nobody listens, and kErrorAccessDenied, before a byte is
/// sent, when the listener is neither the caller's user nor an administrator.
ErrorNumber connectToPipe(const std::string& name, Access access, std::unique_ptr<Pipe>& pipe);

/// Holds the name for as long as it lives.
class PipeListener {
public:
    virtual ~PipeListener() = default;

    /// Waits for a local client that runs as the starter's user; any other is turned away. Gives kErrorAborted once the
    /// starter's process has ended or interrupt() was called.
    virtual ErrorNumber accept(std::unique_ptr<Pipe>& pipe) = 0;
    /// Any thread may call it.
    virtual void interrupt() = 0;
};

ErrorNumber listenOnPipe(const std::string& name, const Starter& starter, std::unique_ptr<PipeListener>& listener);

} // namespace platform
