#include "foundation/io/NamedPipe.h"

#include "foundation/io/IOErrors.h"
#include "foundation/system/SystemCalls.h"

namespace qzfoundation::io {

IQZNamedPipe* WinNamedPipe::Open(data::IQZString* name, platform::Access mode)
{
    return New(name, system::OpenPipe(name, mode)).autoRelease();
}

Ref<IQZNamedPipe> WinNamedPipe::New(data::IQZString* name, std::unique_ptr<platform::Pipe> end)
{
    return Adopt(new WinNamedPipe(base::NotNull(name), std::move(end)));
}

WinNamedPipe::WinNamedPipe(data::IQZString* name, std::unique_ptr<platform::Pipe> end)
    : m_name(util::CloneOf(name)), m_end(std::move(end))
{}

int32_t WinNamedPipe::Read(void* buffer, int32_t count)
{
    base::CheckLength(buffer, count);
    uint32_t done = 0;
    const platform::ErrorNumber error = EndFor("ReadFile")->read(buffer, count, TimeLimit(), done);
    if (error == platform::kErrorBrokenPipe)
        return 0;
    CheckTransfer(error, "ReadFile");
    return done;
}

int32_t WinNamedPipe::Write(const void* bytes, int32_t count)
{
    base::CheckLength(bytes, count);
    CheckTransfer(EndFor("WriteFile")->write(bytes, count, TimeLimit()), "WriteFile");
    return count;
}

void WinNamedPipe::Close()
{
    const std::lock_guard lock(m_endMutex);
    if (m_end)
        std::exchange(m_end, nullptr)->interrupt();
}

platform::Handle WinNamedPipe::GetHandle() const
{
    const std::lock_guard lock(m_endMutex);
    return m_end ? m_end->handle() : platform::kInvalidHandle;
}

IQZTimeoutChannel* WinNamedPipe::SetTimeout(double seconds)
{
    if (seconds < 0)
        base::ThrowIllegalArgument("timeout < 0");
    m_timeout = seconds;
    return this;
}

std::shared_ptr<platform::Pipe> WinNamedPipe::EndFor(const char* function) const
{
    const std::lock_guard lock(m_endMutex);
    if (!m_end)
        system::ThrowCallFailed(platform::kErrorInvalidHandle, function);
    return m_end;
}

uint32_t WinNamedPipe::TimeLimit() const
{
    return m_timeout == 0 ? platform::kNoTimeLimit : system::ToMilliseconds(m_timeout);
}

void WinNamedPipe::CheckTransfer(platform::ErrorNumber error, const char* function)
{
    if (error == platform::kErrorWaitTimedOut) {
        Close();
        ThrowTimeOut("Pipe operation timed out");
    }
    system::CheckCall(error, function);
}

std::pair<uint32_t, uint32_t> WinNamedPipe::BufferSizes() const
{
    std::pair<uint32_t, uint32_t> sizes;
    system::GetNamedPipeInfo(*EndFor("GetNamedPipeInfo"), sizes.first, sizes.second);
    return sizes;
}

} // namespace qzfoundation::io
