// What the end of the library gives back to the process.
#include "Api/Packages.h"
#include "platform/FileSystem.h"
#include "platform/Program.h"

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<void*> g_watched = nullptr;
std::atomic<int> g_watchedCloses = 0;

} // namespace

// The test program closes libraries through this, so that a test sees who gives a library back and when. The system
// keeps some libraries loaded after their last close, so whether one is still loaded would tell nothing.
extern "C" int dlclose(void* handle)
{
    using Close = int(void*);
    static Close* const close = reinterpret_cast<Close*>(::dlsym(RTLD_NEXT, "dlclose"));
    if (handle == g_watched)
        ++g_watchedCloses;
    return close(handle);
}

namespace kelto_test {
namespace {

/// Null while it is not loaded. Its handle does not change while it stays loaded.
void* signatureLibrary()
{
    const std::string path = platform::nativePath(platform::besideOwnModule("KeltoQbkSign.dll"));
    void* const handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle;
}

using LibraryEnd = LibraryTest;

// The library's end, and not a destructor that the system runs while it unloads the library, gives it back.
TEST_F(LibraryEnd, GivesTheSignatureLibraryBackAndTheNextStartLoadsItAgain)
{
    ASSERT_EQ(signatureLibrary(), nullptr);
    installed(tool("A"));
    g_watched = signatureLibrary();
    ASSERT_NE(g_watched, nullptr);
    g_watchedCloses = 0;
    EXPECT_EQ(KeltoTerminate(), KELTO_OK);
    EXPECT_EQ(g_watchedCloses, 1);

    ASSERT_EQ(start(), KELTO_OK);
    installed(tool("B"));
    EXPECT_EQ(g_watchedCloses, 1);
}

} // namespace
} // namespace kelto_test
