// What another local user can do to this one through the folders that they share, and what a start settles. The other
// user is a child process that has dropped to a user id of its own; only root can do that.
#include "Extension/LifeTest.h"

#include "Manager/ExtensionManager.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/Program.h"
#include "support/FaultyFileSystem.h"
#include "support/OtherUser.h"

#include <Poco/Exception.h>
#include <Poco/SHA1Engine.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <grp.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kelto_test;
using CORVANE_KELTO::CExtensionManager;
using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;

namespace {

std::string native(const std::string& path)
{
    return platform::nativePath(path);
}

/// As the stranger: false where the mode bits keep it out.
bool put(const std::string& path, const std::string& content)
{
    const int file = ::open(native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written = file >= 0 && ::write(file, content.data(), content.size()) == ssize_t(content.size());
    return ::close(file) == 0 && written;
}

bool makeFolder(const std::string& path)
{
    return ::mkdir(native(path).c_str(), 0777) == 0;
}

/// The name of a kept place's folder, as the library gives it.
std::string placeName(const std::string& path)
{
    Poco::SHA1Engine engine;
    engine.update(platform::foldCase(platform::normalizePath(path)));
    return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string journalOf(const Texts& places, bool committed = false)
{
    std::string text = "kelto-journal 1\n";
    for (const std::string& place : places)
        text += "placing\t" + place + '\n';
    return committed ? text + "commit\t\n" : text;
}

platform::ProgramResult runWorker(const Texts& arguments)
{
    return platform::runProgram(platform::besideOwnModule("KeltoTestWorker.exe"), arguments, std::chrono::minutes(2));
}

class Strangers : public LifeTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        if (const std::string closed = folderClosedToOthers(native(machine.path())); !closed.empty())
            GTEST_SKIP() << "another user cannot pass " << closed;
        writeFile(machine.home("Documents/letter.txt"), "mine");
        writeFile(machine.home("Documents/photos/a.jpg"), "photo");
        writeFile(machine.path("Users/carol/key"), "carol's secret");
        ::chmod(native(machine.path("Users/carol/key")).c_str(), 0600);
        // The elevated route has every right, and says when it is taken.
        writeFile(machine.path("elevate"),
                  "#!/bin/sh\necho used >>'" + native(machine.path("elevated")) + "'\nexec \"$@\"\n");
        ::chmod(native(machine.path("elevate")).c_str(), 0755);
        setEnvironment("KELTO_ELEVATE", native(machine.path("elevate")));
        LifeTest::SetUp();
    }

    bool tookTheElevatedRoute() const { return exists(machine.path("elevated")); }

    /// Restarts as the user at whom the stranger aims, who may change nothing in the host's folder.
    int restartWithoutRights()
    {
        KeltoTerminate();
        const fs::path folder = native(host);
        ::chmod(folder.c_str(), 0555);
        setOverride(false);
        const int status = start();
        setOverride(true);
        ::chmod(folder.c_str(), 0755);
        return status;
    }

    std::string journals() const { return machine.userData("Corvane/Addonry ZQ/Journal"); }
    std::string kept() const { return machine.libraryData("Replaced"); }

    const std::string host = machine.hostPath(kBrontel);
    const std::string program = machine.hostPath(kBrontel, "Brontel.exe");
    const std::string letter = machine.home("Documents/letter.txt");
    const std::string photos = machine.home("Documents/photos");
    const std::string startup = machine.userData("Microsoft/Windows/Start Menu/Programs/Startup/run.cmd");
};

} // namespace

TEST_F(Strangers, CannotHaveAStartWriteOrDeleteAnything)
{
    const std::string programBefore = readFile(program);
    // Where a system gives them some way in, they find nothing that is believed.
    ::chmod(native(journals()).c_str(), 0777);
    ::chmod(native(kept()).c_str(), 0777);
    const std::string planted = journalOf({letter, photos + '\\', program});
    const std::string sharedTemp = machine.libraryData("Temp");
    const auto placeFor = [&](const std::string& root, const std::string& target, const std::string& name) {
        return makeFolder(root + '/' + name) && put(root + '/' + name + "/path", target) &&
               put(root + '/' + name + "/1-host", "planted");
    };
    ASSERT_TRUE(asStranger([&] {
        return put(journals() + "/planted.journal", planted) && put(sharedTemp + "/planted.placing", planted) &&
               put(sharedTemp + "/planted.journal", planted) && placeFor(kept(), startup, placeName(startup)) &&
               placeFor(kept(), program, placeName(program)) &&
               placeFor(kept(), letter, "0123456789012345678901234567890123456789") &&
               makeFolder(machine.libraryData("KL Store/Replaced")) &&
               placeFor(machine.libraryData("KL Store/Replaced"), letter, placeName(letter));
    }));
    acceptChanges();

    ASSERT_EQ(restartWithoutRights(), KELTO_OK) << logText();
    EXPECT_EQ(changes(), Tree{});
    EXPECT_EQ(readFile(letter), "mine");
    EXPECT_EQ(readFile(photos + "/a.jpg"), "photo");
    EXPECT_EQ(readFile(program), programBefore);
    EXPECT_FALSE(exists(startup));
    EXPECT_FALSE(tookTheElevatedRoute());
    EXPECT_THAT(logText(), HasSubstr("planted.journal"));

    // An install that meets a planted place keeps what stands there all the same, and its removal gives that back.
    ASSERT_EQ(restartWithoutRights(), KELTO_OK);
    const int handle =
        installed(forBrontel("Patch", "1", fileXml("Brontel.exe", "$installfolder")).file("Brontel.exe", "its"));
    EXPECT_THAT(logText(), HasSubstr(placeName(program)));
    ASSERT_EQ(remove(handle), KELTO_OK) << logText();
    EXPECT_EQ(readFile(program), programBefore);
    EXPECT_FALSE(exists(startup));
}

TEST_F(Strangers, CannotHaveARemovalGiveBackALinkOrAnotherPlace)
{
    writeFile(machine.hostPath(kBrontel, "notes.txt"), "the host's");
    const int handle =
        installed(forBrontel("Notes", "1", fileXml("notes.txt", "$installfolder")).file("notes.txt", "its"));
    const std::string place = kept() + '/' + placeName(machine.hostPath(kBrontel, "notes.txt"));
    ASSERT_TRUE(exists(place + "/1-host"));
    ::chmod(native(place).c_str(), 0777);
    ASSERT_TRUE(asStranger([&] {
        return ::unlink(native(place + "/1-host").c_str()) == 0 &&
               ::symlink(native(machine.path("Users/carol/key")).c_str(), native(place + "/1-host").c_str()) == 0 &&
               ::unlink(native(place + "/path").c_str()) == 0 && put(place + "/path", letter);
    }));

    ASSERT_EQ(remove(handle), KELTO_OK) << logText();
    EXPECT_FALSE(exists(machine.hostPath(kBrontel, "notes.txt")));
    EXPECT_EQ(readFile(letter), "mine");
    EXPECT_THAT(logText(), HasSubstr(place.substr(place.rfind('/') + 1) + "\\1-host"));
    ASSERT_EQ(restartWithoutRights(), KELTO_OK);
    EXPECT_EQ(readFile(letter), "mine");
    EXPECT_EQ(readFile(machine.path("Users/carol/key")), "carol's secret");
    EXPECT_FALSE(exists(machine.hostPath(kBrontel, "notes.txt")));
    EXPECT_FALSE(tookTheElevatedRoute());
}

// The library's own files, grown past their bounds, are refused without being read.
TEST_F(Strangers, NothingGrownIsRead)
{
    writeFile(machine.hostPath(kBrontel, "notes.txt"), "the host's");
    installed(forBrontel("Notes", "1", fileXml("notes.txt", "$installfolder")).file("notes.txt", "its"));
    const std::string place = kept() + '/' + placeName(machine.hostPath(kBrontel, "notes.txt"));
    ASSERT_EQ(::truncate(native(place + "/path").c_str(), off_t{1} << 30), 0);
    const std::string journal = journals() + "/grown.journal";
    writeFile(journal, journalOf({letter}));
    ASSERT_EQ(::truncate(native(journal).c_str(), off_t{65} << 20), 0);
    // A run that was stopped while it gave the file back names the place.
    const std::string left = journals() + "/left.journal";
    writeFile(left, journalOf({}) + "kept\t" + machine.libraryData("Replaced\\") +
                        placeName(machine.hostPath(kBrontel, "notes.txt")) + '\n');
    for (const std::string& file : {journal, left})
        ::chmod(native(file).c_str(), 0600);

    ASSERT_EQ(restartWithoutRights(), KELTO_OK);
    EXPECT_EQ(readFile(letter), "mine");
    EXPECT_EQ(fs::file_size(native(place + "/path")), uintmax_t{1} << 30);
    EXPECT_TRUE(exists(journal));
    const std::string log = logText();
    EXPECT_LT(log.size(), 100'000u);
    EXPECT_THAT(log, HasSubstr("grown.journal"));
    EXPECT_THAT(log, HasSubstr("larger than"));
    EXPECT_FALSE(tookTheElevatedRoute());
}

// What the user's own journal names and only raised rights could take away stays, for the next operation, which may
// ask for them.
TEST_F(Strangers, WhatNeedsRaisedRightsIsLeftAndLoggedForTheNextOperation)
{
    const std::string left = machine.hostPath(kBrontel, "left.dll");
    writeFile(left, "left by a stopped run");
    const std::string journal = journals() + "/left.journal";
    writeFile(journal, journalOf({left}));
    ::chmod(native(journal).c_str(), 0600);

    ASSERT_EQ(restartWithoutRights(), KELTO_OK);
    EXPECT_TRUE(exists(left));
    EXPECT_TRUE(exists(journal));
    EXPECT_FALSE(tookTheElevatedRoute());
    EXPECT_THAT(logText(), HasSubstr("left.dll"));

    // An operation that places nothing in the host's folder, by the same user without the rights: it may ask for
    // them, and settles what the start left before it begins.
    ::chmod(native(host).c_str(), 0555);
    setOverride(false);
    const int status = install(
        forBrontel("Page", "1", fileXml("page.html", "$userdatafolder/Pages")).file("page.html", "<p>page</p>"));
    setOverride(true);
    ::chmod(native(host).c_str(), 0755);
    ASSERT_EQ(status, KELTO_OK) << logText();
    EXPECT_FALSE(exists(left));
    EXPECT_FALSE(exists(journal));
    EXPECT_TRUE(tookTheElevatedRoute());
}

// Another process is in the middle of an install: its journal and what it keeps are its own until it ends.
TEST_F(Strangers, ARunningOperationIsNotSettled)
{
    writeFile(machine.hostPath(kBrontel, "notes.txt"), "the host's");
    const std::string package =
        writePackage(forBrontel("Notes", "1",
                                fileXml("notes.txt", "$installfolder") + fileXml("new.txt", "$installfolder") +
                                    "<configuration-changes><menu-insert appendTo=\"Menu_File\"><menuitem "
                                    "id=\"Notes\"/></menu-insert></configuration-changes>")
                         .files({{"notes.txt", "its"}, {"new.txt", "new"}}));
    const std::string signals = machine.path("signals");
    platform::createFolders(signals);
    KeltoTerminate();
    auto worker = std::async(std::launch::async, [&] {
        return runWorker({"pause", package, "KL Store\\Brontel", native(signals)});
    });
    for (int wait = 0; wait < 3000 && !exists(signals + "/paused"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(exists(signals + "/paused"));
    const Tree during = disk();

    // The process lock serialises the processes of one session. A start in another session has a lock of its own, so
    // it is the manager's own start without that lock.
    writeFile(machine.userData("Corvane/Addonry ZQ/Log/KeltoCoreLibLog.YES"), "");
    ASSERT_EQ(CExtensionManager::getInstance().init("en_US", nullptr), KELTO_OK) << logText();
    EXPECT_THAT(logText(), HasSubstr("belongs to an operation that runs"));
    EXPECT_EQ(disk(), during);
    EXPECT_EQ(readFile(machine.hostPath(kBrontel, "notes.txt")), "its");
    EXPECT_FALSE(tookTheElevatedRoute());
    writeFile(signals + "/go on", "");
    EXPECT_THAT(worker.get().output, HasSubstr("done"));
    KeltoTerminate();

    ASSERT_EQ(start(), KELTO_OK);
    ASSERT_EQ(remove(handleOf("Notes")), KELTO_OK);
    EXPECT_EQ(readFile(machine.hostPath(kBrontel, "notes.txt")), "the host's");
    EXPECT_FALSE(exists(machine.hostPath(kBrontel, "new.txt")));
}

// The catalogue records a plug-in's folder and an HTML extension's folder as one each: a journal that outlives the
// commit, whatever it names, takes nothing out of them.
TEST_F(Strangers, AJournalThatOutlivesTheCommitTakesNothingAway)
{
    const PackageBuilder plugin = forBrontel("Plug", "1", fileXml("plug", "$installfolder/Plug", "file-type='plugin'"))
                                      .files({{"plug/a.dll", "a"}, {"plug/sub/b.dll", "b"}});
    const PackageBuilder html = htmlPackage("panel", "1", {{"index.html", "i"}, {"js/app.js", "j"}});
    const auto placed = [&] {
        Tree files;
        for (const std::string& folder : {machine.hostPath(kBrontel, "Plug"), machine.path(kSharedHtml)})
            files.merge(readTree(folder));
        return files;
    };
    // Of the operations' journals: those of the temporary files that a call kept have no commit.
    const auto withoutCommit = [&] {
        int commits = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(native(journals()))) {
            std::string text = readFile(entry.path().string());
            if (text.find("commit\t\n") == std::string::npos)
                continue;
            ++commits;
            text.erase(text.find("commit\t\n"));
            std::ofstream(entry.path()) << text;
        }
        ASSERT_GT(commits, 0);
    };
    {
        const FaultyFileSystem heldElsewhere([](auto& call, const std::string& path) {
            if (call == std::string("removeFile") && path.ends_with(".journal"))
                throw Poco::FileException("sharing violation", path);
        });
        installed(plugin);
        installed(html);
    }
    const Tree complete = placed();
    ASSERT_FALSE(complete.empty());
    withoutCommit();
    KeltoTerminate();
    ASSERT_EQ(start(), KELTO_OK);
    EXPECT_EQ(placed(), complete);
    EXPECT_TRUE(fs::is_empty(native(journals())));

    // Killed where it deletes the journal.
    ASSERT_EQ(remove(handleOf("Plug")), KELTO_OK);
    KeltoTerminate();
    EXPECT_THAT(runWorker({"killat", writePackage(plugin), "removeFile*.journal"}).output, Not(HasSubstr("done")));
    withoutCommit();
    ASSERT_EQ(start(), KELTO_OK);
    EXPECT_EQ(placed(), complete);
    EXPECT_TRUE(fs::is_empty(native(journals())));
}

// What an extension's changes found of the host's is kept in the machine's store, which every user can write to. A kept
// file that another user put there, or one grown past its bound, is refused: the host's files stay as they are, and
// the file is left for somebody to look at.
TEST_F(Strangers, KeptHostEntriesThatArePlantedOrGrownAreRefused)
{
    const std::string map = machine.hostConfig(kBrontel, "en_US", "FTPExtensionMap.txt");
    const auto mapping = [](const std::string& name) {
        return forBrontel(name, "1",
                          "<configuration-changes><ftp-extension-map-changes><ftp-extension-insert extension='PHP' "
                          "type='BINARY'/></ftp-extension-map-changes></configuration-changes>");
    };
    const std::string store = machine.path(kMachineStore + "Brontel/");
    for (const std::string name : {"Planted", "Grown"}) {
        SCOPED_TRACE(name);
        const int handle = installed(mapping(name));
        const std::string kept = store + "kept-%" + (name == "Planted" ? "50lanted" : "47rown") + "@1.hostentries";
        ASSERT_TRUE(exists(kept));
        if (name == "Planted") {
            // Taken for the host's, this would make the removal write a mapping of the other user's choice.
            std::string text = readFile(kept);
            ASSERT_NE(text.find("+PHP%09ASCII"), std::string::npos) << text;
            text.replace(text.find("+PHP%09ASCII"), 12, "+PHP%09PLANTED");
            ASSERT_TRUE(asStranger([&] { return ::unlink(native(kept).c_str()) == 0 && put(kept, text); }));
        } else {
            ASSERT_EQ(::truncate(native(kept).c_str(), off_t{17} << 20), 0);
        }
        const std::string before = readFile(map);
        const uintmax_t size = fs::file_size(native(kept));

        EXPECT_EQ(remove(handle), KELTO_E_READ_FAILED);
        EXPECT_EQ(readFile(map), before);
        EXPECT_EQ(fs::file_size(native(kept)), size);
        EXPECT_THAT(logText(), HasSubstr(platform::fileName(platform::normalizePath(kept))));
        EXPECT_FALSE(tookTheElevatedRoute());
    }
}
