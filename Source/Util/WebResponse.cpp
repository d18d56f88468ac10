#include "Util/WebResponse.h"

#include "Util/Https.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPCredentials.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <Poco/URIStreamFactory.h>
#include <Poco/URIStreamOpener.h>

#include <istream>
#include <mutex>

namespace CORVANE_KELTO {

using Poco::Net::HTTPClientSession;
using Poco::Net::HTTPException;
using Poco::Net::HTTPRequest;
using Poco::Net::HTTPResponse;

/// One request and its answer. The opener holds a lock while it makes a stream, so nothing is sent until send():
/// otherwise a slow server would hold up every other thread's request.
class CResponseStream final : public std::istream {
public:
    explicit CResponseStream(std::unique_ptr<HTTPClientSession> session)
        : std::istream(nullptr), m_session(std::move(session))
    {}

    /// The socket takes its time from the clock; this is only the time for connecting.
    void send(HTTPRequest& request, std::chrono::microseconds connectionLimit)
    {
        m_session->setTimeout(Poco::Timespan(connectionLimit.count()));
        m_session->sendRequest(request);
        rdbuf(m_session->receiveResponse(m_response).rdbuf());
        exceptions(badbit); // or a failed read would look like the end of the body
    }

    const HTTPResponse& response() const { return m_response; }

private:
    std::unique_ptr<HTTPClientSession> m_session;
    HTTPResponse m_response;
};

namespace {

constexpr int kMaxRedirects = 10;

/// The opener makes the session, so this is how the request's clock reaches it. Set only around the opener's call, to
/// the caller's own. A plain pointer: the 64-bit Windows runtime may run a thread's destructors of thread_local objects
/// after their storage is gone, and such a destructor read freed memory as a request's thread ended.
thread_local const std::shared_ptr<CTransferClock>* t_clockOfNextSession = nullptr;

class CStreamFactory final : public Poco::URIStreamFactory {
public:
    std::istream* open(const Poco::URI& uri) override
    {
        if (!t_clockOfNextSession || !*t_clockOfNextSession)
            throw Poco::IllegalStateException("a request without a clock");
        std::shared_ptr<CTransferClock> clock = *t_clockOfNextSession;
        auto session = uri.getScheme() == "https"
                           ? createHttpsSession(std::move(clock))
                           : std::make_unique<HTTPClientSession>(guardedSocket(std::move(clock)));
        session->setHost(uri.getHost());
        session->setPort(uri.getPort());
        return new CResponseStream(std::move(session));
    }
};

/// Not Poco's default opener, with which the library's caller may have registered factories of its own.
Poco::URIStreamOpener g_opener;
std::mutex g_factoryMutex;
int g_factoryUses = 0;

std::unique_ptr<CResponseStream> send(const Poco::URI& uri, HTTPRequest& request,
                                      const std::shared_ptr<CTransferClock>& clock)
{
    // The opener reads local files too.
    if (uri.getScheme() != "http" && uri.getScheme() != "https")
        throw Poco::UnknownURISchemeException(uri.getScheme());
    clock->check();
    t_clockOfNextSession = &clock;
    std::unique_ptr<CResponseStream> stream;
    try {
        stream.reset(static_cast<CResponseStream*>(g_opener.open(uri)));
    } catch (...) {
        t_clockOfNextSession = nullptr;
        throw;
    }
    t_clockOfNextSession = nullptr;
    stream->send(request, clock->nextConnectionWait());
    return stream;
}

/// Asks again with the name and password that the address holds, when the server wants them.
std::unique_ptr<CResponseStream> get(const Poco::URI& uri, const std::shared_ptr<CTransferClock>& clock)
{
    const std::string target = (uri.getPath().empty() ? "/" : "") + uri.getPathAndQuery();
    if ((uri.getHost() + target).find_first_of("\r\n") != std::string::npos)
        throw Poco::URISyntaxException("line break in an address");
    HTTPRequest request(HTTPRequest::HTTP_GET, target, HTTPRequest::HTTP_1_1);
    request.set("User-Agent", "Kelto");
    request.set("Accept", "*/*");

    auto stream = send(uri, request, clock);
    if (stream->response().getStatus() != HTTPResponse::HTTP_UNAUTHORIZED || uri.getUserInfo().empty())
        return stream;
    Poco::Net::HTTPCredentials credentials;
    credentials.fromURI(uri);
    credentials.authenticate(request, stream->response());
    return send(uri, request, clock);
}

Poco::Net::MessageException tooLarge(size_t limit)
{
    return Poco::Net::MessageException("the answer is larger than " + std::to_string(limit) + " bytes");
}

bool isRedirect(HTTPResponse::HTTPStatus status)
{
    return status == HTTPResponse::HTTP_MOVED_PERMANENTLY || status == HTTPResponse::HTTP_FOUND ||
           status == HTTPResponse::HTTP_SEE_OTHER || status == HTTPResponse::HTTP_TEMPORARY_REDIRECT ||
           status == HTTPResponse::HTTP_PERMANENT_REDIRECT;
}

Poco::URI redirectTarget(const Poco::URI& from, const HTTPResponse& response)
{
    Poco::URI to(from, response.get("Location"));
    if (from.getScheme() == "https" && to.getScheme() != "https")
        throw HTTPException("redirect away from https");
    return to;
}

} // namespace

void acquireUriStreamFactories()
{
    const std::lock_guard lock(g_factoryMutex);
    if (g_factoryUses == 0) {
        g_opener.registerStreamFactory("http", new CStreamFactory);
        g_opener.registerStreamFactory("https", new CStreamFactory);
    }
    ++g_factoryUses;
}

void releaseUriStreamFactories()
{
    const std::lock_guard lock(g_factoryMutex);
    if (--g_factoryUses == 0) {
        g_opener.unregisterStreamFactory("https");
        g_opener.unregisterStreamFactory("http");
    }
}

bool isWebAddress(const std::string& address)
{
    const std::string lowered = Poco::toLower(address);
    return lowered.starts_with("http://") || lowered.starts_with("https://");
}

CWebResponse::CWebResponse(const std::string& address, const SWebLimits& limits) : m_limits(limits)
{
    // One clock for all the redirects.
    const auto clock = std::make_shared<CTransferClock>(limits);
    Poco::URI uri(address);
    m_stream = get(uri, clock);
    for (int redirects = 0; isRedirect(m_stream->response().getStatus()); ++redirects) {
        if (redirects == kMaxRedirects)
            throw Poco::TooManyURIRedirectsException();
        uri = redirectTarget(uri, m_stream->response());
        m_stream = get(uri, clock);
    }
    if (const HTTPResponse& response = m_stream->response(); response.getStatus() != HTTPResponse::HTTP_OK)
        throw HTTPException(std::to_string(response.getStatus()), response.getReason());
    if (limits.maxBodySize > 0 && announcedSize() > static_cast<int64_t>(limits.maxBodySize))
        throw tooLarge(limits.maxBodySize);
}

CWebResponse::~CWebResponse() = default;

int64_t CWebResponse::announcedSize() const
{
    return m_stream->response().getContentLength64();
}

std::string_view CWebResponse::readBlock()
{
    m_stream->read(m_block, sizeof m_block);
    const auto count = static_cast<size_t>(m_stream->gcount());
    m_bodyRead += count;
    if (m_limits.maxBodySize > 0 && m_bodyRead > m_limits.maxBodySize)
        throw tooLarge(m_limits.maxBodySize);
    return {m_block, count};
}

std::string CWebResponse::readAll()
{
    std::string body;
    for (auto block = readBlock(); !block.empty(); block = readBlock())
        body += block;
    return body;
}

} // namespace CORVANE_KELTO
