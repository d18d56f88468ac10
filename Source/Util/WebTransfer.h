// How long a request to a web server may take, and how the library's end stops the requests that are still running.
#pragma once

#include <Poco/Net/Context.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

namespace CORVANE_KELTO {

/// What one request may take.
struct SWebLimits {
    /// The longest wait for any sign of the server: the connection, the handshake, each part of the answer.
    std::chrono::milliseconds silence{30'000};
    /// From the start of the request to the last byte of the answer; zero for a download, which may take as long as
    /// bytes keep coming.
    std::chrono::milliseconds total{0};
    /// The most bytes of a body; zero for no bound.
    size_t maxBodySize = 0;
};

/// A document is read whole into memory, and a process of 32 bits has 2 GB in all.
constexpr SWebLimits kDocumentLimits{.total = std::chrono::minutes(1), .maxBodySize = 4 << 20};
constexpr SWebLimits kDownloadLimits{};

/// The time of one request, which its sockets look at before each wait. The request's own thread uses it.
class CTransferClock {
public:
    explicit CTransferClock(const SWebLimits& limits);

    /// Throws a Poco::TimeoutException when the server has been silent too long or the request has taken too long,
    /// and a Poco::Net::NetException when the requests are being stopped.
    void check() const;
    /// How long the next wait may last: short, so that a stop is noticed soon.
    std::chrono::milliseconds nextWait() const;
    /// The silence allowed, or less where the request has less time left: what the session is told that connecting may
    /// take. The sockets wait for the connection in slices of nextWait().
    std::chrono::milliseconds nextConnectionWait() const;
    /// The server has sent or taken something.
    void heard();

private:
    using Clock = std::chrono::steady_clock;

    const SWebLimits m_limits;
    const Clock::time_point m_start = Clock::now();
    Clock::time_point m_lastHeard = m_start;
};

/// Sockets that keep to the clock. Not yet connected.
Poco::Net::StreamSocket guardedSocket(std::shared_ptr<CTransferClock> clock);
Poco::Net::SecureStreamSocket guardedSecureSocket(Poco::Net::Context::Ptr context,
                                                  std::shared_ptr<CTransferClock> clock);

/// While one lives, every request of the process fails within a fraction of a second, and no new one gets anywhere.
/// For the end of the library, which must not wait for a server.
class CStoppedWebTransfers {
public:
    CStoppedWebTransfers() { ++s_stops; }
    ~CStoppedWebTransfers() { --s_stops; }
    CStoppedWebTransfers(const CStoppedWebTransfers&) = delete;
    CStoppedWebTransfers& operator=(const CStoppedWebTransfers&) = delete;

    static bool isStopping() { return s_stops > 0; }

private:
    static inline std::atomic<int> s_stops = 0;
};

} // namespace CORVANE_KELTO
