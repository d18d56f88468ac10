// What the exports add to the manager's work: the lock, the exception barrier, the return data, the second try.
#include "Packages.h"

#include <kelto/failed_installations.hpp>

#include <future>

namespace kelto_test {
namespace {

using namespace testing;
using Frame = LibraryTest;

TEST_F(UnstartedLibraryTest, StartsWithoutATableOrAProgressFunction)
{
    const KeltoInitInfo silent = {};
    for (const KeltoInitInfo* info : {&silent, static_cast<const KeltoInitInfo*>(nullptr)}) {
        EXPECT_EQ(KeltoInit("en_US", nullptr, info), KELTO_OK);
        KeltoTerminate();
    }
}

TEST_F(Frame, ASecondInitFailsAndTheFirstStaysUsable)
{
    caller.progress.clear();

    EXPECT_EQ(start(), KELTO_E_UNEXPECTED);

    EXPECT_THAT(caller.progress[KELTO_PHASE_INIT], ElementsAre(5));
    EXPECT_THAT(logText(), HasSubstr("KeltoInit: caught an exception: Exists: logger: KeltoLog"));
    EXPECT_EQ(install(tool("Tool", forHosts({"Brontel"}))), KELTO_OK);
}

TEST_F(Frame, AnExceptionStopsAtTheInterfaceAndFreesTheLock)
{
    const int handle = installed(tool("Tool"));
    caller.onProgress = [](int, int) -> bool { throw 1; };

    EXPECT_EQ(disable(handle), KELTO_E_UNEXPECTED);

    EXPECT_EQ(std::async(std::launch::async, KeltoDisableExtension, handle, nullptr).get(), KELTO_OK);
}

TEST_F(Frame, ACallbackMayReadOnItsOwnThreadAndAnotherThreadHasToWait)
{
    const int first = installed(tool("First"));
    std::future<int> waiting;
    caller.onProgress = [&](int, int) {
        EXPECT_EQ(getText(KeltoGetExtensionName, first), "First");
        if (!waiting.valid())
            waiting = std::async(std::launch::async, handleOf, "Second");
        return false;
    };

    const int second = installed(tool("Second"));

    // Asked at the start of the install, and answered after it.
    EXPECT_EQ(waiting.get(), second);
}

TEST_F(Frame, FourExportsAnswerAnotherThreadInTheMiddleOfAnOperation)
{
    const int handle = installed(tool("Tool"));
    const auto process = machine.run(kStrobix);
    const auto ask = [] {
        EXPECT_TRUE(KeltoIsProductRunning("Strobix 2020"));
        EXPECT_EQ(returnData("extensionDisplayName"), "Tool");
        EXPECT_STREQ(KeltoGetMessage(KELTO_OK), "succeed");
        KeltoStartCheckUpdate();
    };
    caller.onProgress = [&](int, int) {
        std::async(std::launch::async, ask).get();
        return false;
    };

    EXPECT_EQ(remove(handle), KELTO_OK);

    EXPECT_THAT(caller.progress[KELTO_PHASE_UNINSTALL], Not(IsEmpty()));
}

TEST_F(Frame, ACallbackCannotTerminateTheLibraryUnderItsOperation)
{
    caller.onProgress = [](int, int) { return KeltoTerminate() != KELTO_OK; };

    EXPECT_EQ(enabledState(installed(tool("Tool", forHosts({"Brontel"})))), 1);
}

TEST_F(Frame, ACallbackCannotChangeTheMachineUnderItsOperation)
{
    const std::string package = writePackage(tool("Tool"));
    const std::string other = writePackage(tool("Other"));
    const int otherHandle = installed(tool("Other"));
    const KeltoEntitlementInfo entitlement = {.bazloId = "7"};
    const SFailedExtension failed = {};
    const std::vector<std::function<int()>> changes = {
        [&] { return KeltoInstallExtension(package.c_str(), nullptr, nullptr); },
        [&] { return KeltoInstallExtension(other.c_str(), nullptr, nullptr); },
        [&] { return KeltoInstallExtensionForAll(package.c_str(), nullptr); },
        [&] { return KeltoRemoveExtension(otherHandle, nullptr); },
        [&] { return KeltoRemoveExtensionForAll("Other", nullptr); },
        [&] { return KeltoDisableExtension(otherHandle, nullptr); },
        [&] { return KeltoEnableExtension(otherHandle, nullptr); },
        [&] { return KeltoRemoveBazloExtension(7, nullptr); },
        [&] { return KeltoUpdateExtension(otherHandle, nullptr); },
        [&] {
            char path[KELTO_PATH_SIZE];
            return KeltoDownloadUpdateExtension(otherHandle, nullptr, path);
        },
        [&] { return KeltoSaveEntitlementInfo(&entitlement); },
        [&] { return KeltoUpdateConfigValueByKey("caller's", "value"); },
        [&] { return KeltoInit("en_US", nullptr, nullptr); },
        KeltoMigrationExtensions,
    };
    std::vector<int> answers;
    caller.onProgress = [&](int, int percent) {
        if (percent > 50 && answers.empty()) {
            for (const auto& change : changes)
                answers.push_back(change());
            answers.push_back(KeltoSaveFailedExtensionIntoDB(&failed));
            answers.push_back(KeltoRemoveFailedExtensionFromDB(&failed));
        }
        return false;
    };

    const int handle = installed(tool("Tool"));

    std::vector<int> refused(changes.size(), KELTO_E_IN_CALLBACK);
    refused.insert(refused.end(), {KELTO_E_FAILED, KELTO_E_FAILED});
    EXPECT_EQ(answers, refused);
    EXPECT_EQ(returnData("extensionDisplayName"), "Tool");
    EXPECT_EQ(enabledState(otherHandle), 1);
    EXPECT_EQ(handleOf("Other"), otherHandle);
    EXPECT_THAT(installedFiles(handle), ElementsAre(EndsWith("\\Tools\\Tool.txt")));
    std::string value = "?";
    value.resize(KELTO_NAME_SIZE);
    EXPECT_EQ(KeltoGetConfigValueByKey("caller's", KELTO_NAME_SIZE, value.data()), KELTO_OK);
    EXPECT_STREQ(value.c_str(), "");
    int32_t ids[KELTO_STORE_IDS_SIZE];
    EXPECT_EQ(KeltoGetBazloExtensionIds(ids), KELTO_OK);
    EXPECT_EQ(ids[0], -1);
    EXPECT_THAT(logText(), HasSubstr("KeltoInstallExtension: refused, because it changes the machine"));

    // What the install placed is the catalogue's, and a removal takes all of it away again.
    caller.onProgress = nullptr;
    EXPECT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(remove(otherHandle), KELTO_OK);
    EXPECT_THAT(readTree(machine.userData("Tools")), IsEmpty());
}

TEST_F(Frame, OperationsClearTheReturnDataAndGettersLeaveIt)
{
    const int handle = installed(tool("Tool"));
    const std::string missing = machine.path("missing.qbk");
    const std::vector<std::function<int()>> operations = {
        [&] { return KeltoDisableExtension(handle, nullptr); },
        [&] { return KeltoEnableExtension(handle, nullptr); },
        [&] { return KeltoRemoveExtension(handle, nullptr); },
        [&] { return KeltoInstallExtensionForAll(writePackage(tool("Tool")).c_str(), nullptr); },
        [&] { return KeltoRemoveExtensionForAll("Tool", nullptr); },
        [&] { return KeltoInstallExtension(writePackage(tool("Tool")).c_str(), nullptr, nullptr); },
        KeltoMigrationExtensions,
    };
    for (const auto& operation : operations) {
        EXPECT_EQ(KeltoInstallExtension(missing.c_str(), nullptr, nullptr), KELTO_E_FILE_NOT_FOUND);
        productNames();
        EXPECT_EQ(returnData("msgfilepathsource"), missing);
        EXPECT_EQ(operation(), KELTO_OK);
        EXPECT_NE(returnData("msgfilepathsource"), missing);
    }
}

TEST_F(Frame, APathFromTheReturnDataCanBePassedBackIn)
{
    const std::string path = machine.path("late.qbk");
    ASSERT_EQ(KeltoInstallExtension(path.c_str(), nullptr, nullptr), KELTO_E_FILE_NOT_FOUND);
    tool("Tool").write(path);

    EXPECT_EQ(KeltoInstallExtension(KeltoGetReturnData("msgfilepathsource"), nullptr, nullptr), KELTO_OK);
}

TEST_F(Frame, TheSecondTryOfAnInstallFindsANewHost)
{
    machine.addHost(kBrontel64);

    EXPECT_EQ(install(tool("Tool", forHosts({"Brontel64"}))), KELTO_OK);

    EXPECT_THAT(logText(), AllOf(HasSubstr("reinitializing product list, status = -458!"),
                                 HasSubstr("Product list reinitialized - about to retry install")));
}

TEST_F(Frame, ARefusedInstallAsksTwiceAndLeavesTheHandle)
{
    caller.acceptsLicense = false;
    lastHandle = -7;

    EXPECT_EQ(install(tool("Tool", licensed("Terms"))), KELTO_E_LICENSE_REFUSED);

    EXPECT_THAT(caller.questions, ElementsAre("license Tool", "license Tool"));
    EXPECT_EQ(lastHandle, -7);
}

TEST_F(Frame, AnUnknownHandleIsNoHostsExtension)
{
    EXPECT_EQ(remove(42), KELTO_E_PRODUCT_NOT_FOUND);
    EXPECT_EQ(disable(42), KELTO_E_PRODUCT_NOT_FOUND);
    EXPECT_EQ(enable(42), KELTO_E_DB_NO_ROW);
}

} // namespace
} // namespace kelto_test
