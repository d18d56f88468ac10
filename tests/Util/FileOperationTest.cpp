#include "Util/FileOperation.h"

#include "Util/Context.h"
#include "Util/Utility.h"
#include "support/FaultyFileSystem.h"
#include "support/TestMachine.h"

#include <Poco/Exception.h>

using namespace CORVANE_KELTO;
using namespace kelto_test;

struct FileOperation : ContextTest {
    FileOperation()
    {
        writeFile(at("new.txt"), "new");
        writeFile(at("old.txt"), "old");
        writeFile(at("newer/a/b.txt"), "b");
        writeFile(at("older/keep.txt"), "keep");
    }

    std::string at(const std::string& relative) const { return machine.path("work/" + relative); }
    Tree tree() const { return readTree(at("")); }
};

TEST_F(FileOperation, TellsWhatIsAtAPath)
{
    const std::tuple<int (*)(const std::string&), std::string, int> cases[] = {
        {CFileOperation::exist, " " + at("old.txt") + "\t\n", kOk},
        {CFileOperation::exist, at("none"), kFileNotFound},
        {CFileOperation::exist, "  ", kBadPath},
        {CFileOperation::exist, at("a|b"), kBadPath},
        {CFileOperation::isDirectory, at("older"), kOk},
        {CFileOperation::isDirectory, at("old.txt"), kNotAFolder},
        {CFileOperation::isFile, at("older"), kNotAFile},
        {CFileOperation::isFile, at("none"), kFileNotFound},
        {CFileOperation::isLink, at("older"), kNotALink},
        {CFileOperation::makeDirectory, at("x/y/z"), kOk},
        {CFileOperation::makeDirectory, at("older"), kOk},
        {CFileOperation::makeDirectory, at("old.txt"), kMakeFolderFailed},
        {CFileOperation::makeDirectory, at("old.txt/x"), kMakeFolderFailed},
        {CFileOperation::deleteFile, at("none"), kOk},
    };
    for (const auto& [operation, path, status] : cases) {
        EXPECT_EQ(operation(path), status) << path;
        EXPECT_TRUE(status == kOk || returnData(kKeySourcePath) == path) << path;
    }

    bool isEmpty = false;
    EXPECT_EQ(CFileOperation::directoryIsEmpty(at("x/y/z"), isEmpty), kOk);
    EXPECT_EQ(CFileOperation::directoryIsEmpty(at("none"), isEmpty), kListFailed);
    EXPECT_TRUE(isEmpty);
}

TEST_F(FileOperation, CopyReplacesFilesAndFoldersAndMoveDeletesTheSource)
{
    EXPECT_EQ(CFileOperation::copyFile(at("newer"), at("older")), kOk);
    EXPECT_EQ(CFileOperation::moveFile(at("new.txt"), at("old.txt")), kOk);
    EXPECT_EQ(CFileOperation::copyFile(at("old.txt"), at("newer")), kOk);
    EXPECT_EQ(tree(), (Tree{{"newer", "new"}, {"old.txt", "new"}, {"older/a/b.txt", "b"}}));
}

TEST_F(FileOperation, CopyIntoAFolderKeepsTheFolder)
{
    EXPECT_EQ(CFileOperation::copyFile(at("new.txt"), at("older/")), kOk);
    EXPECT_EQ(readTree(at("older")), (Tree{{"keep.txt", "keep"}, {"new.txt", "new"}}));
}

TEST_F(FileOperation, CopyOrMoveOntoItselfChangesNothing)
{
    const Tree before = tree();
    EXPECT_EQ(CFileOperation::copyFile(at("old.txt"), at("OLD.TXT")), kOk);
    EXPECT_EQ(CFileOperation::moveFile(at("older"), at("")), kOk);
    EXPECT_EQ(CFileOperation::copyFile(at("older"), at("older/inside")), kCopyFailed);
    EXPECT_EQ(tree(), before);
}

TEST_F(FileOperation, AFolderMovedOntoTheFolderThatHoldsItTakesItsPlaceWhole)
{
    writeFile(at("outer/inner/inner/x.txt"), "x");
    writeFile(at("outer/inner/y.txt"), "y");
    EXPECT_EQ(CFileOperation::moveFile(at("outer/inner"), at("outer")), kOk);
    EXPECT_EQ(readTree(at("outer")), (Tree{{"inner/x.txt", "x"}, {"y.txt", "y"}}));
}

TEST_F(FileOperation, AFailedCopyLeavesTheDestinationAsItWas)
{
    const Tree before = tree();
    EXPECT_EQ(CFileOperation::copyFile(at("none"), at("old.txt")), kFileNotFound);
    EXPECT_EQ(CFileOperation::copyFile(at("new.txt"), at("none/a")), kPathNotFound);
    for (const auto& [source, destination] : {std::pair{"new.txt", "old.txt"}, {"newer", "older"}}) {
        const Tree start = tree();
        for (int failing = 1, status = -1; status < 0; ++failing) {
            {
                const FaultyFileSystem faults([calls = 0, failing](auto&, auto&) mutable {
                    if (++calls == failing)
                        throw Poco::FileException("injected");
                });
                status = CFileOperation::copyFile(at(source), at(destination));
            }
            ASSERT_TRUE(status == kOk || tree() == start) << "call " << failing;
        }
    }
    EXPECT_EQ(tree().size(), before.size());
}

TEST_F(FileOperation, EachKindOfFailureHasItsStatusAndPath)
{
    const std::string from = at("new.txt");
    const std::string to = at("old.txt");
    const auto expect = [&](const Poco::Exception& error, int status, const std::string& path) {
        const FaultyFileSystem faults([&](auto& call, auto&) { call == "copyFile" ? error.rethrow() : void(); });
        EXPECT_EQ(CFileOperation::copyFile(from, to), status) << error.displayText();
        EXPECT_EQ(returnData(kKeySourcePath), path) << error.displayText();
    };
    expect(Poco::FileExistsException(), kFileExists, to);
    expect(Poco::PathSyntaxException(), kBadPath, from);
    expect(Poco::FileReadOnlyException(), kReadOnly, to);
    expect(Poco::CreateFileException(), kCreateFailed, to);
    expect(Poco::OpenFileException(), kOpenFailed, from);
    expect(Poco::ReadFileException(), kReadFailed, from);
    expect(Poco::WriteFileException(), kWriteFailed, to);
    expect(Poco::FileException("lock violation"), kLockViolation, to);
    expect(Poco::FileException("sharing violation"), kSharingViolation, to);
    expect(Poco::FileException("other"), kCopyFailed, from);
    EXPECT_EQ(returnData(kKeyDestinationPath), to);
}

TEST_F(FileOperation, AFileThatCannotBeReadIsReportedAndAMissingOneIsNot)
{
    std::string content = "untouched";
    EXPECT_EQ(CUtility::readContentFromFile(at("none"), content), kOk);
    {
        const FaultyFileSystem faults("read", "old.txt");
        EXPECT_EQ(CUtility::readContentFromFile(at("old.txt"), content), kReadFailed);
    }
    EXPECT_EQ(content, "untouched");
    EXPECT_EQ(CUtility::readContentFromFile(at("old.txt"), content), kOk);
    EXPECT_EQ(content, "old");
}

TEST_F(FileOperation, AShortWriteIsReportedAndLeavesTheOldContent)
{
    {
        const FaultyFileSystem faults("write", "");
        EXPECT_EQ(CUtility::writeContentTofile(at("old.txt"), "a longer text"), kWriteFailed);
    }
    EXPECT_EQ(readFile(at("old.txt")), "old");
    const std::string bytes("a\r\n\0b", 5);
    EXPECT_EQ(CUtility::writeContentTofile(at("old.txt"), bytes), kOk);
    EXPECT_EQ(readFile(at("old.txt")), bytes);
    EXPECT_EQ(readTree(machine.libraryData("Temp")), Tree{});
}
