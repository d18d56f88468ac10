/*
 * Checks the editor that lists a plug-in in the Include and Exclude sections of a configuration
 * file. Each test writes a file, or leaves it out, calls `update` with the two wishes, and
 * compares the status and the exact bytes.
 */
#include "HostConfig/PlugInCfgEditor.h"

#include "Util/Context.h"
#include "support/FaultyFileSystem.h"
#include "support/TestMachine.h"

using namespace CORVANE_KELTO;
using namespace kelto_test;

struct PlugInFile : ContextTest {
    int update(bool include, bool exclude, const std::string& plugin = "p") const
    {
        return CPlugInCfgEditor::updateOnePluginInConfigFile(path, {plugin}, include, exclude, directFileChanges());
    }

    std::string path = machine.home("Host/en_US/PluginConfig.txt");
};

TEST_F(PlugInFile, IsMadeWhereNothingOrAFolderStands)
{
    const std::string made =
        "\xEF\xBB\xBF=Path\n=Include\n\"p\"\n=Exclude\n=ExcludeRequired\n=MorePluginConfiguration\n";
    EXPECT_EQ(update(true, false), kOk);
    EXPECT_EQ(readFile(path), made);

    // A folder with a file in it now stands at the path, and the new file has to take its place.
    path += ".folder";
    writeFile(path + "\\inside", "");
    EXPECT_EQ(update(true, false), kOk);
    EXPECT_EQ(readFile(path), made);

    // The parent is now a regular file, so nothing can be made below it.
    path += "\\below a file";
    EXPECT_EQ(update(true, false), kBadPluginConfig);
}

TEST_F(PlugInFile, EachSectionListsThePlugInExactlyWhenAsked)
{
    // Names match whole and by case, so "pp" and "P" stay. Repeated entries go together, an entry
    // on the header's own line goes without the header, and one before the first header stays.
    const std::tuple<std::string, bool, bool, std::string> cases[] = {
        {"=Include\n\"pp\"\n=Exclude\n\"P\"\n", true, true, "=Include\n\"p\"\n\"pp\"\n=Exclude\n\"p\"\n\"P\"\n"},
        {"=Include\n\"p\"\n=Exclude\n", false, true, "=Include\n=Exclude\n\"p\"\n"},
        {"=Include\n\"p\"\n\"o\"\n \"p\" ;\n=Exclude\n\"p\"\n", false, false, "=Include\n\"o\"\n=Exclude\n"},
        {"\"p\"\n=Include \"p\"\n=Exclude\n", false, false, "\"p\"\n=Include\n=Exclude\n"},
        {"=Include\r\n=Exclude\r\n\"o\"\r\n\"p\"\r\n", true, false, "=Include\n\"p\"\r\n=Exclude\r\n\"o\"\r\n"},
    };
    // Follows each case to show that the plug-in's entry in this third section is left alone.
    const std::string required = "=ExcludeRequired\n\"p\"\n";
    for (const auto& [before, include, exclude, after] : cases) {
        writeFile(path, before + required);
        EXPECT_EQ(update(include, exclude), kOk);
        EXPECT_EQ(readFile(path), after + required);

        // The file already says what is asked, so a second update must succeed without writing.
        const FaultyFileSystem noWriting("write", "");
        EXPECT_EQ(update(include, exclude), kOk);
    }
}

TEST_F(PlugInFile, APlugInNamedLikeAHeaderDoesNotSpoilTheFile)
{
    const std::string empty = "=Include\n=Exclude\n=ExcludeRequired\n";
    writeFile(path, empty);
    // The name contains the text of a header. The second update must still tell the entry from the
    // header, or it could not restore the file.
    EXPECT_EQ(update(true, false, "=ExcludeRequired.plug"), kOk);
    EXPECT_EQ(update(false, false, "=ExcludeRequired.plug"), kOk);
    EXPECT_EQ(readFile(path), empty);
}

TEST_F(PlugInFile, OneThatIsUnusableOrUnreadableStaysAsItIs)
{
    // An empty file, a missing header or a wrong order is an error. Unlike a missing file, such a
    // file is not made anew.
    for (const std::string text :
         {"", "=Include\n=ExcludeRequired\n", "=Include\n=Exclude\n", "=Exclude\n=Include\n=ExcludeRequired\n"}) {
        writeFile(path, text);
        context().clearReturnData();
        EXPECT_EQ(update(true, false), kBadPluginConfig) << text;
        EXPECT_EQ(returnData(kKeySourcePath), path);
        EXPECT_EQ(readFile(path), text);
    }

    const std::string usable = "=Include\n\"o\"\n=Exclude\n=ExcludeRequired\n";
    writeFile(path, usable);
    for (const auto& [call, status] : {std::pair("status", kInspectFailed), std::pair("openFile", kReadFailed)}) {
        const FaultyFileSystem disk(call, path);
        EXPECT_EQ(update(true, false), status);
    }
    EXPECT_EQ(readFile(path), usable);
}
