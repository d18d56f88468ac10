#include "Network/NetworkTest.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace kelto_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr int kUntouched = 77;

/// The names, or the status as "<3>".
Texts updatesOf(const std::string& specifier)
{
    int32_t count = kUntouched;
    if (const int status = KeltoGetCountOfUpdateExtByProduct(specifier.c_str(), &count)) {
        EXPECT_EQ(count, kUntouched);
        return {'<' + std::to_string(status) + '>'};
    }
    std::vector<KeltoUpdateInfo> records(count + 1);
    EXPECT_EQ(KeltoGetUpdateInfoByProduct(specifier.c_str(), count, records.data()), KELTO_OK);
    Texts names;
    for (int i = 0; i < count; ++i)
        names.emplace_back(records[i].ExtName);
    return names;
}

TEST_F(UpdateTest, TheCheckListsNewerVersionsByProduct)
{
    const int first = installedWithUpdate("First", "");
    plain.redirect("/moved", secure.address("/First.xml"));
    installed(extension("Second", "1.9", plain.address("/moved")));
    PackageBuilder forNoHost;
    forNoHost.descriptor(descriptorXml("Other", "1.0", "<update url=\"" + secure.address("/First.xml") + "\"/>"));
    const int other = installed(forNoHost);
    EXPECT_THAT(updatesOf(kBrontel.specifier), ElementsAre("<3>"));
    EXPECT_FALSE(hasUpdate(first));

    check();
    EXPECT_THAT(updatesOf(kBrontel.specifier), ElementsAre("First", "Second"));
    EXPECT_THAT(updatesOf(kStrobix.specifier), ElementsAre("First", "Second"));
    EXPECT_THAT(updatesOf(kFolvane.specifier), ElementsAre("<3>"));
    EXPECT_THAT(updatesOf("unknown"), IsEmpty());
    EXPECT_THAT(updatesOf("VProduct"), ElementsAre("Other"));
    EXPECT_TRUE(hasUpdate(other));

    KeltoUpdateInfo record = {kUntouched};
    EXPECT_EQ(KeltoGetUpdateInfoByProduct(kBrontel.specifier.c_str(), 1, &record), KELTO_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(KeltoGetUpdateInfoByProduct(kFolvane.specifier.c_str(), 1, &record), KELTO_NO_UPDATE_INFO);
    EXPECT_EQ(KeltoGetUpdateInfoByExtId(999, &record), KELTO_E_FAILED);
    EXPECT_EQ(record.ExtID, kUntouched);

    restartAs("ann");
    EXPECT_FALSE(hasUpdate(first));
}

TEST_F(UpdateTest, ARecordDescribesBothVersionsInTheLibrarysLocale)
{
    const std::string address = plain.address("/tool.xml");
    plain.serve("/tool.xml", updateXml("2.0.1", "https://example.invalid/a.qbk",
                                       "<version>9</version><description url=\"https://example.invalid/news\">"
                                       "<b>New</b> &amp; <![CDATA[<better>]]>" +
                                           std::string(2000, '!') + "</description>"));
    PackageBuilder package = extension("Tool", "1.0", "  " + address + ' ', "<author name=\"Ann\"/>",
                                       "name_resid=\"name\" ismultilingual=\"true\"");
    package.file("extension.lbd_Resources/de_DE.xml", "<r><set><str name=\"name\"><val>Werkzeug</val></str></set></r>");
    const int handle = installed(package);
    restartAs("ann", "de_DE");
    check();

    KeltoUpdateInfo record;
    std::memset(&record, '?', sizeof record);
    ASSERT_EQ(KeltoGetUpdateInfoByExtId(handle, &record), KELTO_OK) << logText();
    EXPECT_EQ(record.ExtID, handle);
    EXPECT_EQ(record.UserID, 1);
    EXPECT_THAT((Texts{record.ExtName, record.ExtVersion, record.UpdateURL, record.NewVersion, record.DownloadURL,
                       record.DescriptionURL, record.DisplayName, record.Author}),
                ElementsAre("Tool", "1.0", address, "2.0.1", "https://example.invalid/a.qbk",
                            "https://example.invalid/news", "Werkzeug", "Ann"));
    EXPECT_EQ(record.Description, ("New & <better>" + std::string(2000, '!')).substr(0, 1023));
    EXPECT_EQ(record.Author[sizeof record.Author - 1], '\0');
}

TEST_F(UpdateTest, InformationThatIsUselessOrUnsafeGivesNoRecordAndStopsNothing)
{
    const std::string newer = updateXml("2.0", "");
    const std::string localFile = machine.path("update.xml");
    writeFile(localFile, newer);
    LoopbackServer impostor(CertificateAuthority("Stranger").issueForServer());
    impostor.serve("/newer", newer);
    plain.serve("/newer", newer);
    plain.serve("/same", updateXml("1.0", ""));
    plain.serve("/older", updateXml("0.9", ""));
    plain.serve("/empty", "");
    plain.serve("/other-root", "<Update><version>2.0</version></Update>");
    plain.answer("/cut", okResponse(newer.substr(0, newer.size() - 1), newer.size()));
    plain.redirect("/to-file", "file://" + platform::nativePath(localFile));
    secure.redirect("/to-http", plain.address("/newer"));

    int number = 0;
    for (const std::string& address :
         {plain.address("/same"), plain.address("/older"), plain.address("/empty"), plain.address("/other-root"),
          plain.address("/cut"), plain.address("/missing"), plain.address("/to-file"), secure.address("/to-http"),
          impostor.address("/newer"), platform::nativePath(localFile), "file://" + platform::nativePath(localFile)})
        installed(extension("Tool" + std::to_string(++number), "1.0", address));
    installed(extension("Last", "1.0", plain.address("/newer")));

    check();
    EXPECT_THAT(updatesOf(kBrontel.specifier), ElementsAre("Last"));
    EXPECT_THAT(logText(), HasSubstr("the thread of checking update completed, status = 0"));
}

class RefusedCheckTest : public UpdateTest, public testing::WithParamInterface<const char*> {};

TEST_P(RefusedCheckTest, IsNeverMadeUpFor)
{
    NEEDS_THE_ONLY_CHECK();
    installedWithUpdate("Tool", "");
    if (GetParam() == std::string("BeforeInit"))
        KeltoTerminate();
    else
        placeMarker(GetParam());
    EXPECT_TRUE(KeltoStartCheckUpdate());

    restartAs("bob");
    EXPECT_TRUE(KeltoStartCheckUpdate());
    KeltoWaitUpdateComplete();
    EXPECT_THAT(secure.requests(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(, RefusedCheckTest, testing::Values("NoAccessInternet", "NoCheckUpdate", "BeforeInit"),
                         [](const auto& test) { return std::string(test.param); });

/// One of each way into the library: with the process lock, and without it.
void callGetters(int handle)
{
    EXPECT_EQ(getText(KeltoGetExtensionName, handle), "Slow");
    KeltoUpdateInfo records[16];
    EXPECT_GE(KeltoGetUpdateInfoByProduct(kStrobix.specifier.c_str(), 16, records), KELTO_OK);
    hasUpdate(handle);
    KeltoStartCheckUpdate();
    KeltoGetReturnData("msgtoken");
    EXPECT_FALSE(KeltoIsProductRunning("Others"));
}

TEST_F(UpdateTest, TheLibraryStaysUsableFromThreadsAndCallbacksWhileTheCheckRuns)
{
    NEEDS_THE_ONLY_CHECK();
    const int slow = installedWithUpdate("Slow", "");
    for (const char* name : {"A", "B", "C"})
        installedWithUpdate(name, "");
    secure.hold("/Slow.xml");
    EXPECT_FALSE(KeltoStartCheckUpdate());
    secure.waitUntilHolding();

    std::atomic<bool> isDone = false;
    const auto keepAsking = [&] {
        for (; !isDone; std::this_thread::sleep_for(std::chrono::milliseconds(1)))
            callGetters(slow);
    };
    std::thread readers[] = {std::thread(keepAsking), std::thread(keepAsking)};
    std::thread waiter(KeltoWaitUpdateComplete);
    caller.onProgress = [&](int, int) {
        callGetters(slow);
        return false;
    };
    const int during = installed(extension("During", "1.0", ""));
    EXPECT_FALSE(KeltoStartCheckUpdate());

    secure.release();
    while (!KeltoStartCheckUpdate()) {
        EXPECT_EQ(disable(during), KELTO_OK);
        EXPECT_GE(enable(during), KELTO_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    KeltoWaitUpdateComplete();
    isDone = true;
    waiter.join();
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_THAT(updatesOf(kStrobix.specifier), testing::UnorderedElementsAre("Slow", "A", "B", "C"));
}

TEST_F(UpdateTest, TerminateWaitsForASlowFetch)
{
    NEEDS_THE_ONLY_CHECK();
    const int handle = installedWithUpdate("Slow", "");
    secure.hold("/Slow.xml");
    EXPECT_FALSE(KeltoStartCheckUpdate());

    terminateWhileHeld(secure);
    EXPECT_THAT(logText(), HasSubstr("the thread of checking update completed, status = 0"));

    ASSERT_EQ(start(), KELTO_OK);
    EXPECT_TRUE(KeltoStartCheckUpdate());
    EXPECT_FALSE(hasUpdate(handle));
}

TEST_F(UpdateTest, TerminateStopsAFetchThatTricklesAndAnOversizedDocumentGivesNoRecord)
{
    NEEDS_THE_ONLY_CHECK();
    using namespace std::chrono_literals;
    const int oversized = installedWithUpdate("Oversized", "");
    secure.serve("/Oversized.xml",
                 updateXml("2.0", "", "<description>" + std::string(4 << 20, 'x') + "</description>"));
    const int endless = installedWithUpdate("Endless", "");
    secure.trickle("/Endless.xml", 1s);
    EXPECT_FALSE(KeltoStartCheckUpdate());
    std::this_thread::sleep_for(300ms);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KeltoTerminate(), KELTO_OK);
    // It is meant to take about a second; the margin is for slow machines.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_THAT(logText(), AllOf(HasSubstr("the answer is larger than 4194304 bytes"),
                                 HasSubstr("parseUpdateXmlInfo: Net Exception: the library is ending")));
    ASSERT_EQ(this->start(), KELTO_OK);
    EXPECT_FALSE(hasUpdate(oversized));
    EXPECT_FALSE(hasUpdate(endless));
}

TEST_F(UpdateTest, ACallbackCanNeitherWaitForTheCheckNorTerminate)
{
    NEEDS_THE_ONLY_CHECK();
    const int handle = installedWithUpdate("Tool", "");
    caller.onProgress = [&](int, int) {
        EXPECT_FALSE(KeltoStartCheckUpdate());
        KeltoWaitUpdateComplete();
        KeltoTerminate();
        return false;
    };
    installed(extension("During", "1.0", ""));
    KeltoWaitUpdateComplete();
    EXPECT_TRUE(hasUpdate(handle));
}

} // namespace
} // namespace kelto_test
