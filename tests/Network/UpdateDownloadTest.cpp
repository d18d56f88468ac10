#include "Network/NetworkTest.h"
#include "Util/Context.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "support/FaultyFileSystem.h"

namespace kelto_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr size_t kBytesPerReport = 819200;

class UpdateDownloadTest : public UpdateTest {
protected:
    /// The status; `localPath` is "untouched" unless the library writes it.
    int download(int handle)
    {
        char buffer[KELTO_PATH_SIZE] = "untouched";
        caller.progress.clear();
        const int status = KeltoDownloadUpdateExtension(handle, &caller.callbacks, buffer);
        localPath = buffer;
        return status;
    }

    const std::string folder = CORVANE_KELTO::CKeltoContext::getUpdateTempFolder();
    std::string localPath;
};

TEST_F(UpdateDownloadTest, InstallsAnUpdateOverHttpAndHttpsWithoutAQuestion)
{
    plain.serve("/Plain.QBK", extension("Plain", "2.0", "").bytes());
    secure.serve("/Secure.qbk", extension("Secure", "2.0", "").bytes());
    plain.redirect("/Moved.qbk", secure.address("/storage?id=7"));
    secure.serve("/storage?id=7", extension("Moved", "2.0", "").bytes());
    const std::map<std::string, int> handles = {
        {"Plain", installedWithUpdate("Plain", plain.address("/Plain.QBK"))},
        {"Secure", installedWithUpdate("Secure", secure.address("/Secure.qbk"))},
        {"Moved", installedWithUpdate("Moved", plain.address("/Moved.qbk"))},
    };
    check();

    for (const auto& [name, handle] : handles) {
        caller.questions.clear();
        caller.progress.clear();
        EXPECT_EQ(KeltoUpdateExtension(handle, &caller.callbacks), KELTO_OK) << logText();
        EXPECT_EQ(placedVersion(name), "2.0");
        EXPECT_EQ(getText(KeltoGetExtensionVersion, handleOf(name)), "2.0");
        EXPECT_THAT(caller.questions, IsEmpty());
        EXPECT_THAT(caller.progress, ElementsAre(testing::Pair(KELTO_PHASE_DOWNLOAD, ElementsAre(100))));
        EXPECT_FALSE(hasUpdate(handle));
        EXPECT_THAT(readTree(folder), IsEmpty());
    }
}

TEST_F(UpdateDownloadTest, ADownloadAloneReportsProgressAndStaysUntilTheNextStart)
{
    const std::string body(kBytesPerReport * 5 / 2, 'x');
    secure.serve("/a/Tool.qbk", body);
    const int handle = installedWithUpdate("Tool", secure.address("/a/Tool.qbk"));
    check();
    writeFile(folder + "\\Tool.qbk", body + "of an earlier download");

    ASSERT_EQ(download(handle), KELTO_OK);
    EXPECT_EQ(localPath, folder + "\\Tool.qbk");
    EXPECT_TRUE(readFile(localPath) == body);
    EXPECT_THAT(caller.progress[KELTO_PHASE_DOWNLOAD], ElementsAre(40, 80, 100));
    EXPECT_EQ(placedVersion("Tool"), "1.0");
    EXPECT_TRUE(hasUpdate(handle));

    restartAs("ann");
    EXPECT_FALSE(exists(folder));
}

TEST_F(UpdateDownloadTest, TheCallerCanCancel)
{
    secure.serve("/Tool.qbk", std::string(kBytesPerReport * 4, 'x'));
    secure.hold("/Tool.qbk", kBytesPerReport * 2);
    const int handle = installedWithUpdate("Tool", secure.address("/Tool.qbk"));
    check();

    caller.progress.clear();
    caller.onProgress = [&](int, int) { return hasUpdate(handle); };
    EXPECT_EQ(KeltoUpdateExtension(handle, &caller.callbacks), KELTO_E_DOWNLOAD_CANCELLED);
    EXPECT_THAT(caller.progress[KELTO_PHASE_DOWNLOAD], ElementsAre(25));
    EXPECT_EQ(placedVersion("Tool"), "1.0");
    EXPECT_TRUE(hasUpdate(handle));
}

TEST_F(UpdateDownloadTest, ABodyThatIsNotKnownToBeWholeIsAFailure)
{
    const std::string package = extension("Tool", "2.0", "").bytes();
    const int handle = installedWithUpdate("Tool", secure.address("/Tool.qbk"));
    check();

    for (const std::string& answer :
         {okResponse(package, package.size() + 1), "HTTP/1.1 200 OK\r\n\r\n" + package,
          "HTTP/1.1 200 OK\r\nContent-Length: many\r\n\r\n" + package,
          std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"), std::string()}) {
        secure.answer("/Tool.qbk", answer);
        EXPECT_EQ(KeltoUpdateExtension(handle, nullptr), KELTO_E_DOWNLOAD_FAILED) << answer.substr(0, 40);
    }

    secure.answer("/Tool.qbk", "HTTP/1.1 200 OK\r\n\r\n" + std::string(kBytesPerReport, 'x'));
    EXPECT_EQ(download(handle), KELTO_E_DOWNLOAD_FAILED);
    EXPECT_EQ(localPath, "untouched");
    EXPECT_THAT(caller.progress[KELTO_PHASE_DOWNLOAD], ElementsAre(0));

    secure.serve("/Tool.qbk", package);
    for (const char* call : {"createFile", "write", "close"}) {
        const FaultyFileSystem disk(call, folder);
        EXPECT_EQ(KeltoUpdateExtension(handle, nullptr), KELTO_E_DOWNLOAD_FAILED) << call;
    }
    EXPECT_EQ(placedVersion("Tool"), "1.0");
    EXPECT_EQ(KeltoUpdateExtension(handle, nullptr), KELTO_OK);
}

TEST_F(UpdateDownloadTest, TheAddressDecidesWhatIsDownloadedAndNeverWhere)
{
    const std::string localPackage = platform::nativePath(writePackage(extension("Tool", "2.0", "")));
    for (const char* target : {"/..%5C..%5Cup.qbk", "/get?file=C:up.qbk", "/get?..\\..\\up.qbk", "/con.qbk", "/a.qbk"})
        plain.serve(target, "package");
    secure.redirect("/down.qbk", plain.address("/a.qbk"));
    const struct {
        std::string address;
        int status;
        std::string name;
    } cases[] = {
        {plain.address("/..%5C..%5Cup.qbk"), KELTO_OK, "..%5C..%5Cup.qbk"},
        {plain.address("/get?file=C:up.qbk"), KELTO_OK, "get_file=C_up.qbk"},
        {plain.address("/get?..\\..\\up.qbk"), KELTO_OK, "up.qbk"},
        {plain.address("/con.qbk"), KELTO_OK, "_con.qbk"},
        // Nothing to download nor to open is no success.
        {"", KELTO_E_DOWNLOAD_FAILED},
        {plain.address("/old.LBK"), KELTO_E_OLD_PACKAGE_FORMAT},
        {secure.address("/down.qbk"), KELTO_E_DOWNLOAD_FAILED},
        {localPackage, KELTO_E_DOWNLOAD_FAILED},
        {"file://" + localPackage, KELTO_E_DOWNLOAD_FAILED},
    };
    std::vector<int> handles;
    for (const auto& update : cases)
        handles.push_back(installedWithUpdate("Tool" + std::to_string(handles.size()), update.address));
    check();

    auto handle = handles.begin();
    for (const auto& update : cases) {
        SCOPED_TRACE(update.address);
        EXPECT_EQ(download(*handle++), update.status);
        if (update.name.empty()) {
            EXPECT_EQ(localPath, update.status == KELTO_OK ? "" : "untouched");
        } else {
            EXPECT_EQ(localPath, platform::joinPath(folder, update.name));
            EXPECT_EQ(readFile(localPath), "package");
        }
    }
    EXPECT_EQ(download(999), KELTO_OK);
    EXPECT_EQ(localPath, "");
}

TEST_F(UpdateDownloadTest, OnlyTheSameExtensionFromTheSamePublisherIsInstalled)
{
    const Certificate publisher = authority.issueForSigner("Publisher");
    secure.serve("/Tool.xml", updateXml("2.0", secure.address("/Tool.qbk")));
    const int handle = installed(extension("Tool", "1.0", secure.address("/Tool.xml")).sign(publisher));
    check();

    const auto update = [] { return extension("Tool", "2.0", ""); };
    const std::pair<const char*, PackageBuilder> forgeries[] = {
        {"another publisher", update().sign(authority.issueForSigner("Somebody Else"))},
        {"the same name, less trusted", update().sign(CertificateAuthority("Stranger").issueForSigner("Publisher"))},
        {"not signed", update()},
        {"changed after signing", update().sign(publisher).file("version.txt", "forged")},
        {"another extension", extension("Other", "2.0", "").sign(publisher)},
    };
    const Tree store = readTree(machine.userData("Corvane/Addonry ZQ/KL Store"));
    for (const auto& [fault, package] : forgeries) {
        SCOPED_TRACE(fault);
        secure.serve("/Tool.qbk", package.bytes());
        EXPECT_EQ(KeltoUpdateExtension(handle, nullptr), KELTO_E_BAD_SIGNATURE);
        EXPECT_EQ(placedVersion("Tool"), "1.0");
        EXPECT_EQ(handleOf("Other"), 0);
        EXPECT_TRUE(readTree(machine.userData("Corvane/Addonry ZQ/KL Store")) == store);
        EXPECT_THAT(readTree(folder), IsEmpty());
        EXPECT_TRUE(hasUpdate(handle));
    }

    secure.serve("/Tool.qbk", update().sign(authority.issueForSigner("Publisher")).bytes());
    EXPECT_EQ(KeltoUpdateExtension(handle, nullptr), KELTO_OK) << logText();
    EXPECT_EQ(placedVersion("Tool"), "2.0");

    EXPECT_EQ(install(extension("Tool", "3.0", "").sign(authority.issueForSigner("Somebody Else"))), KELTO_OK);
}

} // namespace
} // namespace kelto_test
