#include "Package/Unpackager.h"

#include "Util/Context.h"
#include "platform/Path.h"
#include "support/FaultyFileSystem.h"
#include "support/TestMachine.h"
#include "support/ZipWriter.h"

#include <Poco/Exception.h>

#include <random>
#include <thread>

namespace kelto_test {
namespace {

using namespace CORVANE_KELTO;
using testing::HasSubstr;

const ZipStyle kStored{.isDeflated = false};

/// Bytes that do not compress.
std::string noise(size_t size)
{
    std::mt19937 random;
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

/// Overwrites bytes at `offset` from the last `mark`.
std::string patched(std::string archive, const std::string& mark, size_t offset, const std::string& bytes)
{
    return archive.replace(archive.rfind(mark) + offset, bytes.size(), bytes);
}

class UnpackagerTest : public ContextTest {
protected:
    int unpack(KeltoProgressFn progress = nullptr, void* listener = nullptr)
    {
        return CExtensionUnpackager::decompressQbkFile(package, progress, 10, 30, listener, KELTO_PHASE_ENABLE, folder);
    }

    void expectRefused()
    {
        context().clearReturnData();
        EXPECT_EQ(unpack(), kUnpackFailed);
        EXPECT_EQ(returnData("msgfilepathsource"), package);
        EXPECT_EQ(folder.path(), "");
        EXPECT_EQ(readTree(machine.libraryData()), (Tree{{"Temp/", ""}}));
    }

    const std::string package = machine.path("Tool.qbk");
    CTempPath folder;
};

TEST_F(UnpackagerTest, ReadsEveryStyleOfArchive)
{
    const Tree tree = {{"a.txt", "A"},           {"empty", ""},
                       {"lib/deep/å 日本", "B"}, {"lib/noise", noise(600'000)},
                       {"nothing/", ""},         {"zeros", std::string(3 * 256 * 1024, '\0')}};
    std::vector<ZipItem> items = {{"./", ""}, {"lib/", ""}};
    for (const auto& [name, content] : tree)
        items.push_back({name, content});

    for (int variant = 0; variant < 8; ++variant) {
        SCOPED_TRACE(variant);
        writeFile(package, makeZip(items, {(variant & 1) != 0, (variant & 2) != 0, (variant & 4) != 0, "a comment"}));
        ASSERT_EQ(unpack(), kOk);
        EXPECT_THAT(folder.path(), testing::StartsWith(machine.userData("Corvane/Addonry ZQ/Private/TMP_")));
        EXPECT_TRUE(readTree(folder.path()) == tree);
    }
    folder = CTempPath();
    EXPECT_EQ(readTree(machine.userData("Corvane/Addonry ZQ/Private")), Tree{});
}

TEST_F(UnpackagerTest, TakesEitherSeparatorAndFoldersInAnyLetterCase)
{
    writeFile(package, makeZip({{"Lib\\a..b", "A"}, {"lib/", ""}, {"LIB/./c", "C"}}));
    ASSERT_EQ(unpack(), kOk);
    EXPECT_EQ(readTree(folder.path()), (Tree{{"Lib/a..b", "A"}, {"Lib/c", "C"}}));
}

TEST_F(UnpackagerTest, ReportsProgressAfterEachFile)
{
    // 400 + 600 bytes of content in an archive of 1256.
    writeFile(package, makeZip({{"a", noise(400)}, {"d/", ""}, {"b", noise(600)}}, kStored));
    using Reports = std::vector<std::pair<int, int>>;
    Reports reports;
    const auto listen = [](void* listener, int32_t phase, int32_t percent) {
        static_cast<Reports*>(listener)->emplace_back(phase, percent);
        return true;
    };
    ASSERT_EQ(unpack(listen, &reports), kOk);
    EXPECT_EQ(reports, (Reports{{KELTO_PHASE_ENABLE, 19}, {KELTO_PHASE_ENABLE, 33}}));
}

/// Enough files for every worker to have several, spread over folders, with the content of each easy to find.
std::vector<ZipItem> manyFiles()
{
    std::vector<ZipItem> items;
    for (int i = 0; i < 300; ++i)
        items.push_back({"d" + std::to_string(i % 7) + "/f" + std::to_string(i),
                         "<" + std::to_string(i) + ">" + noise(static_cast<size_t>(i) * 37 % 5000)});
    return items;
}

TEST_F(UnpackagerTest, WritesManyFilesAtOnceAndReportsThemInOrderOnTheCallersThread)
{
    const std::vector<ZipItem> items = manyFiles();
    const std::string archive = makeZip(items, kStored);
    writeFile(package, archive);
    struct SListener {
        std::thread::id thread = std::this_thread::get_id();
        std::vector<int> percents;
        bool onOtherThread = false;
    } listener;
    const auto listen = [](void* context, int32_t, int32_t percent) {
        auto& heard = *static_cast<SListener*>(context);
        heard.onOtherThread = heard.onOtherThread || heard.thread != std::this_thread::get_id();
        heard.percents.push_back(percent);
        return true;
    };
    ASSERT_EQ(unpack(listen, &listener), kOk);

    std::vector<int> expected;
    uint64_t count = 0;
    Tree tree;
    for (const auto& [name, content] : items) {
        count += content.size();
        expected.push_back(10 + static_cast<int>(30 * count / archive.size()));
        tree[name] = content;
    }
    EXPECT_FALSE(listener.onOtherThread);
    EXPECT_EQ(listener.percents, expected);
    EXPECT_TRUE(readTree(folder.path()) == tree);
}

TEST_F(UnpackagerTest, ADamagedFileAmongManyLeavesNothing)
{
    const std::string archive = makeZip(manyFiles(), kStored);
    for (const char* damaged : {"<0>", "<150>", "<299>"}) {
        SCOPED_TRACE(damaged);
        writeFile(package, patched(archive, damaged, 1, "x"));
        expectRefused();
    }
    EXPECT_THAT(logText(), HasSubstr("Error occurred when decompressing file: d3/f150: "));
}

TEST_F(UnpackagerTest, RefusesNamesThatLeaveTheFolderOrCannotBeMade)
{
    std::string deep;
    while (deep.size() < 1000)
        deep += "d/";
    const std::string names[] = {"../evil",    "..\\evil", "a/../../evil", "../",     ".. /evil",
                                 "/evil",      "\\evil",   "C:evil",       "a:evil",  machine.libraryData("evil"),
                                 {"a\0/b", 4}, "a\nb",     "a?",           "nul.txt", "",
                                 ".",          deep};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        writeFile(package, makeZip({{"good", "G"}, {name, ""}}));
        expectRefused();
    }
    EXPECT_THAT(logText(), HasSubstr("Error occurred when decompressing file: ../evil: "));
}

TEST_F(UnpackagerTest, TakesEntriesThatLieIn128FoldersAndNoDeeper)
{
    std::string folders;
    for (int i = 0; i < 128; ++i)
        folders += "d/";
    for (const std::string& name : {folders + "file", folders}) {
        writeFile(package, makeZip({{name, ""}}));
        EXPECT_EQ(unpack(), kOk) << name;
        writeFile(package, makeZip({{"d/" + name, ""}}));
        expectRefused();
    }
}

TEST_F(UnpackagerTest, RefusesTheSameNameTwice)
{
    for (const char* second : {"a.txt", "A.TXT", "./a.txt", "a.txt.", "a.txt/", "a.txt/b"}) {
        SCOPED_TRACE(second);
        writeFile(package, makeZip({{"a.txt", "first"}, {second, ""}}));
        expectRefused();
    }
}

TEST_F(UnpackagerTest, RefusesWhatIsNotAWholeArchive)
{
    expectRefused();
    writeFile(package, "This is a text, and long enough to hold the end of an archive.");
    expectRefused();
    EXPECT_THAT(logText(), HasSubstr("Failed to decompress qbk file: not a zip archive"));

    // Among the cuts: an empty file, one between two entries, and one that ends as the inner package does.
    const std::string whole = makeZip({{"inner.qbk", makeZip({{"x", "X"}})}, {"b", "B"}}, kStored);
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        writeFile(package, whole.substr(0, size));
        expectRefused();
    }
}

TEST_F(UnpackagerTest, HoldsEachEntryToTheDirectory)
{
    const std::vector<ZipItem> items = {{"a", std::string(100, 'x')}, {"b", std::string(100, 'x')}};
    const std::string deflated = makeZip(items);
    const std::string stored = makeZip(items, kStored);
    const std::string local = "PK\3\4";
    const std::string listed = "PK\1\2";
    const std::string zero(1, '\0');
    const std::map<std::string, std::string> archives = {
        {"changed content", patched(stored, local, 40, "y")},
        {"damaged data", patched(deflated, local, 31, "\xFF")},
        {"another checksum", patched(deflated, listed, 16, "sum!")},
        {"more content than promised", patched(deflated, listed, 24, "\1")},
        {"less content than promised", patched(deflated, listed, 25, "\1")},
        {"less data than it takes", patched(deflated, listed, 20, "\5")},
        {"data that reaches into the directory", patched(stored, listed, 21, "\1")},
        {"another name", patched(deflated, local, 30, "c")},
        {"shared data", patched(deflated, listed, 42, zero)},
        {"encryption", patched(stored, listed, 8, "\1")},
        {"an unknown method", patched(patched(stored, listed, 10, "\14"), local, 8, "\14")},
        {"another number of entries", patched(deflated, "PK\5\6", 10, "\1")},
        {"a huge directory", patched(makeZip(items, {.isZip64 = true}), "PK\6\6", 40, std::string(8, '\xFF'))},
    };
    for (const auto& [fault, archive] : archives) {
        SCOPED_TRACE(fault);
        writeFile(package, archive);
        expectRefused();
    }
}

TEST_F(UnpackagerTest, IsCompleteOrLeavesNothingWhicheverFileCallFails)
{
    const Tree tree = {{"a", "A"}, {"d/e/b", "B"}, {"f/", ""}};
    writeFile(package, makeZip({{"a", "A"}, {"d/e/b", "B"}, {"f/", ""}}));
    for (int failing = 1, calls = 1; calls >= failing - 1; ++failing) {
        SCOPED_TRACE(failing);
        calls = 0;
        int status = kOk;
        {
            const FaultyFileSystem faults([&](const std::string&, const std::string& path) {
                if (++calls == failing)
                    throw Poco::FileException("disk fault", path);
            });
            status = unpack();
        }
        if (status == kOk)
            EXPECT_EQ(readTree(CTempPath(folder.release()).path()), tree);
        else
            EXPECT_EQ(status, kUnpackFailed);
        EXPECT_EQ(readTree(machine.userData("Corvane/Addonry ZQ/Private")), Tree{});
    }
}

} // namespace
} // namespace kelto_test
