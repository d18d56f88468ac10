#include "Util/WebResponse.h"
#include "Util/Https.h"
#include "platform/FileSystem.h"
#include "support/LoopbackServer.h"

#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/ServerSocket.h>

#include <future>
#include <thread>

namespace kelto_test {
namespace {

using namespace CORVANE_KELTO;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::IsEmpty;

std::string fetch(const std::string& address, const SWebLimits& limits = kDownloadLimits)
{
    return CWebResponse(address, limits).readAll();
}

SWebLimits silentFor(std::chrono::milliseconds silence)
{
    return {.silence = silence};
}

class WebResponseTest : public testing::Test {
protected:
    TestMachine machine;
    std::optional<CHttpsClientSetup> setup{std::in_place};
    CertificateAuthority authority;
    TrustedRoots roots{machine, authority};
    LoopbackServer plain;
    LoopbackServer secure{authority.issueForServer()};
};

TEST_F(WebResponseTest, AcceptsATrustedCertificateForAnAddressOrAName)
{
    const std::string body(3 * CWebResponse::kBlockSize + 1, 'x');
    secure.serve("/a?b=c", body);
    EXPECT_EQ(fetch(secure.address("/a?b=c")), body);

    LoopbackServer named(authority.issueForServer("localhost"));
    named.serve("/", "named");
    EXPECT_EQ(fetch("HTTPS://localhost" + named.host().substr(named.host().find(':'))), "named");
}

TEST_F(WebResponseTest, SendsNothingToAServerWithABadCertificate)
{
    const std::pair<const char*, Certificate> cases[] = {
        {"untrusted", CertificateAuthority("Stranger").issueForServer()},
        {"expired", authority.issueForServer("127.0.0.1", Validity::Expired)},
        {"another name", authority.issueForServer("updates.example")},
        {"another address", authority.issueForServer("127.0.0.2")},
        {"not for a server", authority.issueForSigner("127.0.0.1")},
    };
    for (const auto& [fault, certificate] : cases) {
        LoopbackServer server(certificate);
        server.serve("/", "secret");
        EXPECT_THROW(fetch(server.address("/")), Poco::Net::SSLException) << fault;
        EXPECT_THAT(server.requests(), IsEmpty()) << fault;
    }
}

TEST_F(WebResponseTest, EachClientContextReadsTheRootsAtItsFirstRequest)
{
    const CertificateAuthority later("Later Root");
    LoopbackServer server(later.issueForServer());
    server.serve("/", "body");
    EXPECT_THROW(fetch(server.address("/")), Poco::Net::SSLException);

    setup.reset();
    uninitializeHttpsClient();
    EXPECT_THROW(fetch(server.address("/")), Poco::Net::SSLException);

    setup.emplace();
    roots.add(later.certificate().pem());
    EXPECT_EQ(fetch(server.address("/")), "body");
}

TEST_F(WebResponseTest, FollowsRedirectsAndTakesTheSizeFromTheLastAnswer)
{
    plain.redirect("/start", secure.address("/folder/next"));
    secure.redirect("/folder/next", "last");
    secure.serve("/folder/last", "arrived");

    CWebResponse response(plain.address("/start"));
    EXPECT_EQ(response.announcedSize(), 7);
    EXPECT_EQ(response.readBlock(), "arrived");
}

TEST_F(WebResponseTest, OpensNothingButWebAddressesAndNeverLeavesHttps)
{
    const std::string file = machine.path("local.txt");
    writeFile(file, "local");
    const std::string fileAddress = "file://" + platform::nativePath(file);
    plain.serve("/open", "open");
    plain.redirect("/file", fileAddress);
    plain.redirect("/loop", "/loop");
    secure.redirect("/down", plain.address("/open"));

    for (const std::string& address :
         {fileAddress, platform::nativePath(file), plain.address("/file"), plain.address("/loop"),
          secure.address("/down"), plain.address("/missing"), plain.address("/open? HTTP/1.1\r\nX: y"),
          "ftp://" + plain.host() + "/open", std::string()})
        EXPECT_THROW(fetch(address), Poco::Exception) << address;
    EXPECT_THAT(plain.requests(), testing::Not(testing::Contains(HasSubstr("/open"))));
}

TEST_F(WebResponseTest, GivesThePasswordOfTheAddressWhenAskedForIt)
{
    plain.answer("/", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"updates\"\r\n\r\n");
    EXPECT_THROW(fetch("http://ann:secret@" + plain.host()), Poco::Exception);
    EXPECT_THAT(plain.requests(), testing::ElementsAre(testing::Not(HasSubstr("Authorization")),
                                                       HasSubstr("Authorization: Basic YW5uOnNlY3JldA==")));
}

TEST_F(WebResponseTest, GivesUpOnASilentServer)
{
    const std::string answer = okResponse("a body");
    for (LoopbackServer* server : {&plain, &secure}) {
        server->answer("/", answer);
        for (const size_t bytesSent : {size_t{0}, answer.size() - 1}) {
            server->hold("/", bytesSent);
            EXPECT_THROW(fetch(server->address("/"), silentFor(100ms)), Poco::TimeoutException) << server->address("/");
        }
    }

    const Poco::Net::ServerSocket neverShakesHands(Poco::Net::SocketAddress("127.0.0.1", 0));
    EXPECT_THROW(fetch("https://" + neverShakesHands.address().toString(), silentFor(100ms)), Poco::TimeoutException);
}

TEST_F(WebResponseTest, ADownloadGoesOnWhileBytesComeAndADocumentEndsAtItsDeadline)
{
    const std::string answer = okResponse(std::string(12, 'x'));
    for (LoopbackServer* server : {&plain, &secure}) {
        // Far longer in all than the silence that is allowed, and never that silent.
        server->trickle("/", 60ms, answer.size() - 12);
        server->answer("/", answer);
        EXPECT_EQ(fetch(server->address("/"), silentFor(400ms)), std::string(12, 'x')) << server->address("/");

        const SWebLimits document{.silence = 400ms, .total = 300ms};
        EXPECT_THROW(fetch(server->address("/"), document), Poco::TimeoutException) << server->address("/");
        // The head too.
        server->trickle("/", 60ms);
        EXPECT_THROW(fetch(server->address("/"), document), Poco::TimeoutException) << server->address("/");
    }
}

TEST_F(WebResponseTest, ABodyLargerThanTheBoundIsRefusedWhetherAnnouncedOrNot)
{
    const std::string body(3 * CWebResponse::kBlockSize, 'x');
    plain.serve("/announced", body);
    plain.answer("/unannounced", "HTTP/1.1 200 OK\r\n\r\n" + body);
    plain.answer("/understated", okResponse(body, 10) + body);
    const SWebLimits bound{.maxBodySize = body.size() - 1};
    for (const char* target : {"/announced", "/unannounced"}) {
        EXPECT_EQ(fetch(plain.address(target), {.maxBodySize = body.size()}), body) << target;
        EXPECT_THROW(fetch(plain.address(target), bound), Poco::Net::MessageException) << target;
    }
    EXPECT_EQ(fetch(plain.address("/understated"), bound), body.substr(0, 10));
}

TEST_F(WebResponseTest, AStopEndsEveryWaitAndLetsNoNewRequestThrough)
{
    const std::string answer = okResponse("a body");
    plain.answer("/", answer);
    plain.hold("/");
    secure.answer("/", answer);
    secure.trickle("/", 200ms);
    const Poco::Net::ServerSocket neverShakesHands(Poco::Net::SocketAddress("127.0.0.1", 0));
    const FullListener neverConnects;
    std::vector<std::future<std::string>> requests;
    for (const std::string& address :
         {plain.address("/"), secure.address("/"), "https://" + neverShakesHands.address().toString(),
          "http://" + neverConnects.host() + "/", "https://" + neverConnects.host() + "/"})
        requests.push_back(std::async(std::launch::async, [=] { return fetch(address); }));
    plain.waitUntilHolding();
    std::this_thread::sleep_for(200ms);

    {
        const CStoppedWebTransfers stopped;
        for (auto& request : requests) {
            ASSERT_EQ(request.wait_for(5s), std::future_status::ready);
            EXPECT_THROW(request.get(), Poco::Net::NetException);
        }
        plain.release();
        EXPECT_THROW(fetch(plain.address("/")), Poco::Net::NetException);
    }
    EXPECT_EQ(fetch(plain.address("/")), "a body");
}

TEST_F(WebResponseTest, ASlowServerHoldsUpNoOtherRequest)
{
    secure.serve("/slow", "slow");
    secure.serve("/quick", "quick");
    secure.redirect("/held", "/slow");
    secure.hold("/held");
    auto slow = std::async(std::launch::async, [&] { return fetch(secure.address("/held")); });
    secure.waitUntilHolding();

    // The redirect needs the stream factories again, after this request has given its use of them back.
    EXPECT_EQ(fetch(secure.address("/quick")), "quick");
    secure.release();
    EXPECT_EQ(slow.get(), "slow");
}

} // namespace
} // namespace kelto_test
