#pragma once

#include "foundation/IQZType.h"
#include "platform/Handle.h"

namespace qzfoundation::io {

/// A stream of bytes, used by one thread at a time.
class IQZChannel : public IQZType {
public:
    /// Gives the number of bytes read, which is 0 at the end of the stream.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* bytes, int32_t count) = 0;
    virtual void Flush() {}
    virtual void Close() = 0;
    virtual platform::Handle GetHandle() const { return platform::kInvalidHandle; }
};

class IQZTimeoutChannel : public IQZChannel {
public:
    /// In seconds, for each transfer. 0 is no limit.
    virtual double GetTimeout() const = 0;
    virtual IQZTimeoutChannel* SetTimeout(double seconds) = 0;
};

/// Throws QZEndOfFile when the stream ends first.
void ReadFully(IQZChannel* channel, void* buffer, int32_t count);

} // namespace qzfoundation::io
