// What another local user can do to the work of an administrator, whose elevated server has all of root's rights. The
// other user is a program that takes an unprivileged user id before it acts (support/stranger).
#include "../ElevationTest.h"

#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Program.h"
#include "support/Certificates.h"
#include "support/OtherUser.h"
#include "support/library/LibraryTest.h"

#include <Poco/Process.h>

#include <filesystem>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kelto_test;
namespace fs = std::filesystem;

namespace {

/// Runs the other user's part and gives its exit code: 0 when all of it worked.
int stranger(const std::string& action, const std::string& path, const std::string& argument)
{
    // The path is converted here and the argument is not, because it may be file content. A caller
    // that passes a path as the argument converts it first.
    const std::vector<std::string> arguments{std::to_string(kStranger), action, platform::nativePath(path), argument};
    Poco::ProcessHandle process =
        Poco::Process::launch(platform::nativePath(platform::besideOwnModule("KeltoTestStranger.exe")), arguments);
    return process.wait();
}

/// For the calling thread alone. A program that it starts has all of root's capabilities again.
void setCapability(int capability, bool isEffective)
{
    // Version 3 of this interface takes two sets of 32 bits each, and process id 0 stands for the
    // calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[2];
    ASSERT_EQ(::syscall(SYS_capget, &header, sets), 0);
    // Reaches the capabilities 0 to 31, which include CAP_DAC_OVERRIDE with number 1 and so the
    // mask 2. The permitted set is left alone, which is why a dropped capability can be taken back
    // later.
    sets[0].effective = isEffective ? sets[0].effective | 1u << capability : sets[0].effective & ~(1u << capability);
    ASSERT_EQ(::syscall(SYS_capset, &header, sets), 0);
}

// An empty suffix matches every entry, folders included. The paths found are native ones.
std::vector<fs::path> below(const std::string& folder, const std::string& suffix)
{
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(platform::nativePath(folder)))
        if (entry.path().string().ends_with(suffix))
            found.push_back(entry.path());
    return found;
}

} // namespace

struct OtherUsers : LibraryTest {
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        // Were a parent folder closed to the other user, its actions would fail for that reason,
        // and the tests would pass without having tried anything.
        if (const std::string closed = folderClosedToOthers(platform::nativePath(machine.path())); !closed.empty())
            GTEST_SKIP() << "another user cannot pass " << closed;
        LibraryTest::SetUp();
        // Runs the real server, with an empty environment.
        setEnvironment("KELTO_ELEVATE", "env -i");
    }

    /// Runs the operation while the caller can write to none of the host's folders, so that the server places.
    int elevated(const std::function<int()>& operation) const
    {
        // Root passes over file modes by CAP_DAC_OVERRIDE, so it takes both steps to deny the
        // caller: modes without write permission and the capability dropped. The modes stay like
        // this afterwards, and the capability alone gives the access back. As it is dropped for
        // this thread only, the operation has to do its file work here.
        const fs::path folder = platform::nativePath(host);
        ::chmod(folder.c_str(), 0555);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            ::chmod(entry.path().c_str(), entry.is_directory() ? 0555 : 0444);
        setCapability(CAP_DAC_OVERRIDE, false);
        const int status = operation();
        setCapability(CAP_DAC_OVERRIDE, true);
        return status;
    }

    /// Signed by a trusted vendor, for the host's own folder.
    PackageBuilder tool(const Tree& files) const
    {
        std::string body = R"(<products><product name="Textorn" version="5"/></products>)";
        // The target folder is the name up to its last slash: "Tool/b.txt" gives
        // "$installfolder/Tool/". For "a.txt" rfind() returns npos, which plus one is 0, so the
        // folder is "$installfolder/".
        for (const auto& [name, content] : files)
            body += fileXml(name, "$installfolder/" + name.substr(0, name.rfind('/') + 1));
        return PackageBuilder().descriptor(descriptorXml("Tool", "1.0", body)).files(files).sign(vendor);
    }

    // What the host's folder should hold in full: the given files and what was there before the
    // test.
    Tree hostWith(Tree files) const
    {
        files.insert(original.begin(), original.end());
        return files;
    }

    int signatureType() const
    {
        int32_t type = 99;
        KeltoGetExtensionSignatureStatus(lastHandle, &type);
        return type;
    }

    // The order of these members matters, as they are initialised from top to bottom: vendor and
    // roots need authority, and original reads the host's folder before anything is installed.
    const CertificateAuthority authority;
    const Certificate vendor = authority.issueForSigner("Vendor");
    const TrustedRoots roots{machine, authority};
    const std::string host = machine.hostPath(kTextorn);
    const Tree original = readTree(host);
    const Tree placed{{"a.txt", "a"}, {"Tool/b.txt", "b"}};
    // The same names as in placed and one other content, so a swap shows in a.txt alone.
    const Tree changed{{"a.txt", "changed"}, {"Tool/b.txt", "b"}};
};

TEST_F(OtherUsers, CannotSwapTheUnpackedPackageWhileTheCallerIsAsked)
{
    const std::string temp = machine.libraryData("Temp");
    const std::string replacement = tool(changed).writeUnpacked(machine.path("replacement"));
    // Proves that the other user can write to the folder itself. A refusal further down then comes
    // from the unpacked folder.
    ASSERT_EQ(stranger("write", temp + "\\own.txt", "every user may write here"), 0);

    // The signature has been checked when the install reports its first step, and the licence is asked next.
    int found = 0;
    // -1 means not tried. The program's exit code then gives 0 for done and 1 for refused.
    int written = -1;
    int swapped = -1;
    caller.onProgress = [&](int phase, int percent) {
        // Waits until the package has been unpacked and checked, and stops trying after the first
        // attempt, since the callback is called many times.
        if (phase == KELTO_PHASE_INSTALL && percent > 30 && swapped < 0) {
            // As the start of any other user's library would.
            platform::grantAllUsers(temp);
            // The package may be unpacked in either place, the shared one or the caller's private
            // one, and the test looks in both.
            for (const std::string& folder : {temp, machine.userData("Corvane/Addonry ZQ/Private")})
                for (const fs::path& unpacked : below(folder, ""))
                    if (unpacked.filename().string().starts_with("TMP_")) {
                        ++found;
                        written = stranger("write", (unpacked / "a.txt").string(), "changed");
                        swapped = stranger("swap", unpacked.string(), platform::nativePath(replacement));
                    }
        }
        return false;
    };
    ASSERT_EQ(elevated([&] { return install(tool(placed)); }), KELTO_OK) << logText();
    // Without this the test would also pass when no unpacked folder was met and nothing had been
    // tried.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(written, 1) << "the other user could not even try";
    EXPECT_EQ(swapped, 1);
    EXPECT_EQ(readTree(host), hostWith(placed));
    EXPECT_EQ(signatureType(), KELTO_SIGNATURE_TRUSTED);
    // The unpacked files are gone after the install, and the other user's file is left alone.
    EXPECT_EQ(readTree(temp), (Tree{{"own.txt", "every user may write here"}}));
}

TEST_F(OtherUsers, CannotHaveTheStoredCopyEnabledInPlaceOfWhatWasInstalled)
{
    ASSERT_EQ(elevated([&] { return install(tool(placed)); }), KELTO_OK) << logText();
    ASSERT_EQ(elevated([&] { return disable(lastHandle); }), KELTO_OK) << logText();
    // The next start opens the store to every user, as the hosts expect.
    restartAs("ann");
    const auto copies = below(machine.libraryData("KL Store"), ".qbk");
    ASSERT_EQ(copies.size(), 1u);
    // Kept for the end of the test, where the untouched copy is put back.
    const std::string installedCopy = readFile(copies[0].string());

    const CertificateAuthority otherRoot("Other Root");
    // The first package carries a signature made for other content, the second none at all. The
    // third is signed correctly and under the known name, but its root is not among the trusted
    // ones, so a check by name alone would accept it.
    const struct {
        const char* what;
        PackageBuilder package;
    } cases[] = {
        {"changed after signing", PackageBuilder(tool(placed)).files(changed)},
        {"not signed", PackageBuilder(tool(changed)).without("META-INF/signatures.xml")},
        {"signed under the same name by an untrusted root",
         PackageBuilder(tool(changed)).sign(otherRoot.issueForSigner("Vendor"))},
    };
    for (const auto& [what, package] : cases) {
        SCOPED_TRACE(what);
        // The replacement has to succeed, because the store is open to every user. What protects
        // the host is the check made when the extension is enabled.
        ASSERT_EQ(stranger("replace", copies[0].string(), platform::nativePath(writePackage(package))), 0);
        EXPECT_EQ(elevated([&] { return enable(lastHandle); }), KELTO_E_BAD_SIGNATURE);
        EXPECT_EQ(readTree(host), original);
        EXPECT_EQ(enabledState(lastHandle), 0);
        // The reported type still tells about the package as it was installed, and not about the
        // file that now lies in the store.
        EXPECT_EQ(signatureType(), KELTO_SIGNATURE_TRUSTED);
    }

    // With the installed copy back, enabling works. The refusals were due to the content, and they
    // did not spoil the entry.
    writeFile(copies[0].string(), installedCopy);
    ASSERT_EQ(elevated([&] { return enable(lastHandle); }), KELTO_OK) << logText();
    EXPECT_EQ(readTree(host), hostWith(placed));
}

TEST_F(OtherUsers, CannotLeadARemovalForAllUsersOutOfTheirHome)
{
    // Ann's own file, which the install replaces and keeps, in her home.
    const std::string tools = machine.path("Users/ann/AppData/Roaming/Tools");
    writeFile(tools + "\\x.txt", "ann's x");
    restartAs("admin");
    const std::string body = R"(<products><product name="Brontel"/></products>)" +
                             fileXml("x.txt", "$userdatafolder/Tools") + fileXml("y.txt", "$userdatafolder/Tools");
    // Both files go to a folder in the user's home, which is therefore the owner's to change,
    // unlike the host's folder.
    const PackageBuilder package =
        PackageBuilder().descriptor(descriptorXml("Tools", "1.0", body)).files({{"x.txt", "x"}, {"y.txt", "y"}});
    ASSERT_EQ(KeltoInstallExtensionForAll(writePackage(package).c_str(), &caller.callbacks), KELTO_OK) << logText();
    ASSERT_EQ(readFile(tools + "\\x.txt"), "x");

    // Holds files with the same names as the package's. A removal that followed the link would
    // delete y.txt here and put Ann's kept file in the place of x.txt.
    const std::string secret = machine.path("ProgramData/Secret");
    writeFile(secret + "\\x.txt", "secret x");
    writeFile(secret + "\\y.txt", "secret y");
    ::chmod(platform::nativePath(secret).c_str(), 0700);
    // Ann's home is hers, and so is what the library keeps there.
    const fs::path home = platform::nativePath(machine.path("Users/ann"));
    ASSERT_EQ(::chown(home.c_str(), kStranger, kStranger), 0);
    // lchown() changes a link itself and not what it points to.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home))
        ASSERT_EQ(::lchown(entry.path().c_str(), kStranger, kStranger), 0);
    // The kept file is found by its content, so the test does not depend on where the library
    // stores it or under which name.
    std::vector<fs::path> kept;
    for (const fs::path& file : below(machine.path("Users/ann"), ""))
        if (fs::is_regular_file(file) && readFile(file.string()) == "ann's x")
            kept.push_back(file);
    ASSERT_EQ(kept.size(), 1u);
    // Ann can alter what would be put back, and with the link also where it would go. Together
    // they would let her choose the content of a file that she cannot write to.
    ASSERT_EQ(stranger("write", kept[0].string(), "chosen by ann"), 0);
    ASSERT_EQ(stranger("link", tools, platform::nativePath(secret)), 0);

    // The removal reports that it could not finish, rather than passing over Ann's home in
    // silence.
    EXPECT_EQ(KeltoRemoveExtensionForAll("Tools", &caller.stateCallbacks), KELTO_E_SHARING_VIOLATION);
    EXPECT_EQ(readTree(secret), (Tree{{"x.txt", "secret x"}, {"y.txt", "secret y"}}));
    // The link is left as it was found, neither followed nor deleted.
    EXPECT_TRUE(fs::is_symlink(platform::nativePath(tools)));
    EXPECT_THAT(logText(), HasSubstr("link in the way"));
    // The trouble in Ann's home does not leave the folder behind in the admin's.
    EXPECT_FALSE(exists(machine.path("Users/admin/AppData/Roaming/Tools")));
}
