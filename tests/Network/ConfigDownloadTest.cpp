#include "Network/NetworkTest.h"
#include "platform/Machine.h"
#include "support/FaultyFileSystem.h"

#include <functional>
#include <thread>

namespace kelto_test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

constexpr char kTarget[] = "/go/OndriConfigV2";
const std::string kTrailer = "<!-- Addonry -->";

class ConfigDownloadTest : public NetworkTest {
protected:
    void SetUp() override
    {
        startAndTerminate();
        builtIn = localFile();
        newer = builtIn.substr(0, builtIn.rfind(kTrailer)) + kTrailer;
        newer.replace(newer.find("3.1.25"), 6, "3.2.0");
        newer.replace(newer.find(">Strobix 2020<"), 14, ">Strobix Next<");
        setEnvironment("KELTO_CONFIG_HOST", secure.host());
    }

    void startAndTerminate()
    {
        EXPECT_EQ(start(), KELTO_OK) << logText();
        KeltoTerminate();
        EXPECT_THAT(readTree(platform::temporaryFolder()), IsEmpty());
    }

    std::string localPath() const { return machine.libraryData("Configuration/OndriConfigV2.xml"); }
    std::string localFile() const { return readFile(localPath()); }

    std::string builtIn;
    std::string newer;
};

TEST_F(ConfigDownloadTest, TerminateWaitsForItAndTheNextStartReadsIt)
{
    secure.serve(kTarget, newer);
    secure.hold(kTarget, newer.size() / 2);
    ASSERT_EQ(start(), KELTO_OK);
    EXPECT_THAT(productNames(), testing::Contains("Strobix 2020"));
    EXPECT_EQ(localFile(), builtIn);

    terminateWhileHeld(secure);
    EXPECT_EQ(localFile(), newer);
    EXPECT_EQ(KeltoGetReturnData("msgwarning0"), nullptr);
    EXPECT_THAT(readTree(platform::temporaryFolder()), IsEmpty());

    ASSERT_EQ(start(), KELTO_OK);
    EXPECT_THAT(productNames(), testing::Contains("Strobix Next"));
}

TEST_F(ConfigDownloadTest, TerminateAlsoWaitsForADownloadThatStartedWhileItWaitedForInit)
{
    secure.serve(kTarget, newer);
    secure.hold(kTarget);
    std::future<int32_t> terminated;
    caller.onProgress = [&](int, int percent) {
        if (percent == 5) {
            terminated = std::async(std::launch::async, KeltoTerminate);
            terminated.wait_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_EQ(start(), KELTO_OK);

    secure.waitUntilHolding();
    EXPECT_EQ(terminated.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    secure.release();
    EXPECT_EQ(terminated.get(), KELTO_OK);
    EXPECT_EQ(localFile(), newer);
}

/// The time that KeltoTerminate takes.
std::chrono::steady_clock::duration timeToTerminate()
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KeltoTerminate(), KELTO_OK);
    return std::chrono::steady_clock::now() - start;
}

TEST_F(ConfigDownloadTest, TerminateStopsADownloadWhateverTheServerDoes)
{
    using namespace std::chrono_literals;
    const FullListener full;
    const struct {
        const char* behaviour;
        std::function<void()> prepare;
    } servers[] = {
        {"sends half and then nothing", [&] { secure.hold(kTarget, newer.size() / 2); }},
        {"sends one byte a second", [&] { secure.trickle(kTarget, 1s); }},
        {"never answers the handshake", [&] { setEnvironment("KELTO_CONFIG_HOST", plain.host()); }},
        {"takes no connection", [&] { setEnvironment("KELTO_CONFIG_HOST", full.host()); }},
    };
    secure.serve(kTarget, newer);
    for (const auto& server : servers) {
        server.prepare();
        ASSERT_EQ(start(), KELTO_OK);
        std::this_thread::sleep_for(300ms);
        // It is meant to take about a second; the margin is for slow machines.
        EXPECT_LT(timeToTerminate(), 5s) << server.behaviour;
        EXPECT_EQ(localFile(), builtIn) << server.behaviour;
        EXPECT_THAT(readTree(platform::temporaryFolder()), IsEmpty()) << server.behaviour;
        EXPECT_THAT(logText(), HasSubstr("downloadOndriConfig() failed")) << server.behaviour;
        // The library stopped it, and no server is at fault.
        EXPECT_EQ(KeltoGetReturnData("msgwarning0"), nullptr) << server.behaviour;
    }
}

TEST_F(ConfigDownloadTest, AnOversizedDocumentIsNeitherStoredNorRead)
{
    const std::string padding = "<!--" + std::string(4 << 20, 'x') + "-->";
    const std::string oversized = newer.substr(0, newer.rfind(kTrailer)) + padding + kTrailer;
    secure.serve(kTarget, oversized);
    startAndTerminate();
    EXPECT_EQ(localFile(), builtIn);
    EXPECT_THAT(logText(), HasSubstr("the answer is larger than 4194304 bytes"));

    // One that came some other way gives way to the built-in one.
    setEnvironment("KELTO_CONFIG_HOST", "");
    writeFile(localPath(), oversized);
    ASSERT_EQ(start(), KELTO_OK);
    EXPECT_THAT(productNames(), testing::Contains("Strobix 2020"));
    EXPECT_EQ(localFile(), builtIn);
    EXPECT_THAT(logText(), HasSubstr("more than 4194304; it is removed"));
}

TEST_F(ConfigDownloadTest, OnlyADocumentThatEndsWithTheTrailerIsAccepted)
{
    for (const std::string& answer : {okResponse(newer + "\r\n"), okResponse(kTrailer), okResponse('a' + kTrailer),
                                      okResponse(""), okResponse(newer.substr(0, 500), newer.size())}) {
        secure.answer(kTarget, answer);
        startAndTerminate();
        EXPECT_EQ(localFile(), builtIn) << answer.substr(0, 80);
    }

    secure.serve(kTarget, "ab" + kTrailer);
    startAndTerminate();
    EXPECT_EQ(localFile(), "ab" + kTrailer);

    setEnvironment("KELTO_CONFIG_HOST", "");
    startAndTerminate();
    EXPECT_EQ(localFile(), builtIn);
}

TEST_F(ConfigDownloadTest, AFailedDownloadIsOnlyLogged)
{
    LoopbackServer impostor(CertificateAuthority("Stranger").issueForServer());
    impostor.serve(kTarget, newer);
    secure.answer(kTarget, "HTTP/1.1 500 Sorry\r\n\r\n" + newer);

    for (const std::string& host : {secure.host(), impostor.host(), LoopbackServer().host(), std::string("a:b")}) {
        setEnvironment("KELTO_CONFIG_HOST", host);
        startAndTerminate();
        EXPECT_EQ(localFile(), builtIn) << host;
        EXPECT_THAT(logText(), HasSubstr("downloadOndriConfig() failed, status = -262!")) << host;
    }
}

TEST_F(ConfigDownloadTest, AFailingDiskLeavesTheLocalFileWhole)
{
    const struct {
        const char* call;
        std::string pathPart;
        const char* line;
    } cases[] = {
        {"createFile", platform::temporaryFolder(), "downloadOndriConfig() failed, status = -263!"},
        {"write", platform::temporaryFolder(), "downloadOndriConfig() failed, status = -262!"},
        {"copyFile", "Configuration", "copyOndriConfig() failed, status = -156!"},
        {"rename", localPath(), "copyOndriConfig() failed, status = -156!"},
    };
    secure.serve(kTarget, newer);
    for (const auto& fault : cases) {
        const FaultyFileSystem disk(fault.call, fault.pathPart);
        startAndTerminate();
        EXPECT_EQ(localFile(), builtIn) << fault.call;
        EXPECT_THAT(logText(), HasSubstr(fault.line)) << fault.call;
    }
}

TEST_F(ConfigDownloadTest, TheMarkerFileSwitchesItOff)
{
    placeMarker("NoAccessInternet");
    startAndTerminate();
    EXPECT_THAT(secure.requests(), IsEmpty());
}

} // namespace
} // namespace kelto_test
