/*
 * Tests installing and removing an extension for every user of the machine in one call, and
 * bringing a user's extensions to a host added later. The fixture starts the library once as each
 * of three users, so that operations have several homes to work through. The tests then compare
 * the disk through changes(), the catalogue through sql() and the outcome through the library's
 * return data. acceptChanges() sets the state that changes() counts from, so it has to come after
 * the preparations and before the operation under test.
 */
#include "Extension/LifeTest.h"

#include <algorithm>
#include <iostream>
#include <sstream>

using namespace kelto_test;
using testing::AllOf;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::Gt;
using testing::HasSubstr;
using testing::Lt;
using testing::Not;
using testing::StartsWith;

namespace {

struct AllUsers : LifeTest {
    /// The first user's name begins another's.
    void SetUp() override
    {
        LifeTest::SetUp();
        // The last start is ann's, so she is the caller in every test that does not restart.
        for (const char* user : {"annette", "bo", "ann"})
            restartAs(user);
        acceptChanges();
    }

    int installForAll(const PackageBuilder& package)
    {
        return KeltoInstallExtensionForAll(writePackage(package).c_str(), &caller.callbacks);
    }

    // The order in which usersDone() has to name them, which is not the order of the starts above.
    const Texts users{"ann", "annette", "bo"};
};

// The file's content is the version, so that reading the placed file tells which version stands
// there.
PackageBuilder sharedPlugin(const std::string& version)
{
    const std::string body = R"(<products><product name="Folvane"/></products>)" +
                             fileXml("p.dll", "$installfolder/Plug-ins", "file-type='plugin'");
    return PackageBuilder()
        .descriptor(descriptorXml("P", version, body, "plugin-manager-type='all-users'"))
        .file("p.dll", version);
}

/// The library's caller may have no console: the outcome reaches it as return data, and nothing is printed.
struct CapturedOutput {
    std::ostringstream text;
    // rdbuf() installs the new buffer and returns the old one. The text has to be declared first,
    // as its buffer is in use from here on.
    std::streambuf* original = std::cout.rdbuf(text.rdbuf());
    ~CapturedOutput()
    {
        // The buffer goes back before the text is destroyed, or std::cout would be left writing
        // into a dead one. It also comes before the check, whose message may itself be printed.
        std::cout.rdbuf(original);
        EXPECT_EQ(text.str(), "");
    }
};

/// The users for whom the last operation for all users was done.
Texts usersDone()
{
    Texts names;
    // The keys are numbered from 0 without a gap, and the first one missing ends the list: with
    // three users doneForUser3 returns null.
    while (const char* name = KeltoGetReturnData(("doneForUser" + std::to_string(names.size())).c_str()))
        names.emplace_back(name);
    return names;
}

std::string cause()
{
    // No cause gives null, which a std::string must not be made from.
    const char* text = KeltoGetReturnData("msgcause");
    return text ? text : "";
}

using Migration = LifeTest;

} // namespace

TEST_F(AllUsers, GetAndLoseTheirOwnCopyAndNothingElseIsTouched)
{
    const std::string body = fileXml("a.txt", "$userdatafolder/Tool") + fileXml("icon", "$extensionspecificklstore");
    const CapturedOutput output;
    ASSERT_EQ(installForAll(forBrontel("Tool", "1", body).files({{"a.txt", "a"}, {"icon", "i"}})), KELTO_OK);
    EXPECT_EQ(usersDone(), users);
    Tree expected;
    for (const std::string& user : users) {
        const std::string data = "Users/" + user + "/AppData/Roaming/";
        const std::string store = data + "Corvane/Addonry ZQ/KL Store/Brontel/";
        // Three entries for each user: the file in the data folder, the one in the extension's
        // store, and the package copy, where the value is the number of copies and not a content.
        expected =
            expected + Tree{{data + "Tool/a.txt", "a"}, {store + "Tool.lbd.dir/icon", "i"}, {store + "*.qbk", "1"}};
    }
    EXPECT_EQ(changes(), expected);

    restartAs("annette");
    // What annette's handle lists lies in her home alone. The closing separator matters, since
    // ann's home without it would also match annette's.
    EXPECT_THAT(installedFiles(handleOf("Tool")), testing::Each(StartsWith(machine.home() + "\\")));
    // The caller is annette now, and the removal still has to reach all three.
    ASSERT_EQ(KeltoRemoveExtensionForAll("Tool", nullptr), KELTO_OK);
    EXPECT_EQ(usersDone(), users);
    EXPECT_THAT(changes(), testing::Each(testing::Key(testing::EndsWith("KL Store/Brontel/"))));
    EXPECT_THAT(sql("SELECT ExtID FROM Tb_ExtStatus UNION SELECT ExtID FROM Tb_ExtBasicInfo"), testing::IsEmpty());
}

TEST_F(AllUsers, OneUsersFailureIsTheResultAndDoesNotStopTheOthers)
{
    // A folder named A.txt stands where annette's file has to go. She comes second, so bo's
    // success shows that the work went on after her failure.
    writeFile(machine.path("Users/annette/AppData/Roaming/A.txt/in the way"), "");
    EXPECT_EQ(installForAll(requiring("A")), KELTO_E_FOLDER_IN_THE_WAY);
    EXPECT_THAT(sql("SELECT UserName FROM Tb_ExtStatus JOIN Tb_UserInfo USING(UserID) ORDER BY 1"),
                ElementsAre("ann", "bo"));
    // Annette never got the extension, and that does not make the removal fail.
    EXPECT_EQ(KeltoRemoveExtensionForAll("A", nullptr), KELTO_OK);
}

TEST_F(AllUsers, ShareTheProgressOfTheOperationInTurn)
{
    const auto expectThirds = [&](KeltoPhase phase) {
        // Taking the reports out leaves an empty list, so the removal's phase is judged by its own
        // reports.
        const std::vector<int> reported = std::exchange(caller.progress[phase], {});
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end())) << testing::PrintToString(reported);
        // Each user has a third of the range: there must be a report strictly between 0 and 33,
        // one between 33 and 66, and one between 67 and 100.
        for (const int third : {33, 66, 100})
            EXPECT_THAT(reported, Contains(AllOf(Gt(third - 33), Lt(third)))) << testing::PrintToString(reported);
        EXPECT_EQ(reported.back(), 100);
    };
    ASSERT_EQ(installForAll(requiring("A")), KELTO_OK);
    expectThirds(KELTO_PHASE_INSTALL);
    ASSERT_EQ(KeltoRemoveExtensionForAll("A", &caller.stateCallbacks), KELTO_OK);
    expectThirds(KELTO_PHASE_UNINSTALL);

    // Only the first user has it.
    ASSERT_EQ(install(requiring("B")), KELTO_OK);
    // The install of B has reported progress too, which would otherwise mix with that of the
    // removal.
    caller.progress.clear();
    ASSERT_EQ(KeltoRemoveExtensionForAll("B", &caller.stateCallbacks), KELTO_OK);
    const std::vector<int>& removal = caller.progress[KELTO_PHASE_UNINSTALL];
    // Ann's share comes first and lies below 33. The other two have nothing to remove, so no value
    // from 34 to 99 may appear, only the final 100.
    EXPECT_THAT(removal, AllOf(Contains(Lt(33)), Each(Not(AllOf(Gt(33), Lt(100))))));
    EXPECT_EQ(removal.back(), 100);
}

TEST_F(AllUsers, AreEachAskedAgainWhenOneOfThemRefuses)
{
    caller.acceptsLicense = false;
    const CapturedOutput output;
    EXPECT_EQ(installForAll(forBrontel("A", "1.0", "<license-agreement><![CDATA[Terms]]></license-agreement>")),
              KELTO_E_LICENSE_REFUSED);
    // One question for each user: a refusal is not remembered for those who follow.
    EXPECT_THAT(caller.questions, ElementsAre("license A", "license A", "license A"));
    EXPECT_THAT(usersDone(), testing::IsEmpty());
    EXPECT_EQ(changes(), Tree{});
}

TEST_F(AllUsers, TakeOnlyWhatLiesWhollyInTheHomeFolder)
{
    const CapturedOutput output;
    // The host's folder belongs to the machine and not to a home, so a single file there is enough
    // to refuse the whole package.
    EXPECT_EQ(installForAll(forBrontel("A", "1", fileXml("a", "$installfolder")).file("a")), KELTO_E_NOT_FOR_ALL_USERS);
    EXPECT_THAT(cause(), StartsWith("For each user in turn, every file has to go into that user's own folders"));
    EXPECT_EQ(installForAll(htmlPackage("panel", "1", {})), KELTO_E_NOT_FOR_ALL_USERS);
    EXPECT_THAT(cause(), StartsWith("An HTML extension is installed once for the machine's hosts"));
    EXPECT_EQ(installForAll(forBrontel("Brontel Legacy Sync", "1", "")), KELTO_E_BLOCKED);
    EXPECT_THAT(caller.questions, ElementsAre("signature 4"));
    EXPECT_EQ(changes(), Tree{});
}

TEST_F(AllUsers, KnowThatAHomeWhoseNameBeginsWithTheCallersIsAnothers)
{
    // "Users/ann" is the beginning of this path as plain text, though the folder belongs to
    // annette. Comparing without the separator would take the host for the caller's own.
    const SampleHost inAnnettesHome{
        101, "brontel-2019-32", "Brontel", "Brontel 2019", "Users/annette/Apps/Brontel 2019/Brontel.exe", "19.2.1"};
    machine.addHost(inAnnettesHome);
    restartAs("ann");
    acceptChanges();
    // The limit lets in version 19.2.1 and keeps out the fixture's newer Brontel, so the only
    // possible destination is the one in annette's home.
    const std::string forThatHost = R"(<products><product name="Brontel" maxversion="19.9"/></products>)";

    EXPECT_EQ(installForAll(PackageBuilder()
                                .descriptor(descriptorXml("A", "1", forThatHost + fileXml("a", "$installfolder")))
                                .file("a")),
              KELTO_E_NOT_FOR_ALL_USERS);
    EXPECT_EQ(changes(), Tree{});
}

TEST_F(AllUsers, CannotEachGetTheOneVersionThatIsEverybodys)
{
    // A file in the host's folder makes this install one for the whole machine. The later package
    // has the same name and would suit each home, but is refused because of the version that is
    // there.
    installed(forBrontel("A", "1", fileXml("a", "$installfolder")).file("a"));
    acceptChanges();
    EXPECT_EQ(installForAll(requiring("A")), KELTO_E_NOT_FOR_ALL_USERS);
    EXPECT_EQ(changes(), Tree{});
}

TEST_F(AllUsers, LoseTheHostChangesOfAnExtensionThatIsEverybodys)
{
    restartAs("bo");
    installed(forBrontel("A", "1",
                         R"(<files/><configuration-changes><menu-insert appendTo="Menu_File">)"
                         R"(<menuitem id="Added"/></menu-insert></configuration-changes>)"));
    ASSERT_EQ(KeltoRemoveExtensionForAll("A", nullptr), KELTO_OK);
    // The user's copy of the host's file was made for the change, and goes with it.
    EXPECT_EQ(changes(), Tree{});
}

TEST_F(AllUsers, KeepAPluginWhateverOneOfThemDoesWithIt)
{
    const std::string placed = machine.hostPath(kFolvane, "Plug-ins/p.dll");
    const int handle = installed(sharedPlugin("1"));
    ASSERT_EQ(disable(handle), KELTO_OK);
    // The update comes while the plug-in is disabled for the caller, and the newer file has to be
    // placed all the same.
    installed(sharedPlugin("2"));
    EXPECT_EQ(readFile(placed), "2");

    // Bo removes it twice, and the second time has to succeed with nothing left to do for him.
    // Annette has not removed it, so the file stays.
    for (const char* user : {"ann", "bo", "bo"}) {
        restartAs(user);
        ASSERT_EQ(remove(handle), KELTO_OK);
    }
    EXPECT_EQ(readFile(placed), "2");
}

TEST_F(AllUsers, LoseAPluginThatWasInstalledForThemAll)
{
    installed(sharedPlugin("1"));
    restartAs("annette");
    // The catalogue learns of this user, and gives them the plug-in, only when the removal lists the users.
    writeFile(machine.path("Users/cy/NTUSER.DAT"), "");
    ASSERT_EQ(KeltoRemoveExtensionForAll("P", nullptr), KELTO_OK);
    EXPECT_FALSE(exists(machine.hostPath(kFolvane, "Plug-ins")));
    EXPECT_THAT(sql("SELECT ExtID FROM Tb_ExtStatus UNION SELECT ExtID FROM Tb_ExtBasicInfo"), testing::IsEmpty());
    // Shows that the removal did take in the new user, so that the empty tables above cover cy as
    // well.
    EXPECT_THAT(sql("SELECT UserName FROM Tb_UserInfo"), testing::Contains("cy"));
}

TEST_F(Migration, BringsTheUsersExtensionsToAHostThatIsInstalledLater)
{
    // The file has the extension's own name, so the tree of the new host tells which extensions
    // were brought there.
    const auto snippet = [](const std::string& name, const std::string& products) {
        return PackageBuilder()
            .descriptor(
                descriptorXml(name, "1", "<products>" + products + "</products>" + fileXml(name, "$userbinfolder")))
            .file(name, name);
    };
    restartAs("bo");
    installed(snippet("bos", "<product name='Brontel'/>"));
    restartAs("ann");
    const int any = installed(snippet("any", "<product name='Brontel'/>"));
    installed(snippet("new only", "<product name='Brontel' version='20'/>"));

    machine.addHost(kBrontel2019);
    ASSERT_EQ(KeltoMigrationExtensions(), KELTO_OK);
    // Only one of three arrives: "bos" belongs to another user, and "new only" asks for version
    // 20, which this host does not have.
    EXPECT_EQ(readTree(machine.userData("Corvane/Brontel 2019")), (Tree{{"en_US/Bin/any", "any"}}));
    // The extension keeps its handle, so callers that hold one can go on using it.
    EXPECT_EQ(handleOf("any"), any);

    acceptChanges();
    // A second run finds everything in place and must not write anything again.
    ASSERT_EQ(KeltoMigrationExtensions(), KELTO_OK);
    EXPECT_EQ(changes(), Tree{});
}

TEST_F(AllUsers, AreReachedByAnUpdateFromTheFirstUsersOwnCopy)
{
    const CapturedOutput output;
    ASSERT_EQ(installForAll(requiring("A")), KELTO_OK);
    // The path of the package copy in ann's store. Installing from it makes the library read a
    // file that the same operation may replace.
    const Texts copies = sql("SELECT FilePath FROM Tb_ExtBasicInfo JOIN Tb_ExtStatus USING(ExtID) JOIN Tb_UserInfo "
                             "USING(UserID) WHERE UserName='ann'");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(KeltoInstallExtensionForAll(copies[0].c_str(), &caller.callbacks), KELTO_OK);
    // One row for each user as before; an update that added instead of replacing would make six.
    EXPECT_THAT(sql("SELECT count(*) FROM Tb_ExtStatus"), ElementsAre("3"));
    // The others' older copies go, so each user has one.
    EXPECT_EQ(changes()["Users/bo/AppData/Roaming/Corvane/Addonry ZQ/KL Store/Brontel/*.qbk"], "1");
}

TEST_F(AllUsers, EachGetsBackTheirOwnFileThatTheExtensionReplaced)
{
    const auto fileOf = [&](const std::string& user) {
        return machine.path("Users/" + user + "/AppData/Roaming/Tool/a.txt");
    };
    // Each file names its owner, so a copy given back to the wrong user would be noticed.
    for (const std::string& user : users)
        writeFile(fileOf(user), user + "'s");
    acceptChanges();
    ASSERT_EQ(installForAll(forBrontel("Tool", "1", fileXml("a.txt", "$userdatafolder/Tool")).file("a.txt", "a")),
              KELTO_OK);
    const Tree changed = changes();
    for (const std::string& user : users) {
        EXPECT_EQ(readFile(fileOf(user)), "a");
        // Among that user's own things.
        const std::string kept = "Users/" + user + "/AppData/Roaming/Corvane/Addonry ZQ/KL Store/Replaced/";
        // The name under which the file is kept is not fixed here, so it is found by folder and
        // content. The slash after the user's name keeps annette's files out of ann's count.
        EXPECT_EQ(std::count_if(changed.begin(), changed.end(),
                                [&](const auto& change) {
                                    return change.first.starts_with(kept) && change.second == user + "'s";
                                }),
                  1)
            << user;
    }

    ASSERT_EQ(KeltoRemoveExtensionForAll("Tool", nullptr), KELTO_OK);
    for (const std::string& user : users)
        EXPECT_EQ(readFile(fileOf(user)), user + "'s");
    EXPECT_THAT(changes(), testing::Each(testing::Key(testing::EndsWith("KL Store/Brontel/"))));
}
