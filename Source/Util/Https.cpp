#include "Util/Https.h"

#include "Util/WebTransfer.h"

#include "platform/Machine.h"

#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/KeyConsoleHandler.h>
#include <Poco/Net/RejectCertificateHandler.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <openssl/ssl.h>

#include <chrono>
#include <mutex>
#include <utility>

namespace CORVANE_KELTO {
namespace {

using Poco::Net::Context;
using Poco::Net::SSLManager;

std::mutex g_setupMutex;
/// The SSL manager owns it.
Context* g_context = nullptr;
bool g_hasRoots = false;

Context::Ptr createClientContext()
{
    Context::Params settings;
    // In any other mode Poco takes the name of a server on this machine on trust.
    settings.verificationMode = Context::VERIFY_STRICT;
    settings.verificationDepth = 9;
    settings.loadDefaultCAs = false;
    settings.cipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";
    Context::Ptr context = new Context(Context::CLIENT_USE, settings);
    // Many servers just close the connection. Whoever reads a body has a test of its own that it is whole.
    SSL_CTX_set_options(context->sslContext(), SSL_OP_IGNORE_UNEXPECTED_EOF);
    return context;
}

class CHttpsSession final : public Poco::Net::HTTPSClientSession {
public:
    using HTTPSClientSession::HTTPSClientSession;

private:
    /// Poco waits out the time limit after OpenSSL has done so. When the socket itself does not block, only Poco waits.
    void connect(const Poco::Net::SocketAddress& address) override
    {
        HTTPSClientSession::connect(address);
        socket().impl()->SocketImpl::setBlocking(false);
    }
};

void tearDown()
{
    if (!std::exchange(g_context, nullptr))
        return;
    SSLManager::instance().shutdown();
    Poco::Net::uninitializeSSL();
}

/// For a library that is unloaded without KeltoTerminate.
struct STeardownAtUnload {
    ~STeardownAtUnload()
    {
        // When a process ends, Windows stops its other threads wherever they are, and one may have had the lock.
        if (const std::unique_lock lock(g_setupMutex, std::try_to_lock); lock)
            tearDown();
    }
};

} // namespace

void initializeHttpsClient()
{
    const std::lock_guard lock(g_setupMutex);
    Context::Ptr context;
    platform::withSystemLibraries([&] {
        Poco::Net::initializeNetwork();
        OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
        Poco::Net::initializeSSL();
        context = createClientContext();
    });

    constexpr bool kForServer = false;
    SSLManager::instance().initializeClient(new Poco::Net::KeyConsoleHandler(kForServer),
                                            new Poco::Net::RejectCertificateHandler(kForServer), context);
    g_context = context;
    g_hasRoots = false;

    // Made after the SSL manager, and so destroyed while that still lives.
    static const STeardownAtUnload teardown;
}

void uninitializeHttpsClient()
{
    const std::lock_guard lock(g_setupMutex);
    if (!g_context)
        return;
    tearDown();
    // Not at unloading too: Windows' sockets may be neither started nor stopped under the loader lock.
    Poco::Net::uninitializeNetwork();
}

std::unique_ptr<Poco::Net::HTTPClientSession> createHttpsSession(std::shared_ptr<CTransferClock> clock)
{
    const std::lock_guard lock(g_setupMutex);
    if (!g_context)
        throw Poco::Net::SSLContextException("the HTTPS client is not set up");
    g_hasRoots = g_hasRoots || platform::addTrustedRoots(SSL_CTX_get_cert_store(g_context->sslContext()));
    if (!g_hasRoots)
        throw Poco::Net::SSLContextException("the trusted root certificates cannot be read");

    Poco::Net::SecureStreamSocket socket = guardedSecureSocket(Context::Ptr(g_context, true), std::move(clock));
    // A handshake that is begun on connecting and outlasts the time limit is taken up again without the name check.
    socket.setLazyHandshake(true);
    return std::make_unique<CHttpsSession>(socket);
}

bool answersPlainHttp(const std::string& address)
{
    using namespace std::chrono_literals;
    constexpr std::string_view kAnswer = "HTTP/";
    // The socket keeps to the clock, so that the library's end stops this question as it stops a download.
    const auto clock = std::make_shared<CTransferClock>(SWebLimits{.silence = 3s, .total = 5s});
    try {
        Poco::Net::StreamSocket socket = guardedSocket(clock);
        socket.connect(Poco::Net::SocketAddress(address), Poco::Timespan(3, 0));
        constexpr std::string_view kRequest = "HEAD / HTTP/1.0\r\n\r\n";
        socket.sendBytes(kRequest.data(), static_cast<int>(kRequest.size()));
        std::string answer(kAnswer.size(), '\0');
        size_t received = 0;
        while (received < answer.size()) {
            const int got = socket.receiveBytes(answer.data() + received, static_cast<int>(answer.size() - received));
            if (got <= 0)
                break;
            received += static_cast<size_t>(got);
        }
        return answer == kAnswer;
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace CORVANE_KELTO
