#include "FoundationTest.h"

#include "foundation/ncomm/NCException.h"
#include "foundation/ncomm/NCService.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Program.h"
#include "support/RawPeer.h"

#include <future>

using namespace kelto_test;
using namespace qzfoundation::ncomm;
using wire::integer;
using wire::list;
using wire::map;
using wire::text;

namespace {

constexpr char kPipe[] = "\\\\.\\pipe\\kelto.test";

struct Recorder final : INCListener {
    void OnProgress(INCRequest* request, IQZString* task, double progress) override
    {
        reports.push_back(describe(impl::CreateFormatted("%@ %@ %g", request->GetCall(), task, progress)));
    }

    std::vector<std::string> reports;
};

std::string progress(const std::vector<std::string>& fields)
{
    return list({integer(2), map(fields)});
}

/// Answers "Call" with `bytes`, and anything else with a plain result.
auto answering(const std::string& bytes)
{
    return [bytes](const std::string& request, RawEnd&) {
        return request.starts_with("[\"Call\"") ? bytes : wire::result(true);
    };
}

} // namespace

struct Service : FoundationTest {
    static INCService* create(int32_t maxConnections = 4, int32_t maxRequests = 0)
    {
        return NCService::Create(PipeFactory::Create(GetLiteral(kPipe)), maxConnections, maxRequests);
    }

    static INCRequest* request(const char* call = "Call") { return NCRequest::Create(GetLiteral(call)); }

    static std::future<std::string> executeElsewhere(INCService* service)
    {
        return std::async(std::launch::async, [service] {
            const base::PoolScope pool;
            return failureOf([&] { service->Execute(request()); });
        });
    }

    TestMachine machine;
};

TEST_F(Service, ShakesHandsThenSendsItsRequestAndReportsProgress)
{
    std::promise<std::vector<std::string>> seen;
    const RawServer server(kPipe, [&](RawEnd& end) {
        // This server speaks only when it has been spoken to.
        std::vector<std::string> values{end.read(8)};
        end.write(wire::greeting());
        values.push_back(end.readValue());
        end.write(map());
        values.push_back(end.readValue());
        end.write(progress({text("taskname"), text("copy"), text("progress"), integer(1)}) +
                  progress({text("progress"), wire::word(3) + wire::word(0x40040000) + wire::word(0)}) +
                  list({integer(0), map({text("n"), integer(7)})}));
        values.push_back(end.readValue());
        seen.set_value(values);
    });

    INCService* service = create();
    INCRequest* call = request();
    call->GetParams()->Put(GetLiteral("path"), GetLiteral("x"));
    Recorder recorder;
    const INCResult* result = service->Execute(call, &recorder);
    EXPECT_THAT(recorder.reports, ElementsAre("Call copy 1", "Call (null) 2.5"));
    EXPECT_THAT(describe(call), HasSubstr("> { call = Call, params = <qzfoundation::data::MutableMap "));
    EXPECT_THAT(describe(result),
                AllOf(HasSubstr("> { call = Call, results = <qzfoundation::data::Map "), HasSubstr("\tn = 7\r\n")));
    service->Dispose(false);

    const std::string pid = std::to_string(platform::processId());
    const std::string identity = "{\"client-id\": \"" + platform::fileName(platform::ownModulePath()) + '-' + pid +
                                 "\", \"pid\": " + pid + ", \"protocol\": 300, \"version\": 300}";
    EXPECT_THAT(seen.get_future().get(),
                ElementsAre(std::string("QZNC\0\0\x01\x2C", 8), identity, R"(["Call", {"path": "x"}])", "null"));
    EXPECT_FALSE(service->IsActive());
    EXPECT_FAILURE(service->Execute(call), "QZIllegalState: NCService already disposed.");
}

TEST_F(Service, RefusesABadHandshake)
{
    const std::pair<std::string, const char*> cases[] = {
        {"QZNX" + wire::word(300), "QZException: Bad ncomm stream (missing 'QZNC' tag)"},
        {wire::greeting(301), "QZException: Connection handshake failed (protocol: 301)"},
        {wire::greeting() + list({}), "QZException: Bad handshake: <qzfoundation::data::MutableList "},
        {"QZ", "QZEndOfFile: <End Of File>"},
    };
    // One connection is all it may have, so a failed one must not count.
    INCService* service = create(1);
    for (const auto& bad : cases) {
        const RawServer server(kPipe, [&](RawEnd& end) {
            end.read(8);
            end.write(bad.first);
            if (bad.first.size() > 8)
                end.readValue();
        });
        EXPECT_FAILURE(service->Execute(request()), StartsWith(bad.second));
    }
    EXPECT_FAILURE(service->Execute(request()), StartsWith("QZFileNotFound"));
}

TEST_F(Service, KeepsAConnectionOnlyWhenTheCallWasReadToItsEnd)
{
    const struct {
        std::string answer;
        const char* failure;
        int connections;
    } cases[] = {
        {list({integer(1), map()}), "NCException: ", 1},
        {list({integer(1), map({text("errWhy"), integer(1)})}), "QZBadCast: Cannot cast <qzfoundation::data::Int>", 1},
        {list({integer(3), map()}), "QZException: Unknown response format: <", 1},
        {map(), "QZBadCast: Cannot cast <qzfoundation::data::MutableMap> to <qzfoundation::data::IQZList>", 1},
        {list({}), "QZBadCast", 1},
        {list({text("0"), map()}), "QZBadCast", 1},
        {wire::word(10), "QZException: qzfoundation::io::Serializer", 2},
        {progress({}) + wire::result(false), "QZBadCast: Cannot cast <(null)>", 2},
        {progress({text("progress"), text("1")}) + wire::result(false), "QZBadCast", 2},
        {"", "QZTimeOut: Pipe operation timed out", 2},
    };
    for (const auto& bad : cases) {
        const RawServer server(kPipe, answering(bad.answer));
        INCService* service = create();
        EXPECT_FAILURE(service->Execute(request()->SetTimeout(bad.answer.empty() ? 0.05 : 0)), StartsWith(bad.failure));
        EXPECT_EQ(service->Execute(request("Next"))->GetResults()->ObjectForKey(GetLiteral("results")), GetBool(true));
        EXPECT_EQ(server.connections(), bad.connections) << bad.failure;
        service->Dispose(false);
    }
}

TEST_F(Service, ThrowsTheServersError)
{
    const std::pair<std::string, const char*> cases[] = {
        {map({text("errReason"), text("kBusy"), text("errWhy"), text("100%s full")}), "kBusy/100%s full"},
        {map(), "kUnknown/"},
    };
    for (const auto& [fields, expected] : cases) {
        const RawServer server(kPipe, answering(list({integer(1), fields})));
        try {
            const base::PoolScope pool;
            create()->Execute(request());
            ADD_FAILURE();
        } catch (const NCException& error) {
            EXPECT_EQ(describe(error.GetReason()) + '/' + describe(error.GetMessage()), expected);
        }
    }
}

TEST_F(Service, TakesLeaveOfAConnectionAfterItsLastRequest)
{
    EXPECT_FAILURE(create(0), "QZIllegalArgument: maxConnections <= 0");
    EXPECT_FAILURE(create(1, -1), "QZIllegalArgument: maxRequests < 0");

    RawServer server(kPipe, answering(wire::result(true)));
    INCService* service = create(4, 2);
    for (int count = 0; count < 4; ++count)
        service->Execute(request());
    const auto received = server.received(6);
    EXPECT_EQ(std::count(received.begin(), received.end(), "null"), 2);
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(Service, AFifthCallerWaitsForOneOfFourConnections)
{
    std::promise<void> gate;
    RawServer server(kPipe, [open = gate.get_future().share()](const std::string&, RawEnd&) {
        open.wait();
        return wire::result(true);
    });
    INCService* service = create();
    std::vector<std::future<std::string>> calls(5);
    std::generate(calls.begin(), calls.end(), [&] { return executeElsewhere(service); });

    server.received(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.received().size(), 4u);
    gate.set_value();
    for (auto& call : calls)
        EXPECT_EQ(call.get(), "<no failure>");
    EXPECT_EQ(server.connections(), 4);
}

TEST_F(Service, AnAbortEndsTheCallsInProgressAndThoseThatWait)
{
    RawServer server(kPipe, answering(""));
    INCService* service = create(1);
    auto running = executeElsewhere(service);
    server.received(1);
    auto waiting = executeElsewhere(service);

    service->Dispose(true);
    EXPECT_THAT(running.get(), AnyOf(StartsWith("QZEndOfFile"), StartsWith("QZSysError")));
    EXPECT_EQ(waiting.get(), "QZIllegalState: NCService already disposed.");
}
