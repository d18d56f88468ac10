#include "foundation/io/Buffered.h"

#include "foundation/base/QZException.h"

#include <algorithm>

namespace qzfoundation::io {
namespace {

using namespace base;

bool IsSmall(int32_t size)
{
    return size < 8192;
}

void CheckOpen(bool isOpen)
{
    if (!isOpen)
        ThrowIllegalState("Channel Closed");
}

} // namespace

Ref<IQZBufferedReader> BufferedReader::New(IQZChannel* channel, int32_t size)
{
    NotNull(channel);
    CheckSize(size);
    return Adopt(new (ExtraBytes{IsSmall(size) ? static_cast<size_t>(size) : 0}) BufferedReader(channel, size));
}

BufferedReader::BufferedReader(IQZChannel* channel, int32_t size)
    : m_channel(Share(channel)), m_size(size),
      m_pages(IsSmall(size) ? nullptr : data::DataWrapper::New(size, WinVMAlloc::Get()))
{}

int32_t BufferedReader::Read(void* buffer, int32_t count)
{
    CheckOpen(!m_isClosed);
    CheckLength(buffer, count);
    int32_t done = 0;
    while (done < count) {
        const int32_t got = ReadSome(static_cast<uint8_t*>(buffer) + done, count - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

int32_t BufferedReader::ReadSome(uint8_t* buffer, int32_t count)
{
    uint8_t* own = m_pages ? m_pages->Buffer() : reinterpret_cast<uint8_t*>(this + 1);
    if (m_position == m_fill) {
        if (count >= m_size)
            return m_channel->Read(buffer, count);
        m_fill = m_channel->Read(own, m_size);
        m_position = 0;
    }
    count = std::min(count, m_fill - m_position);
    std::copy_n(own + m_position, count, buffer);
    m_position += count;
    return count;
}

int32_t BufferedReader::Write(const void*, int32_t)
{
    ThrowUnsupportedOperation("Write() not supported");
}

void BufferedReader::Close()
{
    m_isClosed = true;
    m_channel->Close();
}

Ref<IQZBufferedWriter> BufferedWriter::New(IQZChannel* channel, int32_t size)
{
    return Adopt(new BufferedWriter(NotNull(channel), size));
}

BufferedWriter::BufferedWriter(IQZChannel* channel, int32_t size)
    : m_channel(Share(channel)), m_size(size), m_pages(data::DataWrapper::New(size, WinVMAlloc::Get()))
{}

int32_t BufferedWriter::Read(void*, int32_t)
{
    ThrowUnsupportedOperation("Read() not supported");
}

int32_t BufferedWriter::Write(const void* bytes, int32_t count)
{
    CheckOpen(static_cast<bool>(m_pages));
    CheckLength(bytes, count);
    if (count > m_size - m_fill)
        WriteOut();
    if (count >= m_size) {
        m_channel->Write(bytes, count);
    } else {
        std::copy_n(static_cast<const uint8_t*>(bytes), count, m_pages->Buffer() + m_fill);
        m_fill += count;
    }
    return count;
}

void BufferedWriter::Flush()
{
    CheckOpen(static_cast<bool>(m_pages));
    WriteOut();
    m_channel->Flush();
}

void BufferedWriter::Close()
{
    if (!m_pages)
        return;
    Flush();
    m_channel->Close();
    m_pages = nullptr;
}

void BufferedWriter::WriteOut()
{
    // Emptied first: after a failed write, a later flush must not send a request that its caller has given up.
    if (m_fill > 0)
        m_channel->Write(m_pages->Buffer(), std::exchange(m_fill, 0));
}

} // namespace qzfoundation::io
