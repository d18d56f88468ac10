// The library's one TLS client context. Any thread may call.
#pragma once

#include <memory>
#include <string>

namespace Poco::Net {
class HTTPClientSession;
}

namespace CORVANE_KELTO {

class CTransferClock;

/// Makes a fresh client context. The trusted roots take long to read, so that is left to its first session.
void initializeHttpsClient();
/// Does nothing when there is no client context.
void uninitializeHttpsClient();

/// Holds the client context for as long as the manager lives.
class CHttpsClientSetup {
public:
    CHttpsClientSetup() { initializeHttpsClient(); }
    ~CHttpsClientSetup() { uninitializeHttpsClient(); }
    CHttpsClientSetup(const CHttpsClientSetup&) = delete;
    CHttpsClientSetup& operator=(const CHttpsClientSetup&) = delete;
};

/// A session, not yet connected, that talks only to a server whose certificate is in date, chains to a trusted root
/// and names the session's host, and that keeps to the clock. Throws a Poco::Exception when there is no client context
/// or no roots can be read.
std::unique_ptr<Poco::Net::HTTPClientSession> createHttpsSession(std::shared_ptr<CTransferClock> clock);

/// Whether the server at `address` (host:port) answers a plain HTTP request, which tells a server that speaks no TLS
/// from one whose TLS failed. Waits a few seconds at most, less when the library ends, and says no when it cannot tell.
bool answersPlainHttp(const std::string& address);

} // namespace CORVANE_KELTO
