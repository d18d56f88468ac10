/*
 * Checks how the catalogue records installed files: one row per path, and a link from each
 * extension to the paths it uses. The plain tests cover storing, listing and walking these files.
 * FileLinksTest then runs the same changes with and without an open transaction, because the links
 * are answered from different places in the two cases and must agree. File ids are given in order
 * of insertion, and the expected values rely on that.
 */
#include "CatalogueTest.h"

#include <optional>

namespace kelto_test {
namespace {

using testing::Field;
using testing::FieldsAre;

SInstalledFileInfo folder(const std::string& path)
{
    return {.FilePath = path, .IsFolder = true};
}

auto hasPath(const std::string& path)
{
    return Field(&SInstalledFileInfo::FilePath, path);
}

using InstalledFilesTest = CatalogueTest;

TEST_F(InstalledFilesTest, APathIsStoredOnceAndLinkedOnceWhateverTheCaseOfItsLetters)
{
    // The first two paths differ only in case and become file 1, which keeps the source "first".
    // The third is a capital E with an acute accent in UTF-8.
    EXPECT_EQ(db.saveInstalledFiles(1, {{.FileSrc = "first", .FilePath = "D:\\X\\a.js"},
                                        {.FileSrc = "again", .FilePath = "D:\\x\\A.js"},
                                        {.FilePath = "\xC3\x89"}}),
              kOk);
    EXPECT_EQ(db.saveInstalledFiles(1, {{.FilePath = "D:\\X\\a.js"}}), kOk);
    // The small accented letter matches the capital one, so case is ignored beyond ASCII too. Both
    // paths are known, and extension 2 only gains links to files 2 and 1.
    EXPECT_EQ(db.saveInstalledFiles(2, {{.FilePath = "\xC3\xA9"}, {.FileSrc = "later", .FilePath = "d:\\x\\A.JS"}}),
              kOk);
    EXPECT_EQ(db.saveInstalledFiles(3, {}), kOk);
    // The bad entry refuses the whole call, so "good" is not stored either.
    EXPECT_EQ(db.saveInstalledFiles(3, {{.FilePath = "good"}, {.FilePath = "bad", .FileType = kFileTypeNotSet}}),
              kDbError);

    EXPECT_THAT(sql("SELECT FileID,FileSrc,FilePath FROM Tb_FilePath"),
                ElementsAre("1|first|D:\\X\\a.js", "2||\xC3\x89"));
    EXPECT_THAT(sql("SELECT * FROM Tb_ExtFileMap"), UnorderedElementsAre("1|1", "1|2", "2|2", "2|1"));
}

TEST_F(InstalledFilesTest, FilesComeBackWithTheirFlagsAndBeforeTheirFolders)
{
    const std::string deepest = std::string("F\\sub\\") + kAwkwardText;
    // The flags alternate, so two neighbours that were swapped would show. The id 7 is ignored in
    // favour of the next free one, 2, and the third field comes back empty.
    db.saveInstalledFiles(1, {folder("F"),
                              {7, "src", "unstored", deepest, kFileTypePlugin, false, true, false, true, false, true},
                              folder("F\\sub")});
    db.saveInstalledFiles(2, {folder("G")});

    // Starts with a stale element to show that the list is replaced, not added to.
    std::vector<SInstalledFileInfo> files(1);
    EXPECT_EQ(db.getInstalledFiles(1, true, files), kOk);
    // With true, a path comes before the folder that holds it, the order in which they can be
    // deleted. With false, they come in the order of their ids.
    EXPECT_THAT(files,
                ElementsAre(FieldsAre(2, "src", "", deepest, kFileTypePlugin, false, true, false, true, false, true),
                            hasPath("F\\sub"), hasPath("F")));
    db.getInstalledFiles(1, false, files);
    EXPECT_THAT(files, ElementsAre(hasPath("F"), hasPath(deepest), hasPath("F\\sub")));

    int count = 0;
    // Folders are not counted, which leaves the one plug-in file.
    db.getInstalledFilesCount(1, count);
    EXPECT_EQ(count, 1);
    std::vector<std::string> folders;
    db.getAllCreatedFolders(folders);
    EXPECT_THAT(folders, UnorderedElementsAre("F", "F\\sub", "G"));

    sql("DROP TABLE Tb_FilePath");
    EXPECT_EQ(db.getInstalledFiles(1, false, files), kDbError);
    // A failed read keeps the three entries of the last successful one.
    EXPECT_EQ(files.size(), 3u);
}

TEST_F(InstalledFilesTest, TheWalkPassesOverFoldersAndTheFilesOfOthers)
{
    db.saveInstalledFiles(1, {folder("1"), {.FilePath = "2"}, folder("3")});
    db.saveInstalledFiles(2, {{.FilePath = "4"}});
    db.saveInstalledFiles(1, {{.FilePath = "5"}, {.FilePath = "6"}});

    // Each step is extension, file to start from, path expected, next file expected. A start of -1
    // means the first file, and a next of -1 the end. From file 2 the walk goes to 5, past folder
    // 3 and file 4 of extension 2. Starting at either of those, or with an unknown extension,
    // gives an empty path but still kOk.
    const std::tuple<int, int, const char*, int> steps[] = {{1, -1, "2", 5}, {1, 5, "5", 6}, {1, 6, "6", -1},
                                                            {1, 3, "", -1},  {1, 4, "", -1}, {9, -1, "", -1}};
    for (const auto& [extId, fileId, expectedPath, expectedNext] : steps) {
        std::string path = "stale";
        int next = 0;
        EXPECT_EQ(db.getNextInstalledFile(extId, fileId, path, next), kOk);
        EXPECT_THAT(std::tie(path, next), FieldsAre(expectedPath, expectedNext)) << "from " << fileId;
    }
}

/// Inside a transaction the links are answered from memory, outside from the file.
class FileLinksTest : public CatalogueTest, public testing::WithParamInterface<bool> {
protected:
    FileLinksTest()
    {
        // "shared" becomes file 1, linked to all three extensions; "a", "b" and "c" become files
        // 2, 3 and 4. This happens before begin(), so a transaction starts with links already
        // stored.
        for (const char* name : {"a", "b", "c"})
            db.saveInstalledFiles(addExtension(name, {kAnn, kBob}), {{.FilePath = "shared"}, {.FilePath = name}});
        begin();
    }

    void begin()
    {
        if (GetParam())
            transaction.emplace();
    }

    std::vector<int> enabledFor(int fileId)
    {
        std::vector<int> extIds;
        EXPECT_EQ(db.getEnabledExtIdListbyFileId(fileId, extIds), kOk);
        return extIds;
    }

    // Empty when the parameter is false. As a member of the derived class it is destroyed before
    // the CatalogueTest part.
    std::optional<CTransaction> transaction;
};

INSTANTIATE_TEST_SUITE_P(InsideATransaction, FileLinksTest, testing::Bool());

TEST_P(FileLinksTest, TheAnswersFollowEveryChange)
{
    EXPECT_THAT(enabledFor(1), ElementsAre(1, 2, 3));
    db.setExtensionStateById(2, false);
    // Extension 2 is off for Ann but still on for Bob, and one user is enough. Removing Bob's row
    // takes it out of the answer.
    EXPECT_THAT(enabledFor(1), ElementsAre(1, 2, 3));
    db.removeExtensionBasicInfo(2, kBob);
    EXPECT_THAT(enabledFor(1), ElementsAre(1, 3));
    db.removeInstalledFileFromFileMapTbl(1, {1});
    EXPECT_THAT(enabledFor(1), ElementsAre(3));

    EXPECT_TRUE(db.getExtensionCountByFileId(4));
    db.removeExtension(3);
    EXPECT_FALSE(db.getExtensionCountByFileId(4));
    // The path row of "c" outlived extension 3, so extension 1 is linked to the same file 4.
    db.saveInstalledFiles(1, {{.FilePath = "c"}, {.FilePath = "shared"}});
    EXPECT_THAT(enabledFor(4), ElementsAre(1));

    // Removes the path and its links together, including the link of extension 2, which is
    // disabled.
    EXPECT_EQ(db.removeFilePath({1}), kOk);
    EXPECT_FALSE(db.getExtensionCountByFileId(1));
    EXPECT_EQ(transaction ? transaction->commit() : kOk, kOk);
    EXPECT_THAT(sql("SELECT * FROM Tb_ExtFileMap"), UnorderedElementsAre("1|2", "2|3", "1|4"));
    EXPECT_THAT(sql("SELECT FilePath FROM Tb_FilePath"), UnorderedElementsAre("a", "b", "c"));
}

TEST_P(FileLinksTest, NothingIsRememberedOfAnEarlierTransaction)
{
    EXPECT_EQ(db.removeFilePath({2}), kOk);
    // Destroying the transaction without a commit undoes the removal of file 2; without a
    // transaction the removal stands. The check on file 2 below therefore equals the parameter.
    transaction.reset();
    // Adds a link behind the catalogue's back. Links remembered from before would name only
    // extension 2 for file 3, and the removal below would leave this row.
    sql("INSERT INTO Tb_ExtFileMap VALUES(1,3)");

    begin();
    EXPECT_EQ(db.getExtensionCountByFileId(2), GetParam());
    EXPECT_EQ(db.removeFilePath({3}), kOk);
    EXPECT_EQ(transaction ? transaction->commit() : kOk, kOk);
    EXPECT_THAT(sql("SELECT * FROM Tb_ExtFileMap WHERE FileID=3"), IsEmpty());
}

} // namespace
} // namespace kelto_test
