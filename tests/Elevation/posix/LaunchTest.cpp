// How the client starts a server, seen by a scripted one. $KELTO_ELEVATE stands for the user's answer: "echo" reports a
// start and runs nothing, "false" refuses.
#include "../ElevationTest.h"

#include "Util/FileOperation.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "support/FaultyFileSystem.h"

#include <Poco/Exception.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>

using namespace kelto_test;

namespace {

// The requests as RawServer records them, written out as text. The client sends these two whenever
// it starts a server: first a quit for one that may be listening already, then the connection
// test.
const std::string kQuit = R"(["QuitServer", {}])";
const std::string kTest = R"(["TestConnection", {"TestConnection": "TestConnection"}])";

/// Passes the connection test, and answers the file calls with `bytes`.
auto answering(const std::string& bytes)
{
    // The bytes go out as they are, so a test can also send something that is no valid answer.
    return [bytes](const std::string& request, RawEnd&) {
        return request == kQuit || request == kTest ? wire::result(true) : bytes;
    };
}

} // namespace

// With "echo" the client takes the start for done and connects to the RawServer that the test has
// set up under the same pipe name.
struct ElevatedLaunch : ContextTest {
    ElevatedLaunch() { setEnvironment("KELTO_ELEVATE", "echo"); }

    const std::string path = machine.path("a");
    const std::string source = R"("srcPath": ")" + path + '"';
};

TEST_F(ElevatedLaunch, SendsEachCallWithItsParametersAndTurnsANoIntoItsStatus)
{
    // Each file call is answered with a proper "no". The plain numbers pin the status values
    // themselves, so a renumbered constant would show.
    RawServer server(elevated::kPipeName, answering(wire::result(false)));
    EXPECT_EQ(client().copyFile(path, "D:/b"), -178);
    EXPECT_EQ(client().deleteFile(path), -176);
    EXPECT_EQ(client().createDirectory(path), -179);
    EXPECT_EQ(client().exist(path), -160);
    EXPECT_EQ(client().isFile(path), -160);
    EXPECT_EQ(client().isDirectory(path), -160);
    EXPECT_EQ(client().isLink(path), -160);
    // The server may have another working directory, so the request carries the absolute path,
    // while the message data keeps the path as the caller gave it.
    EXPECT_EQ(client().directoryIsEmpty("relative"), -1);
    EXPECT_EQ(returnData("msgfilepathsource"), "relative");
    CElevatedFileOperationClient::destroyInstance();

    // Twelve entries: quit and test from the start, the eight calls above in their order, then the
    // quit from destroyInstance() and "null".
    EXPECT_THAT(server.received(12),
                ElementsAre(kQuit, kTest,
                            R"(["CopyFile", {"destPath": "D:/b", )" + source + R"(, "stagingPrefix": ")" +
                                platform::stagedNamePrefix() + "\"}]",
                            R"(["DeleteFile", {"forceDelete": false, )" + source + "}]",
                            R"(["CreateDirectory", {"recurse": true, )" + source + "}]",
                            R"(["Exist", {)" + source + "}]", R"(["IsFile", {)" + source + "}]",
                            R"(["IsDirectory", {)" + source + "}]", R"(["IsLink", {)" + source + "}]",
                            R"(["directoryIsEmpty", {"srcPath": ")" + platform::absolutePath("relative") + "\"}]",
                            kQuit, "null"));
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(logText(), "<missing>");
}

TEST_F(ElevatedLaunch, AnythingButAYesCountsAsANoAndRestartsNothing)
{
    using namespace wire;
    // In turn: an error without a reason, a success without a result, bytes that are no value, and
    // a result that is the number 1 and not the boolean true.
    for (const std::string& answer : {list({integer(1), map()}), list({integer(0), map()}), word(99),
                                      list({integer(0), map({text("results"), integer(1)})})}) {
        RawServer server(elevated::kPipeName, answering(answer));
        EXPECT_EQ(client().deleteFile(path), kElevatedDeleteFailed);
        const auto received = server.received();
        // One connection test means one start. Repeating a delete after an unclear answer could
        // run it twice.
        EXPECT_EQ(std::count(received.begin(), received.end(), kTest), 1);
        // The client is a singleton and would otherwise carry its old connection into the next
        // round, where another server listens.
        CElevatedFileOperationClient::destroyInstance();
    }
}

TEST_F(ElevatedLaunch, NoAnswerDoesNotMeanThatAFileIsMissing)
{
    RawServer server(elevated::kPipeName, answering(wire::word(99)));
    // A clear "no" gives -160, as in the first test. A caller that got the same here could take an
    // existing file for a missing one.
    EXPECT_EQ(client().exist(path), kInspectFailed);
    CElevatedFileOperationClient::destroyInstance();
}

TEST_F(ElevatedLaunch, ARefusalLastsForOneRequest)
{
    writeFile(path, "a");
    // Denies this process every path, so each call below has to ask for the server.
    const FaultyFileSystem denied(
        [](const std::string&, const std::string& file) { throw Poco::FileAccessDeniedException(file); });
    bool isEmpty = true;
    // The first program runs and fails, the second cannot be run at all. Both count as a refusal,
    // with the same status.
    for (const char* refusing : {"false", "no-such-program"}) {
        setEnvironment("KELTO_ELEVATE", refusing);
        EXPECT_EQ(CFileOperation::exist(path), -175);
        EXPECT_EQ(CFileOperation::copyFile(path, path + "2"), -175);
        // isEmpty keeps the true it started with, as a refused call does not write to it.
        EXPECT_TRUE(CFileOperation::directoryIsEmpty(path, isEmpty) == -175 && isEmpty);
    }
    EXPECT_EQ(returnData("msgfilepathsource"), "<unset>");

    // As the real ones do, this drops the environment, and the machine's folder with it.
    setEnvironment("KELTO_ELEVATE", "env -i");
    // The refusals before are not remembered: this request asks again, gets a server and succeeds.
    EXPECT_EQ(CFileOperation::exist(path), kOk);
}

TEST_F(ElevatedLaunch, AServerThatNeverListensIsGivenUp)
{
    // Nothing listens on the pipe in this test. "echo" reports a start, so the wait for the pipe
    // has to end by itself.
    EXPECT_EQ(client().exist(path), kElevationUnavailable);
}

TEST_F(ElevatedLaunch, AServerThatFailsTheTestIsStartedThreeTimes)
{
    RawServer server(elevated::kPipeName, [](const std::string&, RawEnd&) { return wire::result(false); });
    EXPECT_EQ(client().exist(path), kElevationUnavailable);
    CElevatedFileOperationClient::destroyInstance();
    // Three pairs of quit and test, one for each start, then the quit from destroyInstance() and
    // "null": eight entries.
    EXPECT_THAT(server.received(8), ElementsAre(kQuit, kTest, kQuit, kTest, kQuit, kTest, kQuit, "null"));
}

TEST_F(ElevatedLaunch, ARequestRestartsTheServerThreeTimesAtMost)
{
    RawServer server(elevated::kPipeName, [](const std::string& request, RawEnd& end) {
        // It passes the test, and the client's next write fails.
        if (request == kTest)
            ::shutdown(static_cast<int>(end.pipe().handle()) - 1, SHUT_RD);
        return wire::result(true);
    });
    EXPECT_EQ(client().exist(path), kElevationUnavailable);
    // Four pairs: the first start and three restarts. Each time the test passes, so without a
    // limit per request this would go on for ever.
    EXPECT_THAT(server.received(), ElementsAre(kQuit, kTest, kQuit, kTest, kQuit, kTest, kQuit, kTest, kQuit));
}

TEST_F(ElevatedLaunch, TheEndWaitsNotForAServerThatStaysAfterBeingToldToQuit)
{
    // It reports its start and then outlives the request to quit, as a server would that is stuck in a file call.
    const std::string stays = machine.path("stays.sh");
    const std::string pidFile = machine.path("stays.pid");
    // exec keeps the process id that the shell has written down, so the kill at the end hits the
    // sleeping process itself. The empty echo reports the start, and the redirection lets go of
    // the output before the sleep.
    writeFile(stays,
              "#!/bin/sh\necho $$ > '" + platform::nativePath(pidFile) + "'\necho\nexec sleep 60 >/dev/null 2>&1\n");
    ::chmod(platform::nativePath(stays).c_str(), 0700);
    setEnvironment("KELTO_ELEVATE", platform::nativePath(stays));
    RawServer server(elevated::kPipeName, answering(wire::result(true)));
    ASSERT_EQ(client().exist(path), kOk);

    const auto start = std::chrono::steady_clock::now();
    CElevatedFileOperationClient::destroyInstance();
    // Far less than the 60 seconds of the sleep, so waiting for the process to end would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_THAT(server.received(5), ElementsAre(kQuit, kTest, R"(["Exist", {)" + source + "}]", kQuit, "null"));
    ::kill(std::stoi(readFile(pidFile)), SIGKILL);
}

TEST_F(ElevatedLaunch, AClientThatStartedNoServerEndsNone)
{
    // A server that somebody else started may be listening. The client has made no request, so it
    // must not even connect, let alone tell it to quit.
    RawServer server(elevated::kPipeName, answering(""));
    client();
    CElevatedFileOperationClient::destroyInstance();
    EXPECT_EQ(server.connections(), 0);
}
