/*
 * Drives the file system layer on a fresh TestMachine for each test: names match in any letter
 * case but keep the spelling they were created with, failures arrive as distinct Poco exceptions,
 * and whole-file reads obey a size limit.
 */
#include "platform/Files.h"
#include "support/TestMachine.h"

#include <Poco/Exception.h>

using namespace kelto_test;
using platform::fileSystem;

TEST(FileSystem, FindsNamesInAnyLetterCaseAndCreatesThemAsSpelt)
{
    const TestMachine machine;
    writeFile(machine.path("Top/Été/One.txt"), "1");
    // Lands in the folder made one line earlier, whose first spelling "Été" stays.
    writeFile(machine.path("TOP/ÉTÉ/two.TXT"), "2");
    EXPECT_THROW(fileSystem().createFile(machine.path("top/été/ONE.txt")), Poco::FileExistsException);
    EXPECT_EQ(readTree(machine.path("top")), (Tree{{"Été/One.txt", "1"}, {"Été/two.TXT", "2"}}));

    fileSystem().removeFile(machine.path("top/été/one.txt"));
    // Removing the file also ends its old spelling, so the new file is listed as oNE.txt.
    writeFile(machine.path("top/été/oNE.txt"), "3");
    ASSERT_TRUE(fileSystem().rename(machine.path("top/été"), machine.path("top/Moved")));
    EXPECT_EQ(readFile(machine.path("TOP/MOVED/ONE.TXT")), "3");
    EXPECT_EQ(readTree(machine.path("top")), (Tree{{"Moved/oNE.txt", "3"}, {"Moved/two.TXT", "2"}}));

    // A name without letters has one spelling, but its folders may be spelt otherwise.
    writeFile(machine.path("Top/Moved/2024/17"), "4");
    EXPECT_EQ(readFile(machine.path("TOP/moved/2024/17")), "4");
    EXPECT_THROW(fileSystem().createFile(machine.path("top/MOVED/2024/17")), Poco::FileExistsException);
    EXPECT_FALSE(fileSystem().status(machine.path("top/moved/2025/17")).exists());
    EXPECT_FALSE(fileSystem().status(machine.path("top/none/more/One.txt")).exists());
}

TEST(FileSystem, FailsWithTheKindThatSaysWhy)
{
    const TestMachine machine;
    writeFile(machine.path("file"), "");
    // A missing last name and a missing folder on the way to it are told apart by the exception.
    EXPECT_THROW(fileSystem().openFile(machine.path("none")), Poco::FileNotFoundException);
    EXPECT_THROW(fileSystem().createFile(machine.path("none/a")), Poco::PathNotFoundException);
    EXPECT_THROW(fileSystem().createFolder(machine.path("file")), Poco::FileExistsException);
    EXPECT_THROW(fileSystem().status(machine.path("a*b")), Poco::PathSyntaxException);
    // Asking below a plain file is answered with "does not exist" and does not throw.
    EXPECT_FALSE(fileSystem().status(machine.path("file/below")).exists());
}

TEST(FileSystem, ReadsAWholeFileOnlyUpToItsBound)
{
    const TestMachine machine;
    writeFile(machine.path("file"), "12345");
    // The bound is inclusive: 5 bytes pass with a bound of 5, and a bound of 4 throws instead of
    // cutting the text short.
    EXPECT_EQ(platform::readFile(machine.path("file"), 5), "12345");
    EXPECT_THROW(platform::readFile(machine.path("file"), 4), platform::FileTooLargeException);
}
