/*
 * Runs blocks of changes through parsing, applying and reverting, and compares the status, the
 * return data and the files left on a scratch machine. A test first lays out the host's own files,
 * the user's copies, or neither, then calls `apply` or `revert`, which parse the block anew and
 * run it over `products` for the user in `scope`. Brontel lists de_DE before en_US, so a fault
 * that both locales share is reported for de_DE. A file check without a locale looks at en_US.
 */
#include "HostConfig/ChangeTest.h"
#include "Util/Context.h"
#include "support/FaultyFileSystem.h"

#include <iostream>
#include <sstream>

using namespace kelto_test;
using testing::HasSubstr;

namespace {

// These belong together: `kAddItem` turns `kHostMenus` into `kChangedMenus`, and reverting it
// leads back. The comparisons go through `flat`, because the editor may add line ends and tabs.
const std::string kHostMenus = R"(<menus><menu id="File"/></menus>)";
const std::string kChangedMenus = R"(<menus><menu id="File"><item id="new"/></menu></menus>)";
const std::string kAddItem = R"(<menu-insert appendTo="File"><item id="new"/></menu-insert>)";
const std::string kAddExtension =
    R"(<extensions-changes><extension-insert extension="X" description="Mine"/></extensions-changes>)";
// The extension is X, as in `kAddExtension`, but a revert of this one finds its line by the
// extension and not by the type: it also takes out "X BINARY".
const std::string kAddMapping =
    R"(<ftp-extension-map-changes><ftp-extension-insert extension="X" type="ASCII"/></ftp-extension-map-changes>)";
const std::string kAddTool = R"(<toolpanel-changes><toolpanel-item-insert name="Mine"/></toolpanel-changes>)";

} // namespace

using ChangeList = ChangeTest;

TEST_F(ChangeList, CopiesTheApplicationsFileOnlyForALocaleThatLacksItsOwn)
{
    writeFile(appFile("Menus/menus.xml"), kHostMenus);
    // The root `<own>` marks the user's file. If the host's file were copied over it, the root
    // would turn into `<menus>`.
    writeFile(userFile(kMenus), R"(<own><menu id="File"/></own>)");

    EXPECT_EQ(apply(kAddItem), kOk);
    EXPECT_EQ(flat(kMenus, "de_DE"), kChangedMenus);
    EXPECT_EQ(flat(kMenus), R"(<own><menu id="File"><item id="new"/></menu></own>)");
    // The host's own file is only a source: the change goes into the copy, and the original keeps
    // its content.
    EXPECT_EQ(readTree(appFile("")), (Tree{{"Menus/menus.xml", kHostMenus}}));
}

TEST_F(ChangeList, ALanguageLimitsAChangeToThatLocaleExceptInTheTextFiles)
{
    writeFile(appFile("Menus/menus.xml"), kHostMenus);
    writeFile(appFile("Extensions.txt"), "");

    // No tool panel file exists on this machine, yet the result is kOk, while the same kind of
    // change without a language gives kFileNotFound in SaysWhatIsMissing.
    EXPECT_EQ(apply(R"(<menu-insert xml:lang="de_DE" appendTo="File"><item id="new"/></menu-insert>
        <toolpanel-changes><toolpanel-item-insert xml:lang="de_DE" name="Mine"/></toolpanel-changes>
        <extensions-changes><extension-insert xml:lang="de_DE" extension="X" description="Y"/></extensions-changes>)"),
              kOk);
    EXPECT_EQ(flat(kMenus, "de_DE"), kChangedMenus);
    // The en_US folder has no menu file, since that change was for de_DE, but it has the extension
    // line in spite of its xml:lang.
    EXPECT_EQ(readTree(userFile("")), (Tree{{"Extensions.txt", "X:Y\r\n"}}));
}

TEST_F(ChangeList, EditsTheFilesOfTheUserForWhomItRuns)
{
    writeFile(appFile("Extensions.txt"), "");
    // Moves the edits from the home of the test's own user to Bob's. That other home must stay
    // untouched, which the last check proves.
    scope.otherHome = machine.path("Users/bob");
    const std::string bobs = machine.path("Users/bob/Host/de_DE/Configuration/Extensions.txt");

    EXPECT_EQ(apply(kAddExtension), kOk);
    EXPECT_EQ(readFile(bobs), "X:Mine\r\n");
    EXPECT_EQ(revert(kAddExtension), kOk);
    // Bob's copy was made from the host's file for the change, and goes with its folders.
    EXPECT_FALSE(exists(machine.path("Users/bob/Host")));
    EXPECT_FALSE(exists(machine.home("Host")));
}

TEST_F(ChangeList, OnlyAToolbarItemGoesIntoTheFileThatItsGroupNames)
{
    give("Toolbars/toolbars.xml", "<set/>");
    give("Toolbars/more/own.xml", R"(<set><bar id="bar"/></set>)");

    // The path in `file` counts from the Toolbars folder. The new bar still goes into
    // toolbars.xml; the item goes into more/own.xml, where its bar "bar" stands.
    EXPECT_EQ(apply(R"(<toolbar-changes file="more/own.xml"><toolbar-insert><bar id="new"/></toolbar-insert>
        <toolbar-item-insert appendTo="bar"><item id="item"/></toolbar-item-insert></toolbar-changes>)"),
              kOk);
    EXPECT_EQ(flat("Toolbars/toolbars.xml"), R"(<set><bar id="new"/></set>)");
    EXPECT_EQ(flat("Toolbars/more/own.xml"), R"(<set><bar id="bar"><item id="item"/></bar></set>)");
}

TEST_F(ChangeList, PassesOverWhatIsNoChange)
{
    // Without a product a real change could not succeed: a menu item gives kProductNotFound when
    // its host is absent. So kOk means that nothing here became a change, be it for the case of
    // its letters, a group that does not take it, or the lack of a group.
    products.clear();
    EXPECT_EQ(apply(R"(text <!-- note --> <Menu-Insert/> <taglibrary-changes><menu-insert/></taglibrary-changes>
        <extension-insert/> <toolbar-changes><menu-insert/></toolbar-changes>)"),
              kOk);
}

TEST_F(ChangeList, SaysWhatIsMissing)
{
    EXPECT_EQ(apply(kAddItem), kFileNotFound);
    // With no copy for the user and no file of the host to copy, the path reported is that of the
    // host's file, the one that has to exist.
    EXPECT_EQ(returnData(kKeySourcePath), appFile("Menus/menus.xml"));
    EXPECT_THAT(logText(), HasSubstr("can not open file: " + appFile("Menus/menus.xml")));
    EXPECT_EQ(apply(kAddTool), kFileNotFound);
    EXPECT_EQ(returnData(kKeySourcePath), machine.path("Host/Common/First Run/Tools/toolConfig.xml"));

    writeFile(appFile("Menus/menus.xml"), kHostMenus);
    // The host's menu file exists by now, so this failure comes from the missing token alone.
    // Reverting succeeds all the same: where no file can be found, there is nothing to take out.
    brontel.tokens.erase("$brontel/configuration");
    EXPECT_EQ(apply(kAddItem), kFileNotFound);
    EXPECT_EQ(revert(kAddItem), kOk);

    products = {&strobix};
    EXPECT_EQ(apply(kAddItem), kProductNotFound);
    EXPECT_EQ(revert(kAddItem), kOk);
    EXPECT_FALSE(exists(machine.home("Host")));
}

TEST_F(ChangeList, AppliesInOrderRevertsBackwardsAndStopsAtAFailure)
{
    // The menu file is broken on purpose and stands between two sound ones, so the text files show
    // how far each run came.
    give(kMenus, "<menus>");
    give("Extensions.txt", "");
    give("FTPExtensionMap.txt", "X BINARY");
    const std::string changes = kAddExtension + kAddItem + kAddMapping;

    EXPECT_EQ(apply(changes), kBadXml);
    EXPECT_EQ(returnData(kKeySourcePath), userFile(kMenus, "de_DE"));
    EXPECT_THAT(logText(), HasSubstr("parse error in file: "));
    // Applying got as far as the extension, then failed at the menus, so the mapping still has its
    // old type.
    EXPECT_EQ(flat("Extensions.txt") + flat(kMenus) + flat("FTPExtensionMap.txt"), "X:Mine<menus>X BINARY");

    EXPECT_EQ(revert(changes), kBadXml);
    // Reverting starts at the other end: the mapping is gone, the menus fail again, and "X:Mine"
    // stays because its turn did not come.
    EXPECT_EQ(flat("Extensions.txt") + flat(kMenus) + flat("FTPExtensionMap.txt"), "X:Mine<menus>");
}

TEST_F(ChangeList, RevertingGoesOnPastALocaleWithoutTheFile)
{
    writeFile(userFile(kMenus), kChangedMenus);

    EXPECT_EQ(revert(kAddItem), kOk);
    EXPECT_EQ(flat(kMenus), kHostMenus);
    // de_DE comes first and has no file. Reverting must go on to en_US and must not make a file
    // for de_DE just to edit it.
    EXPECT_FALSE(exists(userFile(kMenus, "de_DE")));
}

TEST_F(ChangeList, AFileThatCannotBeReadOrSeenIsNeitherEmptyNorMissing)
{
    const std::pair<std::string, std::string> cases[] = {
        {kAddItem, "Menus\\Menus.xml"}, {kAddExtension, "Extensions.txt"}, {kAddMapping, "FTPExtensionMap.txt"}};
    for (const auto& [change, file] : cases) {
        // The host's file is there to be copied, so taking the unreadable file for a missing one
        // would replace the user's content, and taking it for an empty one would drop it. The tree
        // comparison would show either.
        writeFile(appFile(file), kHostMenus);
        give(file, kChangedMenus);
        const Tree before = readTree(machine.home("Host"));
        for (const char* call : {"openFile", "status"}) {
            // The fault lasts until the end of this pass, so the tree below is read from a working
            // disk.
            const FaultyFileSystem disk(call, userFile(file, "de_DE"));
            EXPECT_LT(apply(change), 0) << call << file;
            EXPECT_LT(revert(change), 0) << call << file;
        }
        EXPECT_EQ(readTree(machine.home("Host")), before);
    }
}

TEST_F(ChangeList, ABlockThatIsNotXmlIsRefusedWithItsCause)
{
    context().clearReturnData();
    // The parser's complaint belongs in the return data. Anything printed on either stream fails
    // the test.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse("<menu-insert>"), kBadDescriptor);
    EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "");
    EXPECT_THAT(context().getReturnData(kKeyCause),
                testing::StartsWith("The block \"configuration-changes\" is not well-formed XML: "));
}

TEST_F(ChangeList, WarnsOfElementsThatAreNoChanges)
{
    context().clearReturnData();
    // Three elements, two warnings: a misspelt name, a known name in the wrong group, and a proper
    // change. Warnings are numbered from 0, so number 2 must be absent.
    EXPECT_EQ(parse("<menu-inserts/><toolbar-changes><menu-insert/></toolbar-changes>"
                    "<menu-insert insertAfter='a'><menuitem id='b'/></menu-insert>"),
              kOk);
    EXPECT_STREQ(context().getReturnData(std::string(kKeyWarning) + "0"),
                 "The element \"menu-inserts\" of \"configuration-changes\" is not known and is ignored: write "
                 "\"menu-insert\".");
    EXPECT_STREQ(context().getReturnData(std::string(kKeyWarning) + "1"),
                 "The element \"menu-insert\" inside \"toolbar-changes\" is ignored there: it belongs inside "
                 "\"configuration-changes\" or \"data-source-changes\" or \"server-behavior-changes\" or "
                 "\"server-format-changes\" or \"server-format-definition-changes\", so move it there.");
    EXPECT_EQ(context().getReturnData(std::string(kKeyWarning) + "2"), nullptr);
}

TEST_F(ChangeList, RefusesValuesThatLeaveTheirFolderOrBreakATextFile)
{
    // Builds a group around one member: "extensions-changes", "" and "extension-insert
    // extension='X'" give `<extensions-changes ><extension-insert
    // extension='X'/></extensions-changes>`. The member may bring its own attributes because only
    // the group needs a closing tag.
    const auto group = [](const std::string& name, const std::string& attributes, const std::string& member) {
        return '<' + name + ' ' + attributes + "><" + member + "/></" + name + '>';
    };
    std::vector<std::string> refused;
    // Each path leaves its folder or names something other than a plain file in it. "a/../../b",
    // for one, enters a, returns, and then climbs one level too far.
    for (const std::string path : {"..", "a/../../b", "..\\b", "\\b", "D:b", "b:stream", ".. ", "NUL"}) {
        refused.push_back(group("data-source-changes", "servermodelfolder=\"" + path + '"', "menu-insert"));
        refused.push_back(group("toolbar-changes", "file=\"" + path + '"', "toolbar-item-insert"));
    }
    // A line is one entry, so a line break in a value would begin another, such as "EXE:b". The
    // colon ends the list of extensions and is refused there, though a description may contain
    // one.
    for (const std::string values : {"extension=\"X\" description=\"a\nEXE:b\"", "extension='X' description='a&#13;'",
                                     "extension='X&#10;Y' description='a'", "extension='C++' description='a'",
                                     "extension='X:Y' description='a'", "extension='X'", "description='a'"})
        refused.push_back(group("extensions-changes", "", "extension-insert " + values));
    for (const std::string values : {"extension='X' type='A&#10;EXE'", "extension=\"X\nY\" type='A'",
                                     "extension='tar.gz' type='A'", "extension='X'"})
        refused.push_back(group("ftp-extension-map-changes", "", "ftp-extension-insert " + values));

    for (const std::string& change : refused) {
        // `kAddItem` is valid and comes first, and there is no menu file, so applying it would
        // give kFileNotFound. The kOk below proves that a refused block leaves not even its good
        // changes in the list.
        EXPECT_EQ(parse(kAddItem + change), kBadDescriptor) << change;
        EXPECT_EQ(list.applyChanges(products, scope), kOk) << "the list is to be empty";
    }
}
