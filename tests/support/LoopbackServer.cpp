/*
 * Plays the far side of a network connection with real sockets and threads on the loopback
 * address. An acceptor thread hands a connection to a thread of its own, which reads one request
 * head, looks up the prepared answer by its target and sends it whole, in two parts around a hold,
 * or byte by byte. Tests prepare the answers through change(); one mutex guards these settings and
 * one condition variable announces that they changed. The destructor ends the waits and joins the
 * threads. A second kind of listener accepts nothing and keeps its queue filled.
 */
#include "support/LoopbackServer.h"

#include "platform/BrokenPipe.h"

#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <openssl/ssl.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace kelto_test {
namespace {

using namespace Poco::Net;

constexpr int kPatienceSeconds = 60;

Context::Ptr serverContext(const Certificate& certificate)
{
    Context::Params settings;
    settings.verificationMode = Context::VERIFY_NONE;
    Context::Ptr context = new Context(Context::SERVER_USE, settings);
    // OpenSSL takes references of its own to the certificate and the key, so the context does not
    // depend on how long `certificate` lives.
    SSL_CTX_use_certificate(context->sslContext(), certificate.x509.get());
    SSL_CTX_use_PrivateKey(context->sslContext(), certificate.key.get());
    return context;
}

ServerSocket listenOnLoopback()
{
    initializeNetwork();
    // Port 0 lets the system choose a free port, which is read back through listener.address().
    return ServerSocket(SocketAddress("127.0.0.1", 0));
}

// Collects bytes until they end in a blank line, however the network splits them. The client must
// send nothing after the head before it has its answer, because the head is recognised by its end
// being the last thing received.
std::string receiveHead(StreamSocket& socket)
{
    std::string head;
    char buffer[1024];
    while (!head.ends_with("\r\n\r\n")) {
        const int count = socket.receiveBytes(buffer, sizeof buffer);
        if (count <= 0)
            throw Poco::IOException("the client has gone");
        head.append(buffer, count);
    }
    return head;
}

void sendAll(StreamSocket& socket, std::string_view bytes)
{
    // One call may take only a part of the bytes, so the rest is offered again. An empty view
    // sends nothing, which answerRequest() uses when the first part has 0 bytes.
    while (!bytes.empty()) {
        const int count = socket.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
        if (count <= 0)
            throw Poco::IOException("the client has gone");
        bytes.remove_prefix(count);
    }
}

} // namespace

class LoopbackServer::Implementation {
public:
    explicit Implementation(Context::Ptr context) : tls(context), m_acceptor([this] { acceptAll(); }) {}

    ~Implementation()
    {
        // The order matters. The flag and the cleared holds end the waits in sendSlowly() and
        // waitForRelease(). The connection made next gets the acceptor out of acceptConnection(),
        // which does not look at the flag. Once the acceptor is joined, m_connections no longer
        // grows and can be walked without the mutex.
        change([&] {
            m_isStopping = true;
            holds.clear();
        });
        const StreamSocket wakesTheAcceptor(address);
        m_acceptor.join();
        for (std::thread& connection : m_connections)
            connection.join();
    }

    template <class Change>
    void change(Change apply)
    {
        // `apply` runs with the mutex held, so it must not lock it again. All waiters are woken
        // because they wait for different conditions.
        const std::lock_guard lock(mutex);
        apply();
        changed.notify_all();
    }

    // Null for a server that speaks plain HTTP.
    const Context::Ptr tls;
    ServerSocket listener = listenOnLoopback();
    const SocketAddress address = listener.address();

    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::string> answers;
    std::optional<std::string> answerToAll;
    std::map<std::string, size_t> holds;
    std::map<std::string, std::pair<std::chrono::milliseconds, size_t>> trickles;
    int holding = 0;
    std::vector<std::string> requests;

private:
    void acceptAll()
    {
        for (;;) {
            auto socket = std::make_unique<StreamSocket>(listener.acceptConnection());
            const std::lock_guard lock(mutex);
            if (m_isStopping)
                return;
            // Copies of a Poco socket share one connection, which closes with the last of them. As
            // talk() gets sole ownership, the connection closes when it returns.
            m_connections.emplace_back([this, socket = std::move(socket)]() mutable { talk(std::move(socket)); });
        }
    }

    void talk(std::unique_ptr<StreamSocket> socket)
    {
        const platform::BrokenPipeIgnored brokenPipe;
        try {
            socket->setReceiveTimeout({kPatienceSeconds, 0});
            // This comes before any TLS handshake, so the bytes go out in the clear even from an
            // HTTPS server. One read waits for the client to begin.
            if (const std::optional<std::string> bytes = takenAnswerToAll()) {
                std::string begun(512, '\0');
                socket->receiveBytes(begun.data(), static_cast<int>(begun.size()));
                return sendAll(*socket, *bytes);
            }
            // The context is made for server use, so attach() takes the server's part in the
            // handshake. A Poco socket is a handle, so a plain StreamSocket can hold the secure
            // one.
            StreamSocket connection = tls ? SecureStreamSocket::attach(*socket, tls) : *socket;
            answerRequest(connection);
        } catch (const Poco::Exception&) {
            // A client that refuses the certificate, or cancels, is what many tests are about.
        }
    }

    std::optional<std::string> takenAnswerToAll()
    {
        const std::lock_guard lock(mutex);
        return answerToAll;
    }

    void answerRequest(StreamSocket& connection)
    {
        const std::string head = receiveHead(connection);
        // In "GET /a?b=1 HTTP/1.1" the first space is at 3 and the next at 10, so the target is
        // the 6 characters from 4 on: "/a?b=1".
        const size_t start = head.find(' ') + 1;
        const std::string target = head.substr(start, head.find(' ', start) - start);

        // What the answer needs is copied under the mutex and sent without it, so a slow client
        // does not block the tests. The head is recorded before anything is sent: a client that
        // has its answer finds its request in requests().
        std::unique_lock lock(mutex);
        requests.push_back(head);
        const std::string bytes = answers.contains(target) ? answers[target] : "HTTP/1.1 404 Not Found\r\n\r\n";
        const bool isHeld = holds.contains(target);
        // Counts from the status line on, not from the body, and may be at most the length of the
        // whole answer.
        const size_t firstPart = isHeld ? holds[target] : 0;
        const auto trickle = trickles.find(target);
        // A trickle takes precedence over a hold for the same target.
        if (trickle != trickles.end()) {
            const auto [pause, atOnce] = trickle->second;
            lock.unlock();
            return sendSlowly(connection, bytes, pause, atOnce);
        }
        lock.unlock();

        sendAll(connection, std::string_view(bytes).substr(0, firstPart));
        if (isHeld)
            waitForRelease(target);
        sendAll(connection, std::string_view(bytes).substr(firstPart));
    }

    void sendSlowly(StreamSocket& connection, std::string_view bytes, std::chrono::milliseconds pause, size_t atOnce)
    {
        sendAll(connection, bytes.substr(0, atOnce));
        // With 5 bytes, 2 of them at once and a pause of 100 ms, the last three follow after about
        // 100, 200 and 300 ms. Other changes wake the wait but do not shorten the pause; stopping
        // leaves the answer unfinished.
        for (size_t next = atOnce; next < bytes.size(); ++next) {
            std::unique_lock lock(mutex);
            if (changed.wait_for(lock, pause, [&] { return m_isStopping; }))
                return;
            lock.unlock();
            sendAll(connection, bytes.substr(next, 1));
        }
    }

    void waitForRelease(const std::string& target)
    {
        std::unique_lock lock(mutex);
        ++holding;
        changed.notify_all();
        // If release() came before the mutex was taken here, this does not wait at all, and
        // waitUntilHolding() never sees the count raised.
        changed.wait(lock, [&] { return !holds.contains(target); });
        --holding;
    }

    bool m_isStopping = false;
    std::vector<std::thread> m_connections;
    // Declared last, so that the thread starts when all the members it uses exist.
    std::thread m_acceptor;
};

LoopbackServer::LoopbackServer() : m_implementation(std::make_unique<Implementation>(nullptr)) {}

LoopbackServer::LoopbackServer(const Certificate& certificate)
    : m_implementation(std::make_unique<Implementation>(serverContext(certificate)))
{}

LoopbackServer::~LoopbackServer() = default;

std::string LoopbackServer::host() const
{
    return m_implementation->address.toString();
}

std::string LoopbackServer::address(const std::string& target) const
{
    return (m_implementation->tls ? "https://" : "http://") + host() + target;
}

void LoopbackServer::serve(const std::string& target, const std::string& body)
{
    answer(target, okResponse(body));
}

void LoopbackServer::redirect(const std::string& target, const std::string& location)
{
    answer(target, "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
}

void LoopbackServer::answer(const std::string& target, const std::string& bytes)
{
    m_implementation->change([&] { m_implementation->answers[target] = bytes; });
}

void LoopbackServer::answerEveryConnection(const std::string& bytes)
{
    m_implementation->change([&] { m_implementation->answerToAll = bytes; });
}

void LoopbackServer::trickle(const std::string& target, std::chrono::milliseconds pause, size_t bytesAtOnce)
{
    m_implementation->change([&] { m_implementation->trickles[target] = {pause, bytesAtOnce}; });
}

void LoopbackServer::hold(const std::string& target, size_t bytesSent)
{
    m_implementation->change([&] { m_implementation->holds[target] = bytesSent; });
}

void LoopbackServer::release()
{
    m_implementation->change([&] { m_implementation->holds.clear(); });
}

void LoopbackServer::waitUntilHolding()
{
    std::unique_lock lock(m_implementation->mutex);
    const auto isHolding = [&] { return m_implementation->holding > 0; };
    // A timeout marks the test as failed but lets it run on.
    EXPECT_TRUE(m_implementation->changed.wait_for(lock, std::chrono::seconds(kPatienceSeconds), isHolding));
}

std::vector<std::string> LoopbackServer::requests() const
{
    const std::lock_guard lock(m_implementation->mutex);
    return m_implementation->requests;
}

class FullListener::Implementation {
public:
    Implementation() : m_listener(SocketAddress("127.0.0.1", 0), 1)
    {
        // Connections that the system completes in a moment wait in the queue; the first that it does not finds the
        // queue full.
        for (int made = 0; made < 16; ++made) {
            // The system may queue more connections than the 1 asked for, so the limit is found by
            // trying. The sockets stay in m_waiting, since closing them could make room again.
            StreamSocket& waiting = m_waiting.emplace_back();
            try {
                waiting.connectNB(m_listener.address());
                if (!waiting.poll(Poco::Timespan(0, 200'000), Socket::SELECT_WRITE | Socket::SELECT_ERROR))
                    break;
            } catch (const Poco::Exception&) {
                break;
            }
        }
    }

    std::string host() const { return m_listener.address().toString(); }

private:
    const ServerSocket m_listener;
    std::vector<StreamSocket> m_waiting;
};

// The comma puts the network's initialization before the listening socket is made.
FullListener::FullListener() : m_implementation((initializeNetwork(), std::make_unique<Implementation>())) {}

FullListener::~FullListener() = default;

std::string FullListener::host() const
{
    return m_implementation->host();
}

std::string okResponse(const std::string& body)
{
    return okResponse(body, body.size());
}

// A size above the true one makes a cut-off download: okResponse("abc", 10) announces 10 bytes and
// holds 3.
std::string okResponse(const std::string& body, size_t announcedSize)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announcedSize) + "\r\n\r\n" + body;
}

} // namespace kelto_test
