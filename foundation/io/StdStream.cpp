#include "foundation/io/StdStream.h"

#include "foundation/base/QZException.h"
#include "foundation/system/SystemCalls.h"

namespace qzfoundation::io {

int32_t StdStream::Read(void* buffer, int32_t count)
{
    base::CheckLength(buffer, count);
    const platform::Handle handle = GetHandle();
    return handle == platform::kNoHandle ? 0 : system::ReadFile(handle, buffer, count);
}

int32_t StdStream::Write(const void* bytes, int32_t count)
{
    base::CheckLength(bytes, count);
    const platform::Handle handle = GetHandle();
    if (handle == platform::kNoHandle)
        return 0;
    platform::seekToEnd(handle);
    return system::WriteFile(handle, bytes, count);
}

void StdStream::Close()
{
    if (const platform::Handle handle = GetHandle(); handle != platform::kNoHandle)
        system::CloseHandle(handle);
}

platform::Handle StdStream::GetHandle() const
{
    return system::GetStdHandle(m_stream);
}

IQZChannel* GetStandardError()
{
    static const Immortal<StdStream> stream(platform::StandardStream::Error);
    return stream.get();
}

} // namespace qzfoundation::io
