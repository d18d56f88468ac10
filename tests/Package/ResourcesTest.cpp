#include "Package/Resources.h"

#include "Records/Status.h"
#include "platform/Path.h"
#include "support/TestMachine.h"

namespace kelto_test {
namespace {

using namespace CORVANE_KELTO;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::Key;

class ResourcesTest : public ContextTest {
protected:
    void writeStrings(const std::string& name, const std::string& strings) const
    {
        writeFile(folder + '\\' + name, "<any><set>" + strings + "</set></any>");
    }

    int parse() { return parseResourceFolder(folder, ids, texts); }

    const std::string folder = machine.path("a.lbd_Resources");
    SLbdInfo ids{.AuthorResId = "author",
                 .DescResId = "text",
                 .DescHrefResId = "href",
                 .DescSourceResId = "source",
                 .EULAResId = "eula",
                 .NameResId = "name",
                 .UIAccessResId = "ui"};
    L10nInfos texts = {{"stale", {}}};
};

TEST_F(ResourcesTest, ReadsOneRecordForEachLocale)
{
    writeStrings("de_DE.xml", R"(
        <str name="name"><val>first</val><val>Größe</val></str>
        <str name="author"><val>first</val></str></set><set><str name="author" plat="win"><val>A</val></str>
        <str name="text"><val> a <b>bold</b><![CDATA[ <text> ]]></val></str>
        <str name="href" plat=""><val>H</val></str><str name="source"><val>de/about.htm</val></str>
        <str name="eula"><val>E</val></str><str name="ui"><val>U</val></str><str name="other"><val>O</val></str>)");
    writeStrings("fr_FR.xml", "");
    writeStrings("folder\\it_IT.xml", "");

    ASSERT_EQ(parse(), kOk);
    EXPECT_THAT(texts, ElementsAre(Key("de_DE"), Key("fr_FR")));
    EXPECT_THAT(texts["de_DE"], FieldsAre("de_DE", "Größe", "A", " a bold <text> ", "H", "de/about.htm", "E", "U"));
}

TEST_F(ResourcesTest, GivesEachFieldOnlyTheStringThatIsMeantForIt)
{
    ids = {.DescResId = "name", .NameResId = "name"};
    writeStrings("en_US.xml", R"(<str name="name" plat="win"><val>Windows</val></str>
                                 <str name="name" plat="mac"><val>Other</val></str>
                                 <str><val>nameless</val></str>)");
    ASSERT_EQ(parse(), kOk);
    EXPECT_THAT(texts["en_US"], FieldsAre("en_US", "Windows", "", "Windows", "", "", "", ""));
}

TEST_F(ResourcesTest, ReportsEachFailure)
{
    EXPECT_EQ(parse(), kListFailed);
    EXPECT_THAT(returnData("msgfilepathsource"), HasSubstr(folder));

    writeStrings("en_US.xml", "<str name='source'><val>../../secret.htm</val></str>");
    EXPECT_EQ(parse(), kBadDescriptor);

    writeStrings("en_US.xml", "");
    writeFile(folder + "\\readme", "not XML");
    EXPECT_EQ(parse(), kBadResourceFile);
    EXPECT_THAT(texts, ElementsAre(Key("en_US")));
    EXPECT_THAT(loggedAt("Error"), HasSubstr("Failed to parse xml, SAXParseException: Syntax error in line 1 column 0, "
                                             "in " +
                                             platform::fileName(folder) + "/readme\n"));
}

} // namespace
} // namespace kelto_test
