// What the end of the library gives back to the process.
#include "Api/Packages.h"
#include "platform/FileSystem.h"
#include "platform/Program.h"

#include <dlfcn.h>

namespace kelto_test {
namespace {

bool isSignatureLibraryLoaded()
{
    const std::string path = platform::nativePath(platform::besideOwnModule("KeltoQbkSign.dll"));
    void* const handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

using LibraryEnd = LibraryTest;

// The library's end, and not a destructor that the system runs while it unloads the library, gives it back.
TEST_F(LibraryEnd, GivesTheSignatureLibraryBackAndTheNextStartLoadsItAgain)
{
    ASSERT_FALSE(isSignatureLibraryLoaded());
    installed(tool("A"));
    EXPECT_TRUE(isSignatureLibraryLoaded());
    EXPECT_EQ(KeltoTerminate(), KELTO_OK);
    EXPECT_FALSE(isSignatureLibraryLoaded());

    ASSERT_EQ(start(), KELTO_OK);
    installed(tool("B"));
    EXPECT_TRUE(isSignatureLibraryLoaded());
}

} // namespace
} // namespace kelto_test
