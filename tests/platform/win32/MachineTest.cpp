#include "platform/Machine.h"

#include "Records/Status.h"
#include "Util/Utility.h"
#include "platform/Files.h"
#include "platform/HeldFile.h"
#include "platform/NamedMutex.h"
#include "platform/Path.h"
#include "platform/Program.h"
#include "platform/win32/Shell.h"
#include "support/win32/WindowsTest.h"

#include <Poco/Exception.h>

#include <shellapi.h>
#include <wincrypt.h>

// After wincrypt.h, some of whose macros OpenSSL has to take back.
#include "support/Certificates.h"
#include <openssl/x509.h>

using namespace CORVANE_KELTO;
using namespace kelto_test;
using namespace platform;
using namespace testing;
using win32::toWide;

namespace {

/// The calls that a sandbox answers for Windows, answered by Windows. The test machine is only a place for files.
class RealMachine : public Test {
protected:
    void SetUp() override
    {
        if (!isUnderWine())
            GTEST_SKIP() << "would change the machine that it runs on";
        setEnvironment("KELTO_ROOT", "");
    }

    TestMachine machine;
    /// Tests that run at the same time share the registry.
    const std::string unique = std::to_string(::GetCurrentProcessId());
};

class ProfileEntry {
public:
    ProfileEntry(const std::string& account, const std::string& folder)
        : m_key(toWide(R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList\)" + account))
    {
        const std::wstring value = toWide(folder);
        EXPECT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, m_key.c_str(), L"ProfileImagePath", REG_EXPAND_SZ,
                                    value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    ~ProfileEntry() { ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, m_key.c_str()); }

private:
    std::wstring m_key;
};

/// A root in the user's certificate store, for as long as the object lives.
class InstalledRoot {
public:
    explicit InstalledRoot(const Certificate& root) : m_store(::CertOpenSystemStoreW(0, L"ROOT"))
    {
        unsigned char* encoded = nullptr;
        const auto size = static_cast<DWORD>(i2d_X509(root.x509.get(), &encoded));
        EXPECT_TRUE(::CertAddEncodedCertificateToStore(m_store, X509_ASN_ENCODING, encoded, size, CERT_STORE_ADD_ALWAYS,
                                                       &m_entry));
        OPENSSL_free(encoded);
        ::CertControlStore(m_store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    }
    ~InstalledRoot()
    {
        ::CertDeleteCertificateFromStore(m_entry);
        ::CertCloseStore(m_store, 0);
    }

private:
    HCERTSTORE m_store;
    PCCERT_CONTEXT m_entry = nullptr;
};

bool isTrusted(const Certificate& certificate)
{
    const std::shared_ptr<X509_STORE> store(X509_STORE_new(), X509_STORE_free);
    const std::shared_ptr<X509_STORE_CTX> check(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    EXPECT_TRUE(addTrustedRoots(store.get()));
    X509_STORE_CTX_init(check.get(), store.get(), certificate.x509.get(), nullptr);
    return X509_verify_cert(check.get()) == 1;
}

/// The arguments as a started program reads them.
std::vector<std::string> splitArguments(const std::wstring& parameters)
{
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW((L"program " + parameters).c_str(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(win32::toUtf8(words[i]));
    ::LocalFree(words);
    return arguments;
}

std::string variable(const std::string& name)
{
    return environmentVariable(name).value_or("<unset>");
}

} // namespace

TEST_F(RealMachine, HasItsKnownFoldersWhereTheEnvironmentSaysTheyAre)
{
    const std::string windows = variable("SystemRoot");
    const std::string home = variable("USERPROFILE");
    const std::pair<KnownFolder, std::string> folders[] = {
        {KnownFolder::SystemX86, windows + "\\SysWOW64"},
        {KnownFolder::System, windows + "\\System32"},
        {KnownFolder::Fonts, windows + "\\Fonts"},
        {KnownFolder::Profile, home},
        {KnownFolder::RoamingAppData, variable("APPDATA")},
        {KnownFolder::ProgramData, variable("ProgramData")},
        {KnownFolder::Desktop, home + "\\Desktop"},
        {KnownFolder::Public, variable("PUBLIC")},
        {KnownFolder::Downloads, home + "\\Downloads"},
        {KnownFolder::ProgramFilesX86, variable("ProgramFiles(x86)")},
        {KnownFolder::ProgramFilesCommonX86, variable("CommonProgramFiles(x86)")},
    };
    for (const auto& [id, expected] : folders) {
        std::string path;
        EXPECT_EQ(knownFolder(id, path), 0);
        EXPECT_THAT(path, StrCaseEq(expected));
    }

    setEnvironment("TMP", machine.path("Tëmp"));
    EXPECT_EQ(temporaryFolder(), machine.path("Tëmp"));
    setEnvironment("HOMEDRIVE", "H:");
    setEnvironment("HOMEPATH", "\\zoë");
    EXPECT_EQ(environmentHomeFolder(), "H:\\zoë");
    std::string name;
    EXPECT_NE(universalName(home, name), 0);
}

TEST_F(RealMachine, ListsTheProfilesOfUsersWhoseFoldersExist)
{
    for (const char* user : {"zoë", "%USERNAME%", "service"})
        createFolders(machine.path(user));
    setEnvironment("SystemDrive", machine.path());
    const ProfileEntry entries[] = {{"S-1-5-21-" + unique + "-1", "%SystemDrive%\\zoë\\"},
                                    {"S-1-5-21-" + unique + "-2", machine.path("%USERNAME%")},
                                    {"S-1-5-21-" + unique + "-3", machine.path("deleted")},
                                    {"S-1-5-80-" + unique, machine.path("service")}};
    std::vector<std::string> folders;
    EXPECT_EQ(CUtility::fetchAllUserHomeFolder(folders), kOk);
    std::erase_if(folders, [&](const std::string& folder) { return !folder.starts_with(machine.path()); });
    EXPECT_THAT(folders, ElementsAre(machine.path("zoë"), machine.path("%USERNAME%")));
}

TEST_F(RealMachine, ReadsAVersionFromTheProgramsResource)
{
    unsigned numbers[4] = {};
    EXPECT_EQ(fileVersion(ownModulePath(), numbers), VersionResult::Found);
    EXPECT_THAT(numbers, ElementsAre(7, 3, 40000, 12));
    EXPECT_EQ(fileVersion(testChildPath(), numbers), VersionResult::NoInformation);
    EXPECT_EQ(fileVersion(machine.path("none.exe"), numbers), VersionResult::NoInformation);
}

TEST_F(RealMachine, TrustsTheRootsOfItsCertificateStore)
{
    const CertificateAuthority authority("Root " + unique);
    const Certificate server = authority.issueForServer();
    EXPECT_FALSE(isTrusted(server));
    const InstalledRoot root(authority.certificate());
    EXPECT_TRUE(isTrusted(server));
}

// Wine keeps no rights list but what the mode bits can say of all users, so what it shows is that the files stay their
// owners' own.
TEST_F(RealMachine, OpensSharedFoldersToAllUsersAndLeavesTheFilesInThemTheirOwnersToChange)
{
    const std::string shared = machine.path("shared é & %TMP%");
    writeFile(shared + "\\kept.txt", "kept");
    writeFile(shared + "\\deeper\\kept.txt", "kept");
    writeFile(machine.path("catalogue.db"), "rows");
    EXPECT_EQ(grantAllUsers(shared), GrantResult::Started);
    EXPECT_EQ(grantAllUsers(machine.path("catalogue.db")), GrantResult::Started);
    for (const char* file : {"\\kept.txt", "\\deeper\\kept.txt"}) {
        std::string why;
        EXPECT_TRUE(isOwnFile(shared + file, why)) << file << ": " << why;
    }
    EXPECT_EQ(grantAllUsers(machine.home() + '\\'), GrantResult::Started);
    EXPECT_EQ(grantAllUsers(machine.path("a\" /reset \"")), GrantResult::PathNotConvertible);
    EXPECT_EQ(grantAllUsers(machine.path(std::string(1024, 'x'))), GrantResult::PathNotConvertible);
}

TEST(WindowsPrograms, GetEachArgumentAsItWasGiven)
{
    for (const char* argument : {"", "a b", "ends\\", "ends\\\\", "\"", "a\\\"b", "a\\b", "日本"})
        EXPECT_THAT(splitArguments(win32::quoteArgument(argument) + L" next"), ElementsAre(argument, "next"));
}

TEST(WindowsPrograms, GiveTheirOutputAndAreEndedWhenTheirTimeRunsOut)
{
    using namespace std::chrono_literals;
    const ProgramResult done = runProgram(testChildPath(), {"wait"}, 120s);
    EXPECT_EQ(done.output, "+");
    EXPECT_EQ(done.exitCode, 0);

    // This copy waits for the lock that the test holds.
    const TestMachine machine;
    const std::string program = machine.path("stuck.exe");
    replaceWithCopy(testChildPath(), program);
    NamedMutex mutex("KeltoProcessMutex");
    mutex.lock();
    EXPECT_TRUE(runProgram(program, {"lock"}, 500ms).timedOut);
    EXPECT_FALSE(isProgramRunning(program));
    EXPECT_THROW(runProgram(machine.path("none.exe"), {}, 1s), Poco::SystemException);
}
