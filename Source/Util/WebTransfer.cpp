#include "Util/WebTransfer.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocketImpl.h>
#include <Poco/Net/StreamSocketImpl.h>

#include <algorithm>
#include <type_traits>

namespace CORVANE_KELTO {
namespace {

using namespace std::chrono_literals;

/// A stop is noticed within this.
constexpr std::chrono::milliseconds kSlice = 100ms;

/// Waits for the socket in slices, each of which ends with a timeout of the layer below, so that the clock is looked at
/// between them. A timeout leaves nothing half done there: a plain socket has sent or received nothing, and TLS takes
/// the same call up again where it stopped, also in the middle of the handshake.
template <class Implementation>
class CGuardedImpl final : public Implementation {
public:
    template <class... Arguments>
    explicit CGuardedImpl(std::shared_ptr<CTransferClock> clock, Arguments&&... arguments)
        : Implementation(std::forward<Arguments>(arguments)...), m_clock(std::move(clock))
    {}

    using Implementation::connect;
    using Implementation::receiveBytes;
    using Implementation::sendBytes;

    /// The time limit that the session gives is the clock's: a connection is waited for in slices, as an answer is, so
    /// that a stop also ends the wait for a server that takes no connection. TLS connects through a plain socket of
    /// this kind.
    void connect(const Poco::Net::SocketAddress& address, const Poco::Timespan& timeLimit) override
    {
        if constexpr (std::is_same_v<Implementation, Poco::Net::StreamSocketImpl>) {
            Implementation::connectNB(address);
            awaitConnection(address);
            Implementation::setBlocking(true);
        } else {
            Implementation::connect(address, timeLimit);
        }
    }

    int sendBytes(const void* buffer, int length, int flags) override
    {
        return inSlices([&] { return Implementation::sendBytes(buffer, length, flags); });
    }

    int receiveBytes(void* buffer, int length, int flags) override
    {
        return inSlices([&] { return Implementation::receiveBytes(buffer, length, flags); });
    }

private:
    void awaitConnection(const Poco::Net::SocketAddress& address)
    {
        constexpr int kMade = Poco::Net::Socket::SELECT_WRITE | Poco::Net::Socket::SELECT_ERROR;
        for (;;) {
            m_clock->check();
            if (Implementation::poll(Poco::Timespan(std::chrono::microseconds(m_clock->nextWait()).count()), kMade))
                break;
        }
        if (const int error = Implementation::socketError())
            Implementation::error(error, address.toString());
        m_clock->heard();
    }

    template <class Call>
    int inSlices(const Call& call)
    {
        for (;;) {
            m_clock->check();
            const Poco::Timespan wait(std::chrono::microseconds(m_clock->nextWait()).count());
            Implementation::setReceiveTimeout(wait);
            Implementation::setSendTimeout(wait);
            try {
                const int count = call();
                m_clock->heard();
                return count;
            } catch (const Poco::TimeoutException&) {
                // The clock decides whether that was the last slice.
            }
        }
    }

    const std::shared_ptr<CTransferClock> m_clock;
};

/// Its constructor from an implementation is not public.
class CSecureSocket final : public Poco::Net::SecureStreamSocket {
public:
    explicit CSecureSocket(Poco::Net::SocketImpl* implementation) : SecureStreamSocket(implementation) {}
};

} // namespace

CTransferClock::CTransferClock(const SWebLimits& limits) : m_limits(limits) {}

void CTransferClock::check() const
{
    if (CStoppedWebTransfers::isStopping())
        throw Poco::Net::NetException("the library is ending");
    const Clock::time_point now = Clock::now();
    if (now - m_lastHeard >= m_limits.silence)
        throw Poco::TimeoutException("the server has been silent too long");
    if (m_limits.total.count() > 0 && now - m_start >= m_limits.total)
        throw Poco::TimeoutException("the request has taken too long");
}

std::chrono::milliseconds CTransferClock::nextWait() const
{
    return std::min(kSlice, nextConnectionWait());
}

std::chrono::milliseconds CTransferClock::nextConnectionWait() const
{
    const Clock::time_point now = Clock::now();
    Clock::duration wait = m_limits.silence - (now - m_lastHeard);
    if (m_limits.total.count() > 0)
        wait = std::min<Clock::duration>(wait, m_limits.total - (now - m_start));
    // Zero would mean no time limit at all.
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(wait), 1ms);
}

void CTransferClock::heard()
{
    m_lastHeard = Clock::now();
}

Poco::Net::StreamSocket guardedSocket(std::shared_ptr<CTransferClock> clock)
{
    return Poco::Net::StreamSocket(new CGuardedImpl<Poco::Net::StreamSocketImpl>(std::move(clock)));
}

Poco::Net::SecureStreamSocket guardedSecureSocket(Poco::Net::Context::Ptr context,
                                                  std::shared_ptr<CTransferClock> clock)
{
    // The TLS layer connects through the plain socket, and holds it for as long as it lives.
    const Poco::Net::StreamSocket plain = guardedSocket(clock);
    auto* const plainImpl = static_cast<Poco::Net::StreamSocketImpl*>(plain.impl());
    return CSecureSocket(new CGuardedImpl<Poco::Net::SecureStreamSocketImpl>(std::move(clock), plainImpl, context));
}

} // namespace CORVANE_KELTO
