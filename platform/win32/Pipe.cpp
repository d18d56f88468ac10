#include "platform/Pipe.h"

#include "platform/win32/Accounts.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Result.h"
#include "platform/win32/Sandbox.h"
#include "platform/win32/Text.h"

#include <sddl.h>
#include <vector>

namespace platform {
namespace {

using win32::errorUnless;
using OwnedHandle = win32::Handle;

ErrorNumber makeEvents(std::initializer_list<OwnedHandle*> events)
{
    for (OwnedHandle* event : events) {
        const HANDLE made = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!made)
            return ::GetLastError();
        *event = OwnedHandle(made);
    }
    return kNoError;
}

/// Starts an overlapped operation and waits for it, for the time limit, or for one of `stops`, which gives
/// kErrorAborted. The operation is over when this returns.
template <class Start>
ErrorNumber runOverlapped(const OwnedHandle& pipe, const OwnedHandle& event, std::vector<HANDLE> stops,
                          uint32_t milliseconds, uint32_t& done, Start start)
{
    const auto stopCount = static_cast<DWORD>(stops.size());
    if (::WaitForMultipleObjects(stopCount, stops.data(), FALSE, 0) != WAIT_TIMEOUT)
        return kErrorAborted;

    OVERLAPPED operation{};
    operation.hEvent = event.get();
    if (const ErrorNumber error = errorUnless(start(&operation)); error && error != ERROR_IO_PENDING)
        return error;

    stops.push_back(event.get());
    const DWORD woken = ::WaitForMultipleObjects(stopCount + 1, stops.data(), FALSE, milliseconds);
    if (woken != WAIT_OBJECT_0 + stopCount)
        ::CancelIoEx(pipe.get(), &operation);

    DWORD transferred = 0;
    const ErrorNumber error = errorUnless(::GetOverlappedResult(pipe.get(), &operation, &transferred, TRUE));
    done = transferred;
    return error == kErrorAborted && woken == WAIT_TIMEOUT ? kErrorWaitTimedOut : error;
}

class OverlappedPipe final : public Pipe {
public:
    static ErrorNumber adopt(OwnedHandle handle, std::unique_ptr<Pipe>& pipe)
    {
        auto made = std::make_unique<OverlappedPipe>();
        made->m_pipe = std::move(handle);
        const ErrorNumber error = makeEvents({&made->m_readEvent, &made->m_writeEvent, &made->m_interrupted});
        if (!error)
            pipe = std::move(made);
        return error;
    }

    ErrorNumber read(void* buffer, uint32_t count, uint32_t milliseconds, uint32_t& done) override
    {
        const auto start = [&](OVERLAPPED* operation) {
            return ::ReadFile(m_pipe.get(), buffer, count, nullptr, operation);
        };
        return runOverlapped(m_pipe, m_readEvent, {m_interrupted.get()}, milliseconds, done, start);
    }

    ErrorNumber write(const void* data, uint32_t count, uint32_t milliseconds) override
    {
        const auto start = [&](OVERLAPPED* operation) {
            return ::WriteFile(m_pipe.get(), data, count, nullptr, operation);
        };
        uint32_t done = 0;
        return runOverlapped(m_pipe, m_writeEvent, {m_interrupted.get()}, milliseconds, done, start);
    }

    void interrupt() override { ::SetEvent(m_interrupted.get()); }

    Handle handle() const override { return win32::fromNative(m_pipe.get()); }

    ErrorNumber bufferSizes(uint32_t& output, uint32_t& input) const override
    {
        DWORD sizes[2] = {};
        const ErrorNumber error = errorUnless(::GetNamedPipeInfo(m_pipe.get(), nullptr, &sizes[0], &sizes[1], nullptr));
        output = sizes[0];
        input = sizes[1];
        return error;
    }

private:
    OwnedHandle m_pipe;
    OwnedHandle m_readEvent;
    OwnedHandle m_writeEvent;
    OwnedHandle m_interrupted;
};

class InstanceListener final : public PipeListener {
public:
    ErrorNumber open(const std::string& name, const Starter& starter)
    {
        m_name = win32::objectName(name);
        m_user = starter.user;
        // Only an administrator can make that group an owner, which is how a client knows one.
        m_owner = win32::isElevated() ? win32::kAdministrators : thisProcess().user;

        const std::wstring rights =
            win32::toWide("O:" + m_owner + "D:P(A;;GA;;;" + m_owner + ")(A;;GRGW;;;" + m_user + ")");
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(rights.c_str(), SDDL_REVISION_1, &descriptor,
                                                                    nullptr))
            return ::GetLastError();
        m_descriptor.reset(descriptor);

        const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, starter.processId);
        if (!process)
            return ::GetLastError();
        m_starter = OwnedHandle(process);
        const ErrorNumber error = makeEvents({&m_connected, &m_interrupted});
        return error ? error : addInstance();
    }

    ErrorNumber accept(std::unique_ptr<Pipe>& pipe) override
    {
        for (;;) {
            uint32_t unused = 0;
            const ErrorNumber result =
                runOverlapped(m_waiting, m_connected, {m_starter.get(), m_interrupted.get()}, kNoTimeLimit, unused,
                              [&](OVERLAPPED* operation) { return ::ConnectNamedPipe(m_waiting.get(), operation); });
            // A client may have come before the wait began, and may even have left again.
            if (result && result != ERROR_PIPE_CONNECTED && result != kErrorPipeClosing)
                return result;

            OwnedHandle connected = std::move(m_waiting);
            if (const ErrorNumber error = addInstance())
                return error;
            ULONG client = 0;
            if (::GetNamedPipeClientProcessId(connected.get(), &client) && win32::userOfProcess(client) == m_user)
                return OverlappedPipe::adopt(std::move(connected), pipe);
        }
    }

    void interrupt() override { ::SetEvent(m_interrupted.get()); }

private:
    ErrorNumber addInstance()
    {
        constexpr DWORD kBufferSize = 64 * 1024;
        SECURITY_ATTRIBUTES security{sizeof security, m_descriptor.get(), FALSE};
        const HANDLE instance = ::CreateNamedPipeW(m_name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                                   PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS,
                                                   PIPE_UNLIMITED_INSTANCES, kBufferSize, kBufferSize, 0, &security);
        if (instance == INVALID_HANDLE_VALUE)
            return ::GetLastError();
        m_waiting = OwnedHandle(instance);
        // The first instance sets the rights of all. That one may be left from an earlier server, whose client has not
        // hung up yet, but it must not be a stranger's.
        return win32::ownerOfObject(instance) == m_owner ? kNoError : kErrorAccessDenied;
    }

    std::wstring m_name;
    std::string m_user;
    std::string m_owner;
    std::unique_ptr<void, decltype(&::LocalFree)> m_descriptor{nullptr, ::LocalFree};
    OwnedHandle m_starter;
    OwnedHandle m_connected;
    OwnedHandle m_interrupted;
    /// The instance that the next client gets.
    OwnedHandle m_waiting;
};

bool isTrustedOwner(const std::string& owner)
{
    return owner == win32::kAdministrators || owner == win32::kLocalSystem ||
           (!owner.empty() && owner == thisProcess().user);
}

} // namespace

ErrorNumber connectToPipe(const std::string& name, Access access, std::unique_ptr<Pipe>& pipe)
{
    // The server may learn who this is, and may not act as this user.
    constexpr DWORD kFlags = FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    const std::wstring object = win32::objectName(name);
    OwnedHandle opened(
        ::CreateFileW(object.c_str(), win32::accessRights(access), 0, nullptr, OPEN_EXISTING, kFlags, nullptr));
    if (!opened)
        return ::GetLastError();
    if (!isTrustedOwner(win32::ownerOfObject(opened.get())))
        return kErrorAccessDenied;
    return OverlappedPipe::adopt(std::move(opened), pipe);
}

ErrorNumber listenOnPipe(const std::string& name, const Starter& starter, std::unique_ptr<PipeListener>& listener)
{
    auto opened = std::make_unique<InstanceListener>();
    const ErrorNumber error = opened->open(name, starter);
    if (!error)
        listener = std::move(opened);
    return error;
}

} // namespace platform
