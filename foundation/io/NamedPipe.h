#pragma once

#include "foundation/data/IQZString.h"
#include "foundation/io/IQZChannel.h"
#include "platform/Pipe.h"

#include <mutex>

namespace qzfoundation::io {

class IQZNamedPipe : public IQZTimeoutChannel {
public:
    virtual IQZNamedPipe* SetOutputBufferSize(int32_t size) = 0;
    virtual int32_t GetOutputBufferSize() const = 0;
    virtual IQZNamedPipe* SetInputBufferSize(int32_t size) = 0;
    virtual int32_t GetInputBufferSize() const = 0;
    virtual data::IQZString* GetName() const = 0;
};

/// One end of a named pipe. A transfer that runs out of time closes it and throws QZTimeOut; after that, as after
/// Close(), every transfer is a system error.
class WinNamedPipe final : public IQZNamedPipe {
public:
    /// The client's end, autoreleased. The pipe is not waited for: QZFileNotFound when nobody listens.
    static IQZNamedPipe* Open(data::IQZString* name, platform::Access mode);
    /// Over an end that is connected already, as a server has it.
    static Ref<IQZNamedPipe> New(data::IQZString* name, std::unique_ptr<platform::Pipe> end);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* bytes, int32_t count) override;
    /// Any thread may call it, which ends a transfer that is in progress.
    void Close() override;
    platform::Handle GetHandle() const override;

    double GetTimeout() const override { return m_timeout; }
    IQZTimeoutChannel* SetTimeout(double seconds) override;

    // The sizes are the system's to choose.
    IQZNamedPipe* SetOutputBufferSize(int32_t) override { return this; }
    int32_t GetOutputBufferSize() const override { return BufferSizes().first; }
    IQZNamedPipe* SetInputBufferSize(int32_t) override { return this; }
    int32_t GetInputBufferSize() const override { return BufferSizes().second; }
    data::IQZString* GetName() const override { return m_name.get(); }

private:
    WinNamedPipe(data::IQZString* name, std::unique_ptr<platform::Pipe> end);

    /// Keeps the handle open for one call. When the pipe is closed, it fails in the name of `function`.
    std::shared_ptr<platform::Pipe> EndFor(const char* function) const;
    uint32_t TimeLimit() const;
    void CheckTransfer(platform::ErrorNumber error, const char* function);
    std::pair<uint32_t, uint32_t> BufferSizes() const;

    const Ref<data::IQZString> m_name;
    double m_timeout = 0;
    mutable std::mutex m_endMutex;
    /// Null once the pipe is closed.
    std::shared_ptr<platform::Pipe> m_end;
};

} // namespace qzfoundation::io
