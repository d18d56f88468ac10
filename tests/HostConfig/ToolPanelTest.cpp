/*
 * Checks where a tool lands in the tool panel file, and that reverting brings the file back.
 * Panels are written as short outlines, which `panel` turns into XML, so a case shows its groups
 * at a glance. `tool` builds the change, and the fixture applies and reverts it in the user's
 * files.
 */
#include "HostConfig/ChangeTest.h"
#include "support/FaultyFileSystem.h"

using namespace kelto_test;

namespace {

std::string tool(const std::string& attributes)
{
    return "<toolpanel-changes><toolpanel-item-insert " + attributes + "/></toolpanel-changes>";
}

/// "A(bc)D" is the group A with the tools b and c, and the empty group D.
std::string panel(const std::string& outline)
{
    std::string text = "<tools>";
    for (const char c : outline) {
        // The text ends in `"/>` here, and dropping the slash opens the tag just written for the
        // tools that follow. A "(" must therefore come right after a letter.
        if (c == '(')
            text.erase(text.size() - 2, 1);
        else
            text += c == ')' ? "</tool>" : std::string("<tool name=\"") + c + "\"/>";
    }
    return text + "</tools>";
}

} // namespace

using ToolPanel = ChangeTest;

TEST_F(ToolPanel, PositionChoosesTheGroupAndDepthThePlaceInIt)
{
    // Position counts groups from 0, and a missing, too large or unreadable one means the last
    // group. Depth counts places from 1, with 0 for the head: x takes the place of A, which
    // becomes the first tool. Other depths mean the end. Leading digits are enough, so "2nd" is 2.
    const std::pair<std::string, std::string> cases[] = {
        {"", "A(bc)D(ex)"},
        {"position='0'", "A(bcx)D(e)"},
        {"position='0' depth='1'", "A(xbc)D(e)"},
        {"position=' +0' depth='2nd'", "A(bxc)D(e)"},
        {"position='0' depth='0'", "x(Abc)D(e)"},
        {"position='7' depth='-2147483648'", "A(bc)D(ex)"},
        {"position='first' depth='top'", "A(bc)D(ex)"},
    };
    for (const auto& [attributes, outline] : cases) {
        give(kTools, panel("A(bc)D(e)"));
        // The second apply must not add the tool twice, and the second revert must not fail for
        // want of it.
        for (const bool isApplied : {true, true, false, false}) {
            const std::string change = tool("name='x' " + attributes);
            EXPECT_EQ(isApplied ? apply(change) : revert(change), kOk) << attributes;
            EXPECT_EQ(flat(kTools), panel(isApplied ? outline : "A(bc)D(e)")) << attributes;
        }
    }
}

TEST_F(ToolPanel, IsStandardXmlWithLineFeedsAfterAnInsertionAndAfterARemoval)
{
    // The line feed in the name has to stay written as `&#10;`, since XML reads a bare one in an
    // attribute as a space.
    const std::string host = "<tools>\n\t<tool name=\"&lt;A&amp;&#10;\"/>\n</tools>\n";
    give(kTools, host);

    EXPECT_EQ(apply(tool("name=\"B & C\"")), kOk);
    EXPECT_EQ(readFile(userFile(kTools)),
              "<tools>\n\t<tool name=\"&lt;A&amp;&#10;\">\n\t\t<tool name=\"B &amp; C\"/>\n\t</tool>\n</tools>\n");
    EXPECT_EQ(revert(tool("name=\"B & C\"")), kOk);
    EXPECT_EQ(readFile(userFile(kTools)), host);
}

TEST_F(ToolPanel, RemovingAGroupThatWasNotAddedAsAHeadTakesItsTools)
{
    give(kTools, panel("A(bc)D"));
    // Without depth='0' the change does not make A the head of an older group, so b and c are not
    // put back under another head.
    EXPECT_EQ(revert(tool("name='A'")), kOk);
    EXPECT_EQ(flat(kTools), panel("D"));
}

TEST_F(ToolPanel, LeavesTheFileAloneWhenThereIsNothingToDoOrNoGroup)
{
    // The nested b counts as present, so adding it is already done. It is no group, however, so x
    // has nowhere to go.
    const std::string host = "<tools><note><tool name='b'/></note></tools>";
    give(kTools, host);

    EXPECT_EQ(apply(tool("name='b'")), kOk);
    EXPECT_EQ(revert(tool("name='absent'")), kOk);
    EXPECT_EQ(revert(tool("")), kOk);
    EXPECT_EQ(apply(tool("name='x'")), kNodeNotFound);
    EXPECT_EQ(returnData(kKeyToken), "x");
    EXPECT_EQ(returnData(kKeySourcePath), userFile(kTools));
    EXPECT_EQ(readFile(userFile(kTools)), host);
}

TEST_F(ToolPanel, ARemovalThatCannotBeWrittenLeavesTheWholeFile)
{
    give(kTools, panel("A(x)"));
    for (const char* call : {"write", "rename"}) {
        const FaultyFileSystem disk(call, "");
        EXPECT_EQ(revert(tool("name='x'")), kReadOnly) << call;
        EXPECT_EQ(returnData(kKeySourcePath), userFile(kTools));
    }
    // Listing the folder also shows that no half-written file stays beside the old one.
    EXPECT_EQ(readTree(userFile("Tools")), (Tree{{"toolConfig.xml", panel("A(x)")}}));
}

TEST_F(ToolPanel, KeepsTheHostsToolOfTheSameName)
{
    // Reverting goes by name, so only what was kept tells the host's b from one that the change
    // added.
    scope.kept = &memory;
    give(kTools, panel("A(bc)"));
    for (const bool isApplied : {true, true, false, false}) {
        EXPECT_EQ(isApplied ? apply(tool("name='b'")) : revert(tool("name='b'")), kOk);
        EXPECT_EQ(flat(kTools), panel("A(bc)"));
    }
    EXPECT_EQ(apply(tool("name='x'")), kOk);
    EXPECT_EQ(revert(tool("name='x'")), kOk);
    EXPECT_EQ(flat(kTools), panel("A(bc)"));
}
