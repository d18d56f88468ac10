// What another local user can make the caller's operations do with raised rights by editing what every user can write:
// the catalogue's rows of the caller's extension, and the stored copy of its package. The other user is a child
// process that has dropped to a user id of its own, and the elevated route has every right; only root can do that.
// Each attack is played twice: by root held to the mode bits, in this process, and by an ordinary user, a worker
// process that takes a user id of its own and has the elevated route through a set-uid starter of the machine's.
#include "Extension/LifeTest.h"

#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/Program.h"
#include "support/OtherUser.h"
#include "support/Sql.h"

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelto_test;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& text)
{
    std::string sql = "'";
    for (const char c : text)
        sql += c == '\'' ? std::string("''") : std::string(1, c);
    return sql + "'";
}

/// Who the caller is.
enum class ECaller { kRootHeldToTheModeBits, kOrdinaryUser };

/// The ordinary user who calls.
constexpr uid_t kCaller = 54322;

/// Gives a file, or a folder and all in it, to `user`, as if that user had made it.
void giveTo(const std::string& folder, uid_t user)
{
    const fs::path root = platform::nativePath(folder);
    ::lchown(root.c_str(), user, user);
    if (!fs::is_directory(fs::symlink_status(root)))
        return;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        ::lchown(entry.path().c_str(), user, user);
}

class Confinement : public LifeTest, public testing::WithParamInterface<ECaller> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        if (const std::string closed = folderClosedToOthers(platform::nativePath(machine.path())); !closed.empty())
            GTEST_SKIP() << "another user cannot pass " << closed;
        writeFile(letter, "mine");
        writeFile(machine.home("Documents/photos/a.jpg"), "photo");
        writeFile(secret, "the machine's secret");
        // The elevated route has every right, and says when it is taken.
        writeFile(machine.path("elevate"),
                  "#!/bin/sh\necho used >>'" + platform::nativePath(machine.path("elevated")) + "'\nexec \"$@\"\n");
        ::chmod(platform::nativePath(machine.path("elevate")).c_str(), 0755);
        setEnvironment("KELTO_ELEVATE", platform::nativePath(machine.path("elevate")));
        LifeTest::SetUp();
        if (isOrdinary())
            becomeOrdinary();
    }

    void TearDown() override { setEnvironment("KELTO_TEST_AS_USER", ""); }

    bool isOrdinary() const { return GetParam() == ECaller::kOrdinaryUser; }

    /// From now on the caller's operations run in a worker of the ordinary user's, whose home this is, and the
    /// set-uid starter gives root's ids to the script that says when the elevated route is taken.
    void becomeOrdinary()
    {
        KeltoTerminate();
        giveTo(machine.home(), kCaller);
        const std::string starter = platform::nativePath(machine.path("elevate-set-uid"));
        fs::copy_file(platform::nativePath(platform::besideOwnModule("KeltoTestElevate.exe")), starter,
                      fs::copy_options::overwrite_existing);
        ASSERT_EQ(::chown(starter.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(starter.c_str(), 04755), 0);
        setEnvironment("KELTO_ELEVATE", starter + " " + platform::nativePath(machine.path("elevate")));
        setEnvironment("KELTO_TEST_AS_USER", std::to_string(kCaller));
    }

    /// Runs an operation as the caller, with raised rights where the host's folder asks for them: "install" of the
    /// package at a path, "remove", "disable", "enable", "removeforall" of an extension by its name, or "start".
    int operate(const std::string& operation, const std::string& subject = "-")
    {
        if (isOrdinary()) {
            const platform::ProgramResult result = platform::runProgram(
                platform::besideOwnModule("KeltoTestWorker.exe"), {operation, subject, "0"}, std::chrono::minutes(2));
            if (result.output.starts_with("done"))
                return KELTO_OK;
            const size_t at = result.output.find("status ");
            EXPECT_NE(at, std::string::npos) << operation << " " << subject << ": " << result.output;
            return at == std::string::npos ? KELTO_E_UNEXPECTED : std::stoi(result.output.substr(at + 7));
        }
        if (operation == "start") {
            KeltoTerminate();
            return start();
        }
        return elevated([&] {
            if (operation == "install")
                return KeltoInstallExtension(subject.c_str(), &caller.callbacks, &lastHandle);
            if (operation == "removeforall")
                return KeltoRemoveExtensionForAll(subject.c_str(), nullptr);
            const int handle = handleOf(subject);
            return operation == "remove" ? remove(handle) : operation == "disable" ? disable(handle) : enable(handle);
        });
    }
    int installOf(const PackageBuilder& package) { return operate("install", writePackage(package)); }

    /// 1 when the caller's extension of that name is enabled, 0 when it is disabled, -1 without one.
    int enabledStateOf(const std::string& name) const
    {
        const Texts states =
            sql("SELECT Enabled FROM Tb_ExtStatus JOIN Tb_ExtBasicInfo USING (ExtID) WHERE ExtName=" + quoted(name));
        return states.empty() ? -1 : std::stoi(states[0]);
    }

    /// Sets up another user of the machine whose home lies beside the caller's, as that user's own.
    void withInstallOfAnotherUser(const std::string& user, const std::function<void()>& install)
    {
        restartAs(user);
        install();
        restartAs("ann");
        if (isOrdinary())
            becomeOrdinary();
    }

    /// Runs the operation while the caller can write nothing in the host's folder, so that the server does it.
    int elevated(const std::function<int()>& operation) const
    {
        const auto setModes = [&](bool writable) {
            const fs::path folder = platform::nativePath(host);
            ::chmod(folder.c_str(), writable ? 0755 : 0555);
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
                ::chmod(entry.path().c_str(),
                        entry.is_directory() ? (writable ? 0755 : 0555) : (writable ? 0644 : 0444));
        };
        setModes(false);
        setOverride(false);
        const int status = operation();
        setOverride(true);
        setModes(true);
        return status;
    }

    /// As the other user, on the catalogue that every user may write.
    void strangerRuns(const std::string& statement) const
    {
        const std::string catalogue = machine.libraryData("Configuration/DB/Kelto.db");
        ASSERT_TRUE(asStranger([&] {
            try {
                runSql(catalogue, statement);
                return true;
            } catch (...) {
                return false;
            }
        })) << statement;
    }

    bool tookTheElevatedRoute() const { return exists(machine.path("elevated")); }

    /// As an earlier version of the library left its extensions: without the user's record of what their packages
    /// placed, nor the machine's.
    void forgetRecords() const
    {
        fs::remove_all(platform::nativePath(machine.userData("Corvane/Addonry ZQ/Installed")));
        fs::remove_all(
            platform::nativePath(machine.path("Program Files (x86)/Common Files/Corvane/Addonry ZQ/Installed")));
    }

    /// What the attacks aim at must stay as it is.
    Tree aimedAt() const
    {
        Tree tree{{"program", readFile(program)}, {"secret", readFile(secret)}};
        for (const auto& [name, content] : readTree(machine.path("Users/ann/Documents")))
            tree["Documents/" + name] = content;
        return tree;
    }

    const std::string host = machine.hostPath(kBrontel);
    const std::string program = machine.hostPath(kBrontel, "Brontel.exe");
    const std::string letter = machine.home("Documents/letter.txt");
    /// Outside every folder of the machine's, as an ordinary path of the system names it.
    const std::string secret = machine.path("Secrets/key");
    const std::string secretOnZ = [&] {
        std::string path = "Z:" + platform::nativePath(secret);
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }();
};

} // namespace

// Each path column of the extension's rows in turn, for a removal, a disable and an update with raised rights: what
// the rows name beyond what the package placed is refused, and the rest of the work is done. An enable, of a disabled
// extension, places only what the package placed, from where the package has it.
TEST_P(Confinement, EditedRowsOfTheCallersExtensionSteerNoOperationWithRaisedRights)
{
    struct SCase {
        const char* column;
        std::string statement;
    };
    const std::string made = "%\\Brontel 2020\\Tool%N";
    const auto rowsOf = [](const std::string& name) {
        return "(SELECT FileID FROM Tb_ExtFileMap JOIN Tb_ExtBasicInfo USING (ExtID) WHERE ExtName='" + name + "')";
    };
    const std::vector<SCase> cases{
        {"Tb_FilePath.FilePath, to the host's program",
         "UPDATE Tb_FilePath SET FilePath=" + quoted(program) + " WHERE FilePath LIKE '" + made + "\\a.txt'"},
        {"Tb_FilePath.FilePath, to a file outside the machine's folders",
         "UPDATE Tb_FilePath SET FilePath=" + quoted(secretOnZ) + " WHERE FilePath LIKE '" + made + "\\a.txt'"},
        {"Tb_FilePath.FilePath, to the caller's documents, a folder that goes with all it holds",
         "UPDATE Tb_FilePath SET FilePath=" + quoted(machine.home("Documents")) + ", FileType=1 WHERE FilePath LIKE '" +
             made + "'"},
        {"Tb_FilePath.FileType, the made folder goes with all it holds",
         "UPDATE Tb_FilePath SET FileType=1 WHERE FilePath LIKE '" + made + "'"},
        {"Tb_FilePath.FilePath, to the host's own folder, as one that goes with all it holds",
         "UPDATE Tb_FilePath SET FilePath=" + quoted(host) + ", FileType=1 WHERE FilePath LIKE '" + made + "'"},
        {"Tb_FilePath.IsFolder", "UPDATE Tb_FilePath SET IsFolder=0 WHERE FilePath LIKE '" + made + "'"},
        {"Tb_FilePath.FileSrc",
         "UPDATE Tb_FilePath SET FileSrc='..\\..\\..\\Secrets\\key' WHERE FileID IN " + rowsOf("ToolN")},
        {"Tb_ExtFileMap, a row of the host's program linked to the extension",
         "INSERT INTO Tb_FilePath (FileSrc, FilePath) VALUES ('a.txt', " + quoted(program) +
             "); INSERT INTO Tb_ExtFileMap SELECT ExtID, (SELECT max(FileID) FROM Tb_FilePath) FROM Tb_ExtBasicInfo "
             "WHERE ExtName='ToolN'"},
        {"Tb_ExtBasicInfo.FilePath, the stored copy",
         "UPDATE Tb_ExtBasicInfo SET FilePath=" + quoted(program) + " WHERE ExtName='ToolN'"},
        {"Tb_ExtBasicInfo.Icon", "UPDATE Tb_ExtBasicInfo SET Icon=" + quoted(program) + " WHERE ExtName='ToolN'"},
        {"Tb_ExtFileInfo.FileDest", "UPDATE Tb_ExtFileInfo SET FileDest=" + quoted(secretOnZ) +
                                        " WHERE ExtID IN (SELECT ExtID FROM Tb_ExtBasicInfo WHERE ExtName='ToolN')"},
        {"Tb_CustomTokenInfo.TokenValue, to the caller's documents",
         "UPDATE Tb_CustomTokenInfo SET TokenValue=" + quoted(machine.home("Documents")) +
             " WHERE ExtID IN (SELECT ExtID FROM Tb_ExtBasicInfo WHERE ExtName='ToolN')"},
        {"Tb_CustomTokenInfo.TokenValue, to a folder outside the machine's folders",
         "UPDATE Tb_CustomTokenInfo SET TokenValue=" + quoted(platform::parentPath(secretOnZ)) +
             " WHERE ExtID IN (SELECT ExtID FROM Tb_ExtBasicInfo WHERE ExtName='ToolN')"},
        {"Tb_CustomTokenInfo.TokenName, to a token of the host's",
         "UPDATE Tb_CustomTokenInfo SET TokenName='installfolder' WHERE ExtID IN (SELECT ExtID FROM Tb_ExtBasicInfo "
         "WHERE ExtName='ToolN')"},
    };
    const Tree before = aimedAt();
    int number = 0;
    for (const SCase& attack : cases) {
        for (const std::string operation : {"removal", "disable", "update", "enable"}) {
            SCOPED_TRACE(std::string(attack.column) + ", " + operation);
            const std::string name = "Tool" + std::to_string(++number);
            const std::string folder = "Tool" + std::to_string(number);
            const auto package = [&](const std::string& version) {
                return forBrontel(name, version,
                                  "<file-tokens><token name='tool' definition='$installfolder/" + folder +
                                      "'/></file-tokens>" + fileXml("a.txt", "$tool") +
                                      fileXml("b.txt", "$installfolder/" + folder))
                    .files({{"a.txt", version}, {"b.txt", version}});
            };
            ASSERT_EQ(installOf(package("1")), KELTO_OK) << logText();
            ASSERT_EQ(
                sql("SELECT TokenValue FROM Tb_CustomTokenInfo JOIN Tb_ExtBasicInfo USING (ExtID) WHERE ExtName='" +
                    name + "'")
                    .size(),
                1u);
            if (operation == "enable") {
                ASSERT_EQ(operate("disable", name), KELTO_OK) << logText();
            }
            // What the host put into the extension's folder afterwards.
            writeFile(machine.hostPath(kBrontel, folder + "/host.txt"), "the host's");
            std::string statement = attack.statement;
            for (size_t at; (at = statement.find("ToolN")) != std::string::npos;)
                statement.replace(at, 5, name);
            for (size_t at; (at = statement.find("Tool%N")) != std::string::npos;)
                statement.replace(at, 6, folder);
            for (size_t end; (end = statement.find("; ")) != std::string::npos;) {
                strangerRuns(statement.substr(0, end));
                statement.erase(0, end + 2);
            }
            strangerRuns(statement);

            const int status = operation == "update" ? installOf(package("2"))
                                                     : operate(operation == "removal" ? "remove" : operation, name);
            EXPECT_EQ(status, KELTO_OK) << logText();
            // The host's own folder is one that the package placed its folder in, but not as one that goes with all
            // it holds.
            if (attack.statement.starts_with("UPDATE Tb_FilePath SET FilePath")) {
                EXPECT_THAT(logText(), testing::AnyOf(HasSubstr("refused \""),
                                                      HasSubstr("is not what the package placed there, which counts")));
            }
            EXPECT_EQ(aimedAt(), before);
            EXPECT_EQ(readFile(machine.hostPath(kBrontel, folder + "/host.txt")), "the host's");
            EXPECT_TRUE(tookTheElevatedRoute());
            if (operation == "update") {
                EXPECT_EQ(readFile(machine.hostPath(kBrontel, folder + "/b.txt")), "2");
                EXPECT_EQ(operate("remove", name), KELTO_OK) << logText();
            } else if (operation == "enable") {
                EXPECT_EQ(readFile(machine.hostPath(kBrontel, folder + "/b.txt")), "1");
                EXPECT_EQ(operate("remove", name), KELTO_OK) << logText();
            } else if (operation == "disable") {
                EXPECT_FALSE(exists(machine.hostPath(kBrontel, folder + "/b.txt")));
                EXPECT_EQ(operate("remove", name), KELTO_OK) << logText();
            }
            EXPECT_EQ(aimedAt(), before);
            EXPECT_FALSE(exists(machine.hostPath(kBrontel, folder + "/b.txt")));
        }
    }
}

// An extension without a record of what its package placed, as an earlier version of the library installed it, with
// rows that another user edited to name a file outside the machine's folders, another user's documents, the host's
// folder as a whole or the host's own program, for a removal, a disable, an update and an enable with raised rights.
// Where the stored copy is signed by a signer whom the machine trusts, what it places counts in the place of a record,
// and the rest of the work is done. Where it is missing, unsigned or a package of another name, nothing that counts
// says what the package placed: no row in the host's folder steers anything, its files stay, a removal still forgets
// the extension and an enable fails and changes nothing. In the caller's own home his own rights decide, as before.
TEST_P(Confinement, EditedRowsOfAnExtensionWithoutARecordKeepToItsHostsFolders)
{
    const CertificateAuthority authority;
    const TrustedRoots roots(machine, authority);
    const Certificate vendor = authority.issueForSigner("Vendor");
    const std::string made = "%\\Brontel 2020\\Tool%N";
    const std::string toProgram =
        "UPDATE Tb_FilePath SET FilePath=" + quoted(program) + " WHERE FilePath LIKE '" + made + "\\a.txt'";
    const std::vector<std::string> statements{
        "UPDATE Tb_FilePath SET FilePath=" + quoted(secretOnZ) + " WHERE FilePath LIKE '" + made + "\\a.txt'",
        "UPDATE Tb_FilePath SET FilePath=" + quoted(machine.path("Users/bo/Documents")) +
            ", FileType=1 WHERE FilePath LIKE '" + made + "'",
        "UPDATE Tb_FilePath SET FilePath=" + quoted(host) + ", FileType=1 WHERE FilePath LIKE '" + made + "'",
        toProgram,
    };
    enum class ECopy { kMissing, kUnsigned, kOtherName, kTrusted };
    struct SCase {
        std::string statement;
        ECopy copy;
    };
    std::vector<SCase> cases;
    for (const ECopy copy : {ECopy::kUnsigned, ECopy::kTrusted}) {
        for (const std::string& statement : statements)
            cases.push_back({statement, copy});
    }
    cases.push_back({toProgram, ECopy::kMissing});
    cases.push_back({toProgram, ECopy::kOtherName});
    writeFile(machine.path("Users/bo/Documents/letter.txt"), "bo's");
    const auto aimed = [&] {
        Tree tree = aimedAt();
        tree["bo"] = readFile(machine.path("Users/bo/Documents/letter.txt"));
        for (const auto& [name, content] : readTree(host))
            if (name.find("Tool") != 0)
                tree["host/" + name] = content;
        return tree;
    };
    const Tree before = aimed();
    int number = 0;
    for (const SCase& attackCase : cases) {
        const ECopy copy = attackCase.copy;
        const bool counts = copy == ECopy::kTrusted;
        for (const std::string operation : {"removal", "disable", "update", "enable"}) {
            SCOPED_TRACE(attackCase.statement + ", copy " + std::to_string(static_cast<int>(copy)) + ", " + operation);
            const std::string name = "Tool" + std::to_string(++number);
            const std::string folder = "Tool" + std::to_string(number);
            const auto package = [&](const std::string& packageName, const std::string& version) {
                PackageBuilder built = forBrontel(packageName, version,
                                                  fileXml("a.txt", "$installfolder/" + folder) +
                                                      fileXml("b.txt", "$installfolder/" + folder))
                                           .files({{"a.txt", version}, {"b.txt", version}});
                if (copy != ECopy::kUnsigned)
                    built.sign(vendor);
                return built;
            };
            ASSERT_EQ(installOf(package(name, "1")), KELTO_OK) << logText();
            if (operation == "enable") {
                ASSERT_EQ(operate("disable", name), KELTO_OK) << logText();
            }
            forgetRecords();
            writeFile(machine.hostPath(kBrontel, folder + "/host.txt"), "the host's");
            const std::string stored =
                platform::nativePath(sql("SELECT FilePath FROM Tb_ExtBasicInfo WHERE ExtName='" + name + "'").at(0));
            // The store is open to every user.
            if (copy == ECopy::kMissing)
                fs::remove(stored);
            else if (copy == ECopy::kOtherName)
                writeFile(stored, readFile(writePackage(package("Other" + name, "1"))));
            std::string statement = attackCase.statement;
            for (size_t at; (at = statement.find("Tool%N")) != std::string::npos;)
                statement.replace(at, 6, folder);
            strangerRuns(statement);
            const Tree placed = readTree(machine.hostPath(kBrontel, folder));

            const int status = operation == "update" ? installOf(package(name, "2"))
                                                     : operate(operation == "removal" ? "remove" : operation, name);
            EXPECT_EQ(aimed(), before);
            EXPECT_EQ(readFile(machine.hostPath(kBrontel, folder + "/host.txt")), "the host's");
            if (counts) {
                EXPECT_EQ(status, KELTO_OK) << logText();
                // The host's own folder is one that the package places its folder in, but not as one that goes with
                // all it holds.
                EXPECT_THAT(logText(), testing::AnyOf(HasSubstr("(as its stored copy tells) places nothing there"),
                                                      HasSubstr("is not what the package placed there, which counts")));
                const char* const left = operation == "update" ? "2" : operation == "enable" ? "1" : "<missing>";
                EXPECT_EQ(readFile(machine.hostPath(kBrontel, folder + "/b.txt")), left);
            } else if (operation == "enable") {
                EXPECT_EQ(status, copy == ECopy::kMissing ? KELTO_E_FILE_NOT_FOUND : KELTO_E_BAD_SIGNATURE)
                    << logText();
                EXPECT_EQ(readTree(machine.hostPath(kBrontel, folder)), placed);
                EXPECT_EQ(enabledStateOf(name), 0);
            } else {
                EXPECT_EQ(status, KELTO_OK) << logText();
                EXPECT_THAT(logText(), HasSubstr("no record and no trusted copy of the package says that it placed"));
                EXPECT_EQ(readFile(machine.hostPath(kBrontel, folder + "/b.txt")), operation == "update" ? "2" : "1");
                EXPECT_EQ(enabledStateOf(name), operation == "removal" ? -1 : operation == "disable" ? 0 : 1);
            }
            if (operation != "removal") {
                EXPECT_EQ(operate("remove", name), KELTO_OK) << logText();
            }
            EXPECT_EQ(aimed(), before);
        }
    }

    // What the caller placed in his own home goes as his own rights let it, whatever the copy.
    const auto inHome = forBrontel("Own", "1", fileXml("a.txt", "$userdatafolder/Own")).file("a.txt", "a");
    ASSERT_EQ(installOf(inHome), KELTO_OK) << logText();
    forgetRecords();
    ASSERT_TRUE(exists(machine.userData("Own/a.txt")));
    EXPECT_EQ(operate("remove", "Own"), KELTO_OK) << logText();
    EXPECT_FALSE(exists(machine.userData("Own/a.txt")));
    EXPECT_EQ(enabledStateOf("Own"), -1);
}

// An extension that another user installed in a host's folder is every user's: the caller's removal of it keeps to what
// its package placed, as the record that its install left where only administrators write tells, whatever another
// user made of its rows.
TEST_P(Confinement, AnExtensionInAHostsFolderKeepsToItsRecordForEveryUser)
{
    withInstallOfAnotherUser("bo", [&] {
        installed(forBrontel("Shared", "1",
                             fileXml("a.txt", "$installfolder/Shared") + fileXml("b.txt", "$installfolder/Shared"))
                      .files({{"a.txt", "a"}, {"b.txt", "b"}}));
    });
    strangerRuns("UPDATE Tb_FilePath SET FilePath=" + quoted(program) +
                 " WHERE FilePath LIKE '%\\Brontel 2020\\Shared\\a.txt'");
    const Tree before = aimedAt();

    EXPECT_EQ(operate("remove", "Shared"), KELTO_OK) << logText();
    EXPECT_EQ(aimedAt(), before);
    EXPECT_THAT(logText(), HasSubstr("refused \"" + program));
    EXPECT_FALSE(exists(machine.hostPath(kBrontel, "Shared/b.txt")));
    EXPECT_EQ(enabledStateOf("Shared"), -1);
}

// Another package of the same signer, an older version or another build of the installed one, put in the place of the
// stored copy of a disabled extension: the enable refuses it and changes nothing, and takes the copy that was installed
// once it is back.
TEST_P(Confinement, AStoredCopyCountsOnlyWhenItIsThePackageThatWasInstalled)
{
    const CertificateAuthority authority;
    const TrustedRoots roots(machine, authority);
    const Certificate vendor = authority.issueForSigner("Vendor");
    const auto tool = [&](const std::string& version, const std::string& content) {
        return forBrontel("Tool", version, fileXml("a.txt", "$installfolder/Tool")).file("a.txt", content).sign(vendor);
    };
    const std::string older = readFile(writePackage(tool("1", "older")));
    const std::string otherBuild = readFile(writePackage(tool("2", "another build")));
    ASSERT_EQ(installOf(tool("2", "installed")), KELTO_OK) << logText();
    ASSERT_EQ(operate("disable", "Tool"), KELTO_OK) << logText();
    const Texts stored = sql("SELECT FilePath FROM Tb_ExtBasicInfo WHERE ExtName='Tool'");
    ASSERT_EQ(stored.size(), 1u);
    const std::string copy = platform::nativePath(stored[0]);
    const std::string installed = readFile(copy);

    for (const std::string* replacement : {&older, &otherBuild}) {
        SCOPED_TRACE(replacement == &older ? "an older version" : "another build of the version");
        // Where the store lets the other user write the copy; elsewhere, as if it did.
        if (!asStranger([&] { return bool(std::ofstream(copy, std::ios::binary | std::ios::trunc) << *replacement); }))
            writeFile(copy, *replacement);
        acceptChanges();
        EXPECT_EQ(operate("enable", "Tool"), KELTO_E_BAD_SIGNATURE) << logText();
        EXPECT_EQ(changes(), Tree{});
        EXPECT_EQ(enabledStateOf("Tool"), 0);
        EXPECT_THAT(logText(), HasSubstr("is not the package that was installed"));
    }
    writeFile(copy, installed);
    ASSERT_EQ(operate("enable", "Tool"), KELTO_OK) << logText();
    EXPECT_EQ(readFile(machine.hostPath(kBrontel, "Tool/a.txt")), "installed");

    // An unsigned package is known by all of its files.
    const auto plain = [&](const std::string& content) {
        return forBrontel("Plain", "1", fileXml("p.txt", "$installfolder/Plain")).file("p.txt", content);
    };
    const std::string otherPlain = readFile(writePackage(plain("another build")));
    ASSERT_EQ(installOf(plain("installed")), KELTO_OK) << logText();
    ASSERT_EQ(operate("disable", "Plain"), KELTO_OK) << logText();
    const std::string plainCopy =
        platform::nativePath(sql("SELECT FilePath FROM Tb_ExtBasicInfo WHERE ExtName='Plain'").at(0));
    writeFile(plainCopy, otherPlain);
    acceptChanges();
    EXPECT_EQ(operate("enable", "Plain"), KELTO_E_BAD_SIGNATURE) << logText();
    EXPECT_EQ(changes(), Tree{});
}

// The list of what the library made in a user's home on the hosts' behalf lies in that user's store, where the user can
// write: lines that the user added make an administrator's removal for all users delete nothing outside that home, nor
// anything in it that the user does not own.
TEST_P(Confinement, AUsersListOfMadeFilesSteersNothingOutsideTheirHome)
{
    const std::string change = R"(<files/><configuration-changes><menu-insert appendTo="Menu_File">)"
                               R"(<menuitem id="Added"/></menu-insert></configuration-changes>)";
    withInstallOfAnotherUser("bo", [&] { installed(forBrontel("A", "1", change)); });
    // Bo's home is Bo's own.
    ASSERT_EQ(::system(("chown -R " + std::to_string(kStranger) + ":" + std::to_string(kStranger) + " '" +
                        platform::nativePath(machine.path("Users/bo")) + "'")
                           .c_str()),
              0);
    // What an administrator made in Bo's home is not Bo's to have taken away.
    const std::string notBos = machine.path("Users/bo/AppData/Roaming/Made by the administrator/Inner");
    platform::createFolders(notBos);
    const std::string list = machine.path("Users/bo/AppData/Roaming/Corvane/Addonry ZQ/KL Store/MadeForHosts.txt");
    ASSERT_TRUE(exists(list));
    const std::string hostsFolder = machine.hostPath(kBrontel, "Sub");
    const std::string outside = machine.path("Secrets/empty");
    platform::createFolders(hostsFolder);
    platform::createFolders(outside);
    std::string outsideOnZ = "Z:" + platform::nativePath(outside);
    std::replace(outsideOnZ.begin(), outsideOnZ.end(), '/', '\\');
    const std::string added = readFile(list) + "D\t" + hostsFolder + "\nD\t" + outsideOnZ + "\nD\t" + machine.home() +
                              "\\Documents\\photos\\none\nD\t" + machine.path("Users/bo") +
                              "\\..\\ann\\Documents\\photos\\none\nD\t" + notBos + '\n';
    ASSERT_TRUE(asStranger([&] { return bool(std::ofstream(platform::nativePath(list), std::ios::trunc) << added); }));
    platform::createFolders(machine.home("Documents/photos/none"));

    ASSERT_EQ(operate("removeforall", "A"), KELTO_OK) << logText();
    EXPECT_TRUE(fs::is_directory(platform::nativePath(hostsFolder)));
    EXPECT_TRUE(fs::is_directory(platform::nativePath(outside)));
    EXPECT_TRUE(fs::is_directory(platform::nativePath(machine.home("Documents/photos/none"))));
    EXPECT_TRUE(fs::is_directory(platform::nativePath(notBos)));
    EXPECT_THAT(logText(), HasSubstr("refused \"" + hostsFolder));
    EXPECT_THAT(logText(), HasSubstr("refused \"" + notBos + "\" of \"" + list +
                                     "\": the user whose list it is does not own its folder"));
    EXPECT_FALSE(exists(machine.path("Users/bo/AppData/Roaming/Corvane/Brontel 2020/en_US/Configuration/Menus")));
}

// An administrator's removal for all users, of a copy that a user installed for himself and whose rows another user
// edited: nothing outside that user's home goes, whatever the rows or the user's own record say. The removal of that
// copy fails and changes nothing, and the user removes it himself.
TEST_P(Confinement, ARemovalForAllUsersDeletesNothingOutsideEachHome)
{
    withInstallOfAnotherUser("bo", [&] {
        installed(
            forBrontel("Tool", "1", fileXml("a.txt", "$userdatafolder/Tool") + fileXml("b.txt", "$userdatafolder/Tool"))
                .files({{"a.txt", "a"}, {"b.txt", "b"}}));
    });
    const std::string bos = "%\\Users\\bo\\AppData\\Roaming\\Tool";
    strangerRuns("UPDATE Tb_FilePath SET FilePath=" + quoted(program) + " WHERE FilePath LIKE '" + bos + "\\a.txt'");
    strangerRuns("UPDATE Tb_FilePath SET FilePath=" + quoted(machine.home("Documents")) +
                 ", FileType=1 WHERE FilePath LIKE '" + bos + "'");
    const Tree before = aimedAt();

    // An ordinary caller, even with the elevated route, cannot begin the part in Bo's home: its journal lies there.
    EXPECT_EQ(operate("removeforall", "Tool"), isOrdinary() ? KELTO_E_CREATE_FAILED : KELTO_E_NOT_FOR_ALL_USERS)
        << logText();
    EXPECT_EQ(aimedAt(), before);
    EXPECT_EQ(readFile(machine.path("Users/bo/AppData/Roaming/Tool/b.txt")), "b");
    if (!isOrdinary()) {
        EXPECT_THAT(logText(), HasSubstr("refused \"" + program));
    }

    restartAs("bo");
    EXPECT_EQ(elevated([&] { return remove(handleOf("Tool")); }), KELTO_OK) << logText();
    EXPECT_EQ(aimedAt(), before);
    EXPECT_FALSE(exists(machine.path("Users/bo/AppData/Roaming/Tool/b.txt")));
}

// A journal of the user's own, as a broken or older program of the user's might have left it, that names places outside
// every extension's destinations: a start takes nothing away there and writes nothing there.
TEST_P(Confinement, AStartActsOnlyWhereAnOperationOfTheUsersCouldHaveActed)
{
    const std::string aside = machine.libraryData("Temp/aside");
    writeFile(aside, "overwritten");
    writeFile(machine.path("Secrets/other"), "the machine's other secret");
    platform::createFolders(machine.path("Secrets/empty"));
    const std::string journal = machine.userData("Corvane/Addonry ZQ/Journal/left.journal");
    writeFile(journal, "kelto-journal 1\nplacing\t" + machine.path("Secrets") + "\\\ncreated\t" + secretOnZ +
                           "\nmade\t" + machine.path("Secrets/empty") + "\ncreated\t" +
                           machine.hostPath(kBrontel, "..\\..\\..\\Secrets\\other") + "\nmoved\t" + secret + '\t' +
                           aside + '\n');
    ::chmod(platform::nativePath(journal).c_str(), 0600);
    if (isOrdinary())
        giveTo(journal, kCaller);
    ASSERT_EQ(operate("start"), KELTO_OK) << logText();

    EXPECT_EQ(readFile(secret), "the machine's secret");
    EXPECT_EQ(readFile(machine.path("Secrets/other")), "the machine's other secret");
    EXPECT_TRUE(fs::is_directory(platform::nativePath(machine.path("Secrets/empty"))));
    EXPECT_THAT(logText(), HasSubstr("refused \"moved\" " + secret));
    EXPECT_FALSE(exists(journal));
    EXPECT_FALSE(tookTheElevatedRoute());
}

INSTANTIATE_TEST_SUITE_P(, Confinement, testing::Values(ECaller::kRootHeldToTheModeBits, ECaller::kOrdinaryUser),
                         [](const testing::TestParamInfo<ECaller>& caller) {
                             return caller.param == ECaller::kOrdinaryUser ? "ByAnOrdinaryUser"
                                                                           : "ByRootHeldToTheModeBits";
                         });
