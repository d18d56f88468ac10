#include "Network/NetworkTest.h"
#include "platform/Machine.h"
#include "support/FaultyFileSystem.h"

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
