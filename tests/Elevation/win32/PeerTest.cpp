/*
 * Checks on Windows who may stand at either end of the pipe between client and elevated server.
 * One test reads the rights that the server's manifest asks for. The others put a foreign user on
 * one side, first as the starter whom a listener expects, then as the owner of an existing pipe,
 * and expect the platform layer to refuse.
 */
#include "../ElevationTest.h"

#include "platform/Program.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Sandbox.h"
#include "platform/win32/Text.h"

#include <future>
#include <sddl.h>

using namespace kelto_test;

struct ElevatedPeers : testing::Test {
    const std::string name = "\\\\.\\pipe\\kelto.test";
    const std::string stranger = "S-1-5-21-1-2-3-54321";
    TestMachine machine;
};

TEST_F(ElevatedPeers, TheServersManifestAsksForAdministratorRights)
{
    const std::wstring path = platform::win32::toWide(platform::besideOwnModule("KeltoEscalatedPrivilegeServer.exe"));
    const HMODULE server = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HRSRC resource = ::FindResourceW(server, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    ASSERT_TRUE(server && resource);
    // The resource is not terminated by a null, hence the explicit size, and it lies in the mapped
    // module, which may be freed only after the comparison.
    const auto* manifest = static_cast<const char*>(::LockResource(::LoadResource(server, resource)));
    EXPECT_THAT(std::string(manifest, ::SizeofResource(server, resource)),
                HasSubstr(R"(level="requireAdministrator")"));
    ::FreeLibrary(server);
}

TEST_F(ElevatedPeers, AListenerTurnsAwayAllButTheStartersUser)
{
    std::unique_ptr<platform::PipeListener> listener;
    ASSERT_EQ(platform::listenOnPipe(name, {::GetCurrentProcessId(), stranger}, listener), platform::kNoError);
    // Accepting blocks, so it runs on a thread of its own. Its result of kErrorAborted after
    // interrupt() shows that the refused client was never handed out as a pipe.
    auto accepted = std::async(std::launch::async, [&] {
        std::unique_ptr<platform::Pipe> pipe;
        return listener->accept(pipe);
    });
    // Hung up on so soon, the client may fail before its first read.
    EXPECT_ANY_THROW(RawEnd(name).shakeHands());
    listener->interrupt();
    EXPECT_EQ(accepted.get(), platform::kErrorAborted);
}

TEST_F(ElevatedPeers, APipeThatAStrangerMadeIsNeitherUsedNorJoined)
{
    SECURITY_ATTRIBUTES security{sizeof security};
    // The descriptor names the stranger as owner but grants everyone full access, so only the
    // owner can be the reason for the refusals below.
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(
        ("O:" + stranger + "D:(A;;GA;;;WD)").c_str(), SDDL_REVISION_1, &security.lpSecurityDescriptor, nullptr));
    const platform::win32::Handle squatter(::CreateNamedPipeW(platform::win32::objectName(name).c_str(),
                                                              PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                                              PIPE_UNLIMITED_INSTANCES, 0, 0, 0, &security));
    ::LocalFree(security.lpSecurityDescriptor);
    if (!squatter)
        GTEST_SKIP() << "needs the right to give an object away, which Wine grants to all";

    std::unique_ptr<platform::Pipe> pipe;
    EXPECT_EQ(platform::connectToPipe(name, platform::kReadWrite, pipe), platform::kErrorAccessDenied);
    std::unique_ptr<platform::PipeListener> listener;
    EXPECT_EQ(platform::listenOnPipe(name, platform::thisProcess(), listener), platform::kErrorAccessDenied);
}
