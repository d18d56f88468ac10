#pragma once

#include "Manager/ExtensionManager.h"
#include "support/LoopbackServer.h"
#include "support/library/LibraryTest.h"

#include <future>

namespace kelto_test {

inline bool hasUpdate(int handle)
{
    KeltoUpdateInfo record;
    return KeltoGetUpdateInfoByExtId(handle, &record) == KELTO_OK;
}

/// A library that is not started yet, and two servers that it can trust.
class NetworkTest : public UnstartedLibraryTest {
protected:
    /// The library's threads must be gone before the servers are.
    void TearDown() override
    {
        plain.release();
        secure.release();
        KeltoTerminate();
    }

    void placeMarker(const std::string& name) const
    {
        writeFile(machine.userData("Corvane/Addonry ZQ/Configuration/" + name), "");
    }

    /// Calls KeltoTerminate while `server` holds an answer back, and expects it to wait for that.
    static void terminateWhileHeld(LoopbackServer& server)
    {
        server.waitUntilHolding();
        auto terminated = std::async(std::launch::async, KeltoTerminate);
        EXPECT_EQ(terminated.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        server.release();
        EXPECT_EQ(terminated.get(), KELTO_OK);
    }

    CertificateAuthority authority;
    TrustedRoots roots{machine, authority};
    LoopbackServer plain;
    LoopbackServer secure{authority.issueForServer()};
};

/// The same, started.
class UpdateTest : public NetworkTest {
protected:
    void SetUp() override { ASSERT_EQ(start(), KELTO_OK) << logText(); }

    /// A process has one check. ctest gives each test a process; a run of the whole program has to do without.
    static bool takeTheOnlyCheck()
    {
        static bool isTaken = false;
        return !std::exchange(isTaken, true);
    }

    static void check()
    {
        if (!takeTheOnlyCheck())
            return CORVANE_KELTO::CExtensionManager::getInstance().initUpdateInfo();
        KeltoStartCheckUpdate();
        KeltoWaitUpdateComplete();
    }

    /// For Brontel and Strobix. It places one file, which holds its version.
    static PackageBuilder extension(const std::string& name, const std::string& version, const std::string& updateUrl,
                                    const std::string& body = {}, const std::string& attributes = {})
    {
        const std::string common = "<products><product name=\"Brontel\"/><product name=\"Strobix\"/></products>"
                                   "<update method=\"directlink\" url=\"" +
                                   updateUrl + "\"/>" + fileXml("version.txt", "$userdatafolder/" + name);
        PackageBuilder package;
        return package.descriptor(descriptorXml(name, version, common + body, attributes)).file("version.txt", version);
    }

    std::string placedVersion(const std::string& name) const
    {
        return readFile(machine.userData(name + "/version.txt"));
    }

    static std::string updateXml(const std::string& version, const std::string& download, const std::string& more = {})
    {
        return "<ExtensionUpdateInformation><version>" + version + "</version><download>" + download + "</download>" +
               more + "</ExtensionUpdateInformation>";
    }

    /// Installs version 1.0, whose update information names version 2.0 at `download`. Returns the handle.
    int installedWithUpdate(const std::string& name, const std::string& download)
    {
        secure.serve('/' + name + ".xml", updateXml("2.0", download));
        return installed(extension(name, "1.0", secure.address('/' + name + ".xml")));
    }
};

#define NEEDS_THE_ONLY_CHECK()                                                                                         \
    if (!takeTheOnlyCheck())                                                                                           \
    GTEST_SKIP() << "needs a process of its own, as ctest gives it"

} // namespace kelto_test
