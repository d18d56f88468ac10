#pragma once

#include "foundation/io/IQZChannel.h"

namespace qzfoundation::io {

/// One of the standard streams. In a process that does not have it, nothing is read and nothing written.
class StdStream final : public IQZChannel {
public:
    explicit StdStream(platform::StandardStream stream) : m_stream(stream) {}

    int32_t Read(void* buffer, int32_t count) override;
    /// At the end of the file, where the stream is one.
    int32_t Write(const void* bytes, int32_t count) override;
    void Close() override;
    platform::Handle GetHandle() const override;

private:
    const platform::StandardStream m_stream;
};

/// Immortal.
IQZChannel* GetStandardError();

} // namespace qzfoundation::io
