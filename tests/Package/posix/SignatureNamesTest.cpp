// What a Linux folder can hold and unpacking never makes.
#include "Package/SignatureFixture.h"
#include "platform/FileSystem.h"

#include <filesystem>
#include <fstream>

namespace kelto_test {
namespace {

TEST_F(SignatureTest, RefusesNamesThatCouldBeTakenForOthers)
{
    for (const char* name : {"EMPTY", "empty.", "lib\\å b.txt", "two\nlines", "META-INF/SIGNATURES.XML"}) {
        for (const bool isListed : {false, true}) {
            const Tree listed = (isListed ? sample().file(name) : sample()).tree();
            const std::string folder =
                unpack(sample().file("META-INF/signatures.xml", signatureXml(digestList(listed), ann)));
            const std::string file = platform::nativePath(folder) + '/' + name;
            ASSERT_TRUE(std::ofstream(file));
            EXPECT_EQ(verifyFolder(folder), kInvalid) << name;
            std::filesystem::remove(file);
        }
    }
}

TEST_F(SignatureTest, RefusesALinkInPlaceOfAFile)
{
    const std::string folder = unpack(sample().sign(ann).without("empty"));
    writeFile(machine.path("outside"), "");
    std::filesystem::create_symlink("../outside", platform::nativePath(folder + "\\empty"));
    EXPECT_EQ(verifyFolder(folder), kInvalid);
}

} // namespace
} // namespace kelto_test
