#include "Package/LbdParser.h"

#include "Records/Status.h"
#include "Util/Context.h"
#include "support/PackageBuilder.h"

namespace kelto_test {
namespace {

using namespace CORVANE_KELTO;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using Names = std::set<std::string>;

std::string tool(const std::string& body, const std::string& attributes = {})
{
    return descriptorXml("Tool", "1.0", body, attributes);
}

class LbdParserTest : public ContextTest {
protected:
    int parse(const std::string& xml)
    {
        writeFile(machine.path("a.lbd"), xml);
        info = {};
        context().clearReturnData();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = parseLbdFile(machine.path("a.lbd"), info);
        printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        const char* found = context().getReturnData(kKeyCause);
        cause = found ? found : "";
        warnings.clear();
        while (const char* warning = context().getReturnData(kKeyWarning + std::to_string(warnings.size())))
            warnings.emplace_back(warning);
        return status;
    }

    SLbdInfo info;
    /// The library's caller may have no console: nothing is to be printed.
    std::string printed;
    /// What the caller is told.
    std::string cause;
    std::vector<std::string> warnings;
};

TEST_F(LbdParserTest, ReadsEveryField)
{
    ASSERT_EQ(parse(R"(<?xml version="1.0" encoding="UTF-8"?>
        <k:veltrane-extension xmlns:k="urn:any" id="7" k:name="Tööl" version="1.2" icon="i.png" name_resid="rn"
            requires-restart="true" force-quit="true" ismultilingual="true" plugin-manager-type="current-user"
            show-files="TRUE" unknown="x">
          <author name="Ann" author_resid="ra"/>
          <description href="h" source="d/r.htm" resid="rd" href_resid="rh" source_resid="rs">
            dropped <![CDATA[  About <b> ]]> dropped <![CDATA[it ]]></description>
          <ui-access resid="ru"><![CDATA[ Menu ]]></ui-access>
          <license-agreement resid="rl" href="lh"><![CDATA[ Terms ]]></license-agreement>
          <dependency><extension name="B"/><extension name=""/><extension name="A"/></dependency>
          <products>
            <product name="Brontel" version="19" maxversion="21" required="true" familyname="F" platform="win" bit="64"/>
          </products>
          <product name="Strobix" platform="mac" bit="32"/>
          <update url="https://example.test/u" method="directlink"/>
          <file-tokens><token name="t" definition="$system/x"/><token/></file-tokens>
          <files>
            <file source="a.HTML" destination="$t" products="P,Q" platform="win" shared="true" systemfile="true"
                  win-extension="dll" isresourcefile="true" file-type="plugin" addToTrustFile="true" minVersion="1"
                  maxVersion="2" lang="de_DE"/>
          </files>
        </k:veltrane-extension>)"),
              kOk);

    EXPECT_THAT(std::tie(info.ExtIDInFile, info.ExtName, info.ExtVersion, info.Icon, info.NameResId),
                FieldsAre("7", "Tööl", "1.2", "i.png", "rn"));
    EXPECT_THAT(std::tie(info.NeedRestart, info.ForceQuit, info.Multilingual, info.PluginManagerType, info.ShowFiles),
                FieldsAre(true, true, true, 2, false));
    EXPECT_THAT(std::tie(info.AuthorName, info.AuthorResId, info.UIAccess, info.UIAccessResId),
                FieldsAre("Ann", "ra", "Menu", "ru"));
    EXPECT_THAT(std::tie(info.DescText, info.DescHref, info.DescSource, info.DescResId, info.DescHrefResId,
                         info.DescSourceResId),
                FieldsAre("About <b> it", "h", "d/r.htm", "rd", "rh", "rs"));
    EXPECT_THAT(std::tie(info.EULA, info.EULAResId, info.EULAHref, info.UpdateURL, info.UpdateMethod),
                FieldsAre("Terms", "rl", "lh", "https://example.test/u", "directlink"));
    EXPECT_THAT(info.Dependencies, ElementsAre("B", "A"));
    EXPECT_THAT(info.Products, ElementsAre(FieldsAre("Brontel", "19", true, "21", "F", kPlatformWin, kBit64),
                                           FieldsAre("Strobix", "", false, "", "", kPlatformMac, kBit32)));
    EXPECT_THAT(info.FileTokens, ElementsAre(FieldsAre("t", "$system/x"), FieldsAre("", "")));
    ASSERT_EQ(info.FileGroups.size(), 1u);
    EXPECT_THAT(info.FileGroups[0].Files,
                ElementsAre(FieldsAre("a.HTML", "$t", Names{"P", "Q"}, kPlatformWin, true, true, "dll", true,
                                      kFileTypePlugin, true, "de_DE", "1", "2")));
    EXPECT_EQ(printed, "");
}

TEST_F(LbdParserTest, GivesFilesTheDefaultsOfTheirGroup)
{
    ASSERT_EQ(parse(tool(R"(
        <files lang="fr_FR" products=",P,, Q," default-file-type="hvlx">
          <file source="inner.qbk" products="" platform=""/>
          <file source="b" destination="$x" products="R" lang="de_DE" file-type="ordinary"/>
        </files>
        <files><file source="./" destination="$x"/><files><file source="d" destination="$x"/></files></files>)",
                         "show-files=''")),
              kOk);
    EXPECT_TRUE(info.ShowFiles);

    std::vector<std::tuple<std::string, Names, std::string, int>> files;
    for (const SExtFileGroup& group : info.FileGroups) {
        for (const SExtFileInfo& file : group.Files)
            files.emplace_back(file.FileSrc, file.Products, file.Locale, file.FileType);
    }
    EXPECT_THAT(files, ElementsAre(FieldsAre("inner.qbk", Names{"P", "", " Q"}, "fr_FR", kFileTypeHtml),
                                   FieldsAre("b", Names{"R"}, "de_DE", kFileTypeOrdinary),
                                   FieldsAre("./", Names{}, "", kFileTypeOrdinary),
                                   FieldsAre("d", Names{}, "", kFileTypeOrdinary)));
}

TEST_F(LbdParserTest, PassesOverElementsThatAreOutOfPlace)
{
    ASSERT_EQ(parse(tool("<files/><file source='a' destination='$x'/><extension name='A'/><token name='t'/>")), kOk);
    EXPECT_THAT(info.FileGroups.at(0).Files, IsEmpty());
    EXPECT_THAT(info.Dependencies, IsEmpty());
    EXPECT_THAT(info.FileTokens, IsEmpty());
    EXPECT_EQ(printed, "");
    EXPECT_THAT(warnings,
                ElementsAre("The element \"file\" outside \"files\" is ignored: put it inside a \"files\" element.",
                            "The element \"extension\" outside \"dependency\" is ignored: put it inside a "
                            "\"dependency\" element.",
                            "The element \"token\" outside \"file-tokens\" is ignored: put it inside a \"file-tokens\" "
                            "element."));
    EXPECT_EQ(loggedAt("Warning"), warnings[0] + '\n' + warnings[1] + '\n' + warnings[2] + '\n');
}

TEST_F(LbdParserTest, KeepsConfigurationChangesFromTheParser)
{
    const std::string block = "<configuration-changes><a b='<&'></configuration-changes>";
    ASSERT_EQ(parse(tool("<!-- </configuration-changes> -->" + block + "<author name='Ann'/>")), kOk);
    EXPECT_EQ(info.ConfigChanges, block);
    EXPECT_EQ(info.AuthorName, "Ann");

    ASSERT_EQ(parse(tool("<configuration-changes x='1'></configuration-changes>")), kOk);
    EXPECT_EQ(info.ConfigChanges, "");
}

TEST_F(LbdParserTest, NamesWhatIsWrong)
{
    const std::string notPlayerContent = R"("addToTrustFile" attribute can only be specified for QVP or HTML files.)";
    const auto invalid = [](const std::string& name) {
        return "Invalid value is specified for \"" + name + "\" attribute.";
    };
    const std::pair<std::string, std::string> cases[] = {
        {descriptorXml("", "1"), R"("name" attribute is not specified in veltrane-extension tag.)"},
        {descriptorXml("Tool", ""), R"("version" attribute is not specified in veltrane-extension tag.)"},
        {tool("", "plugin-manager-type='all'"), invalid("plugin-manager-type")},
        {tool("<author/>"), R"("name" attribute is not specified in author tag.)"},
        {tool("<files default-file-type='x'/>"), invalid("default-file-type")},
        {tool(fileXml("a", "$x", "platform='Win'")), invalid("platform")},
        {tool(fileXml("a", "$x", "file-type='x'")), invalid("file-type")},
        {tool(fileXml("", "$x")), R"("source" attribute is not specified in "file" tag.)"},
        {tool(fileXml("a", "")), R"("destination" attribute is not specified in "file" tag.)"},
        {tool(fileXml("a.txt", "$x", "addToTrustFile='true'")), notPlayerContent},
        {tool("<files><file addToTrustFile='true' source='a.qvp' destination='$x'/></files>"), notPlayerContent},
        {tool("<product platform='linux'/>"), invalid("platform")},
        {tool("<product bit='16'/>"), invalid("bit")},
        {tool("<update method='x'/>"), R"(Value for "method" attribute is invalid in "update" tag.)"},
    };
    for (const auto& [xml, line] : cases) {
        const size_t logged = logText().size();
        EXPECT_EQ(parse(xml), kBadDescriptor) << xml;
        EXPECT_THAT(logText().substr(logged), HasSubstr(line)) << xml;
    }
}

TEST_F(LbdParserTest, RefusesPathsThatLeaveTheirFolder)
{
    for (const std::string path : {"a/../../b", "a\\..\\..\\b", "a/.. /b", "a:stream", "/..", "C:/b"}) {
        EXPECT_EQ(parse(tool(fileXml(path, "$x"))), kBadDescriptor) << path;
        EXPECT_EQ(parse(tool("<description source='" + path + "'/>")), kBadDescriptor) << path;
        EXPECT_EQ(parse(tool(fileXml("a", "$x", "win-extension='" + path + "'"))), kBadDescriptor) << path;
    }
    EXPECT_EQ(parse(tool(fileXml("/etc/a", "$x"))), kBadDescriptor);
    EXPECT_EQ(parse(descriptorXml("../A: name", "1", fileXml("a..b/", "$x", "win-extension='.dll'"))), kOk);
}

TEST_F(LbdParserTest, RefusesWhatIsNoDescriptor)
{
    EXPECT_EQ(parseLbdFile(machine.path("missing.lbd"), info), kBadDescriptor);
    for (const char* text : {"", "<veltrane-extension name='a' version='1'>"}) {
        EXPECT_EQ(parse(text), kBadDescriptor);
        EXPECT_EQ(printed, "");
        EXPECT_THAT(cause, testing::StartsWith("The descriptor a.lbd is not well-formed XML: ")) << text;
    }
    EXPECT_EQ(parse("<other name='a' version='1'><files/></other>"), kBadDescriptor);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(cause, R"(The root element is "other", not "veltrane-extension".)");
    EXPECT_THAT(loggedAt("Error"), HasSubstr(cause));
}

TEST_F(LbdParserTest, LogsWhereTheTextStopsBeingXml)
{
    EXPECT_EQ(parse("<veltrane-extension name='a' version='1'>\n  <files></file>\n</veltrane-extension>"),
              kBadDescriptor);
    const std::string message = "SAXParseException: Tag mismatch in line 2 column 11";
    EXPECT_EQ(printed, "");
    EXPECT_THAT(loggedAt("Error"), HasSubstr("Failed to parse lbd a.lbd, " + message + "\n"));
    EXPECT_EQ(cause, "The descriptor a.lbd is not well-formed XML: Tag mismatch in line 2 column 11.");
}

TEST_F(LbdParserTest, WarnsOfTextThatIsNotInACDataSection)
{
    ASSERT_EQ(parse(tool("<description>Says <![CDATA[hello]]> twice.</description><ui-access> </ui-access>"
                         "<license-agreement><![CDATA[Terms]]>\n</license-agreement>")),
              kOk);
    EXPECT_EQ(info.DescText, "hello");
    EXPECT_EQ(loggedAt("Warning"),
              "Text outside a CDATA section of \"description\" is ignored: write it as <![CDATA[...]]>.\n");
    EXPECT_THAT(warnings, ElementsAre(testing::StartsWith("Text outside a CDATA section of \"description\"")));
}

TEST_F(LbdParserTest, WarnsOfWhatItIgnores)
{
    const std::pair<std::string, std::string> cases[] = {
        {tool("<product name='Brontel' maxVersion='20'/>"),
         R"(The attribute "maxVersion" of "product" is ignored: names are case-sensitive, write "maxversion".)"},
        {tool(fileXml("a", "$x", "minversion='1'")),
         R"(The attribute "minversion" of "file" is ignored: names are case-sensitive, write "minVersion".)"},
        {tool("<author name='Ann' email='a@example.com'/>"),
         R"(The attribute "email" of "author" is not known and is ignored; "author" has name, author_resid.)"},
        {tool("", "force-quit='yes'"),
         R"(The flag "force-quit" of "veltrane-extension" is "yes", which counts as false: only "true" sets it.)"},
        {tool("<descripton><![CDATA[Hi]]></descripton>"),
         R"(The element "descripton" is not known and is ignored, with all it holds: write "description".)"},
        {tool("<configuration-changes x='1'><menu-insert/></configuration-changes>"),
         R"(The element "configuration-changes" is ignored, with all it holds: its opening tag has to be written )"
         R"(exactly as <configuration-changes>, without attributes or blanks.)"},
        {tool("<configuration-changes><menu-insert/></configuration-changes><configuration-changes><menu-insert/>"
              "</configuration-changes>"),
         R"(A second "configuration-changes" is ignored, with all it holds: a descriptor has one, so put every change )"
         R"(into the first.)"},
    };
    for (const auto& [xml, warning] : cases) {
        EXPECT_EQ(parse(xml), kOk) << xml;
        EXPECT_THAT(warnings, ElementsAre(warning)) << xml;
    }
    // A flag written as the reader takes it, and the children of an element that is not known, are no news.
    EXPECT_EQ(parse(tool("<x><y z='1'/></x>", "show-files='false'")), kOk);
    EXPECT_THAT(warnings, ElementsAre(R"(The element "x" is not known and is ignored, with all it holds.)"));
}

} // namespace
} // namespace kelto_test
