#pragma once

#include "support/Certificates.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kelto_test {

/// A web server on a free port of 127.0.0.1. It answers one request on each connection, and 404 unless told otherwise.
/// A `target` is a path and query as the request spells it. Any thread may call.
class LoopbackServer {
public:
    /// Speaks HTTP.
    LoopbackServer();
    /// Speaks HTTPS.
    explicit LoopbackServer(const Certificate& certificate);
    ~LoopbackServer();

    /// "127.0.0.1:<port>"
    std::string host() const;
    std::string address(const std::string& target) const;

    void serve(const std::string& target, const std::string& body);
    void redirect(const std::string& target, const std::string& location);
    /// Sends these bytes, whatever they are, and closes the connection.
    void answer(const std::string& target, const std::string& bytes);
    /// From now on, answers the first bytes of every connection, whatever they are, with these and closes it: as a
    /// server of another protocol answers a client that speaks TLS to it.
    void answerEveryConnection(const std::string& bytes);

    /// The answer for the target sends that many bytes at once, and then one at each pause, for as long as it lasts.
    void trickle(const std::string& target, std::chrono::milliseconds pause, size_t bytesAtOnce = 0);
    /// Until release(), the answer for the target stops after that many bytes.
    void hold(const std::string& target, size_t bytesSent = 0);
    void release();
    /// Returns when a request is being held. Fails the test when none comes.
    void waitUntilHolding();

    /// The heads of the requests so far, each from its first line on.
    std::vector<std::string> requests() const;

private:
    class Implementation;
    std::unique_ptr<Implementation> m_implementation;
};

/// A listener on a free port of 127.0.0.1 that accepts no connection and whose queue of connections is full, so that a
/// further connection stays unmade for as long as the system lets it wait, or is refused where the system does that.
class FullListener {
public:
    FullListener();
    ~FullListener();

    /// "127.0.0.1:<port>"
    std::string host() const;

private:
    class Implementation;
    std::unique_ptr<Implementation> m_implementation;
};

/// A response with status 200. Without `announcedSize` the true size is announced.
std::string okResponse(const std::string& body);
std::string okResponse(const std::string& body, size_t announcedSize);

} // namespace kelto_test
