// Channels that turn many small transfers into few large ones. A transfer of a whole buffer or more passes it by.
#pragma once

#include "foundation/data/Data.h"
#include "foundation/io/IQZChannel.h"

namespace qzfoundation::io {

class IQZBufferedReader : public IQZChannel {};
class IQZBufferedWriter : public IQZChannel {};

class BufferedReader final : public IQZBufferedReader, public Creatable<BufferedReader> {
public:
    static Ref<IQZBufferedReader> New(IQZChannel* channel, int32_t size);

    /// Gives fewer bytes than were asked for only at the end of the stream.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* bytes, int32_t count) override;
    void Close() override;

private:
    BufferedReader(IQZChannel* channel, int32_t size);

    /// At least one byte, unless the stream has ended.
    int32_t ReadSome(uint8_t* buffer, int32_t count);

    const Ref<IQZChannel> m_channel;
    const int32_t m_size;
    /// Null for a small buffer, which lies behind the reader in its own block.
    const Ref<data::DataWrapper> m_pages;
    int32_t m_position = 0;
    int32_t m_fill = 0;
    bool m_isClosed = false;
};

class BufferedWriter final : public IQZBufferedWriter, public Creatable<BufferedWriter> {
public:
    static Ref<IQZBufferedWriter> New(IQZChannel* channel, int32_t size);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* bytes, int32_t count) override;
    void Flush() override;
    /// Flushes first, which destroying the writer does not.
    void Close() override;

private:
    BufferedWriter(IQZChannel* channel, int32_t size);

    void WriteOut();

    const Ref<IQZChannel> m_channel;
    const int32_t m_size;
    /// Null once the writer is closed.
    Ref<data::DataWrapper> m_pages;
    int32_t m_fill = 0;
};

} // namespace qzfoundation::io
