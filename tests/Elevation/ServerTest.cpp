// The real server, over the real pipe.
#include "ElevationTest.h"

#include "Util/FileOperation.h"
#include "Util/Utility.h"
#include "platform/Files.h"
#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"

#include <Poco/Exception.h>
#include <Poco/Process.h>

#include <future>

using namespace kelto_test;

// Gives each test a file outside the folder "locked" and one inside it. No server is started here:
// the first call that needs one does that.
struct ElevatedServer : ContextTest {
    ElevatedServer()
    {
        writeFile(at("new.txt"), "new");
        writeFile(at("locked/old.txt"), "old");
    }

    std::string at(const std::string& relative) const { return machine.path("work/" + relative); }

    /// Refuses this process, and not the server, every call in the folder "locked".
    static FaultyFileSystem::Hook denying()
    {
        // The hook sees paths with backslashes. It matches the folder "locked" itself and what
        // lies below it, while new.txt stays within the caller's reach.
        return [](const std::string&, const std::string& path) {
            if (path.find("\\locked") != std::string::npos)
                throw Poco::FileAccessDeniedException(path);
        };
    }

    /// Sees the end of a connection to it, which comes when the process has ended or is about to.
    static void awaitHangUp(RawEnd& end) { EXPECT_THROW(end.read(1), RawEnd::Ended); }
};

TEST_F(ElevatedServer, DoesEachFileOperationThatIsDeniedToTheCaller)
{
    // The last name takes two and four bytes per character in UTF-8, and the second character
    // needs a surrogate pair in UTF-16, so a wrong conversion on the way to the server would show.
    const std::string folder = at("locked/a/\u00E9\U0001F600");
    {
        const FaultyFileSystem denied(denying());
        bool isEmpty = false;
        EXPECT_EQ(CFileOperation::exist(folder), kFileNotFound);
        // The parent "a" does not exist yet either and is made along with it.
        EXPECT_EQ(CFileOperation::makeDirectory(folder), kOk);
        EXPECT_EQ(CFileOperation::isDirectory(folder), kOk);
        EXPECT_TRUE(CFileOperation::directoryIsEmpty(folder, isEmpty) == kOk && isEmpty);

        // The blanks around the target are dropped, as the next line finds the file under the name
        // without them.
        EXPECT_EQ(CFileOperation::copyFile(at("new.txt"), " " + folder + "\\b.txt "), kOk);
        EXPECT_EQ(CFileOperation::isFile(folder + "\\b.txt"), kOk);
        // A path of another kind gives the same status as a missing one.
        EXPECT_EQ(CFileOperation::isFile(folder), kFileNotFound);
        EXPECT_EQ(CFileOperation::isLink(folder), kFileNotFound);
        EXPECT_TRUE(CFileOperation::directoryIsEmpty(folder, isEmpty) == kOk && !isEmpty);

        std::string content;
        EXPECT_EQ(CUtility::readContentFromFile(at("locked/old.txt"), content), kOk);
        EXPECT_EQ(content, "old");
        EXPECT_EQ(CFileOperation::deleteFile(at("locked/old.txt")), kOk);
    }
    // Read without the hook, so this is what the server really left: the copy is there and old.txt
    // is gone.
    EXPECT_EQ(readTree(at("locked")), (Tree{{"a/\u00E9\U0001F600/b.txt", "new"}}));
    EXPECT_THAT(logText(), testing::AllOf(HasSubstr("[Notice]"), HasSubstr("Access denied when creating directory \""),
                                          HasSubstr("Access denied when copying \""),
                                          HasSubstr("Access denied when deleting \""), Not(HasSubstr("[Error]"))));
}

TEST_F(ElevatedServer, WhatItCannotDoLosesNothingAndLeavesThePaths)
{
    const Tree before = readTree(at(""));
    // The target exists and the source does not, so a copy that cleared the target first would
    // lose old.txt.
    EXPECT_EQ(client().copyFile(at("none.txt"), at("locked/old.txt")), kElevatedCopyFailed);
    EXPECT_EQ(returnData("msgfilepathsource"), at("none.txt"));
    EXPECT_EQ(returnData("msgfilepathdest"), at("locked/old.txt"));
    EXPECT_EQ(client().createDirectory(at("new.txt/a")), kElevatedMakeFolderFailed);
    // Cut at the null character, this name would be that of new.txt, and the wrong file would be
    // deleted.
    EXPECT_EQ(client().deleteFile(at("new.txt") + '\0' + "x"), kElevatedDeleteFailed);
    EXPECT_EQ(client().deleteFile(""), kElevatedDeleteFailed);
    EXPECT_EQ(client().directoryIsEmpty(at("locked")), kFailed);
    EXPECT_EQ(returnData("msgfilepathsource"), at("locked"));
    // Decoded leniently, this name would be "..".
    EXPECT_EQ(client().deleteFile(at("locked/\xC0\xAE\xC0\xAE/new.txt")), kBadPath);
    EXPECT_EQ(readTree(at("")), before);
}

TEST_F(ElevatedServer, IsStartedOnceForAllThreadsAndEndsWithTheClient)
{
    // Both threads start with a call that may find no server. Two separate starts would show as
    // different process ids or failed calls.
    const auto ask = [&] {
        for (int turn = 0; turn < 20; ++turn)
            EXPECT_EQ(client().exist(at("new.txt")), kOk);
        return serverProcessId();
    };
    auto other = std::async(std::launch::async, ask);
    const int server = ask();
    EXPECT_EQ(other.get(), server);

    CElevatedFileOperationClient::destroyInstance();
    // There is no waiting here: destroyInstance() has to return after the server has ended.
    EXPECT_FALSE(Poco::Process::isRunning(server));
    EXPECT_EQ(serverProcessId(), 0);
}

TEST_F(ElevatedServer, IsStartedAgainAfterItWasKilled)
{
    ASSERT_EQ(client().exist(at("new.txt")), kOk);
    const int first = serverProcessId();
    // A connection of the test's own, because kill() does not wait, and the hang-up tells when the
    // process is going.
    RawEnd connection(elevated::kPipeName);
    connection.shakeHands();
    Poco::Process::kill(first);
    awaitHangUp(connection);
    // The system closes the ends of a dead process one by one, and the client's may be the next.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // The client still holds its connection to the dead server. It has to notice that, start
    // another and send the request again, all within this call.
    EXPECT_EQ(client().copyFile(at("new.txt"), at("locked/old.txt")), kOk);
    EXPECT_EQ(readFile(at("locked/old.txt")), "new");
    EXPECT_THAT(serverProcessId(), testing::AllOf(Not(0), Not(first)));
}

TEST_F(ElevatedServer, GivesWayToTheServerOfAnotherProcessAndEndsWithItsStarter)
{
    ASSERT_EQ(client().exist(at("new.txt")), kOk);
    const int ours = serverProcessId();

    ChildProcess other("elevate");
    // The pipe name is shared, so the answer now comes from the server that the child process had
    // started in place of ours.
    EXPECT_THAT(serverProcessId(), testing::AllOf(Not(0), Not(ours)));
    RawEnd connection(elevated::kPipeName);
    connection.shakeHands();
    // Kills the starter and not the server. The hang-up that follows shows that the server does
    // not outlive the process it was started for.
    other.kill();
    awaitHangUp(connection);

    // Our server had to give way before, so this call needs a new start.
    EXPECT_EQ(client().exist(at("new.txt")), kOk);
}

TEST_F(ElevatedServer, ServesSeveralConnectionsAndOutlivesTheirNonsense)
{
    using namespace wire;
    ASSERT_EQ(client().exist(at("new.txt")), kOk);
    const int server = serverProcessId();
    // Takes the greeting and does not reply. A server that handled one connection after the other
    // would be stuck here and could not serve the next one.
    RawEnd silent(elevated::kPipeName);
    EXPECT_EQ(silent.read(8), greeting());
    RawEnd end(elevated::kPipeName);
    end.shakeHands();

    // Answers start with 0 for a call that was carried out and 1 for one that was refused. Just
    // the beginning is compared, since some cases leave out the end of the reason. In the
    // CreateDirectory case the parent "a" is missing and recurse is false, so the result is false.
    const std::pair<std::string, const char*> cases[] = {
        {list({text("Format"), map()}), R"([1, {"errReason": "kUnknownCall", "errWhy": "Format"}])"},
        {list({text("Exist"), map()}), R"([1, {"errReason": "kBadRequest")"},
        {integer(1), R"([1, {"errReason": "kBadRequest")"},
        {list({text("Exist"), map({text("srcPath"), text(".")})}), R"([0, {"results": false}])"},
        {list({text("CreateDirectory"), map({text("srcPath"), text(at("a/b")), text("recurse"), boolean(false)})}),
         R"([0, {"results": false}])"},
        {list({text("TestConnection"), map()}), R"([0, {"results": true}])"},
    };
    for (const auto& [request, answer] : cases) {
        end.write(request);
        EXPECT_THAT(end.readValue(), testing::StartsWith(answer));
    }
    // These bytes are no request that could be answered, so the server drops this connection,
    // while the process and the client's own connection go on.
    end.write(word(99));
    awaitHangUp(end);

    EXPECT_EQ(client().exist(at("new.txt")), kOk);
    EXPECT_EQ(serverProcessId(), server);

    RawEnd last(elevated::kPipeName);
    last.shakeHands();
    last.write(list({text("QuitServer"), map()}));
    // The answer has to arrive before the server goes, or the sender could not tell a quit from a
    // crash.
    EXPECT_EQ(last.readValue(), R"([0, {"results": true}])");
}
