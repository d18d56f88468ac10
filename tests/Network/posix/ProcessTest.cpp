#include "Network/NetworkTest.h"
#include "platform/FileSystem.h"

#include <Poco/Environment.h>
#include <Poco/Net/ServerSocket.h>

#include <sys/stat.h>
#include <thread>

namespace kelto_test {
namespace {

TEST_F(UpdateTest, OnlyAWebAddressGoesToTheBrowser)
{
    const std::string opener = machine.path("bin/xdg-open");
    writeFile(opener, "#!/bin/sh\necho \"$1\" >>\"$0.log\"\n");
    chmod(platform::nativePath(opener).c_str(), 0755);
    const std::string searchPath = Poco::Environment::get("PATH");
    setEnvironment("PATH", platform::nativePath(machine.path("bin")));

    const std::string page = "HTTP://" + plain.host() + "/Tool.qbk?via=page";
    const int handles[] = {installedWithUpdate("Program", "/bin/true"), installedWithUpdate("File", "file:///bin/true"),
                           installedWithUpdate("Page", page + "\" --page")};
    check();
    for (const int handle : handles)
        EXPECT_EQ(KeltoUpdateExtension(handle, nullptr), KELTO_OK);

    for (int tries = 0; tries < 3000 && !readFile(opener + ".log").ends_with("page\n"); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readFile(opener + ".log"), page + "%22%20--page\n");
    EXPECT_THAT(plain.requests(), testing::IsEmpty());
    setEnvironment("PATH", searchPath);
}

class ExitDeathTest : public LibraryTest {
protected:
    /// A child process sets both threads on `host` and exits without KeltoTerminate.
    void expectCleanExit(const std::string& host)
    {
        installed(PackageBuilder().descriptor(descriptorXml("Tool", "1.0", "<update url=\"https://" + host + "\"/>")));
        KeltoTerminate();
        setEnvironment("KELTO_CONFIG_HOST", host);
        const auto startAndExit = [&] {
            const int status = start();
            KeltoStartCheckUpdate();
            std::exit(status);
        };
        EXPECT_EXIT(startAndExit(), testing::ExitedWithCode(0), "");
    }

    TrustedRoots quickToRead{machine, CertificateAuthority()};
    Poco::Net::ServerSocket silent{Poco::Net::SocketAddress("127.0.0.1", 0)};
};

TEST_F(ExitDeathTest, LetsBusyThreadsFinish)
{
    const std::string refusing = silent.address().toString();
    silent.close();
    expectCleanExit(refusing);
    EXPECT_THAT(logText(), testing::HasSubstr("downloadOndriConfig() failed, status = -262!"));
}

TEST_F(ExitDeathTest, LeavesThreadsThatWaitForAServerBehind)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "all that an unjoined thread has ever touched counts as a race with the exit";
#endif
    expectCleanExit(silent.address().toString());
}

} // namespace
} // namespace kelto_test
