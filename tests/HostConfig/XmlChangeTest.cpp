#include "HostConfig/ChangeTest.h"

#include <Poco/String.h>

using namespace kelto_test;

namespace {

/// Lets a table write its attributes in single quotes.
std::string xml(const std::string& text)
{
    return Poco::replace(text, '\'', '"');
}

std::string repeat(const std::string& text, int count)
{
    return count == 0 ? "" : text + repeat(text, count - 1);
}

std::string documentType(const std::string& fragments)
{
    return "<documenttype-changes><documenttype-insert>" + fragments + "</documenttype-insert></documenttype-changes>";
}

const std::string kTypes = "DocumentTypes/VTDocumentTypes.xml";

} // namespace

using XmlChange = ChangeTest;

TEST_F(XmlChange, PlacesFragmentsInTheirOrderAtThePosition)
{
    // The digits mark the places.
    const std::string host =
        "<r><m id='m'>1<i id='a'/>2<separator id='s'/>3<i id='b'/>4</m><m id='n'><i id='c'/>5</m></r>";
    const std::pair<std::string, const char*> cases[] = {
        {"menu-insert prependTo='m'", "1"},
        {"menu-insert insertBefore='b' skipSeparator='true'", "3"},
        {"menu-insert insertAfter='a'", "2"},
        {"menu-insert insertAfter='a' skipSeparator='TRUE'", "2"},
        {"menu-insert insertAfter='a' skipSeparator='true'", "3"},
        {"menu-insert insertAfter='s' skipSeparator='true'", "3"},
        {"menu-insert insertAfter='b' skipSeparator='true'", "4"},
        {"menu-insert appendTo='m' list_Id='n'", "4"},
        {"menu-insert prependTo='' insertBefore='s' insertAfter='b' appendTo='n'", "2"},
        {"shortcut-insert insertBefore='a' list_Id='n'", "5"},
    };
    for (const auto& [tag, place] : cases) {
        give(kMenus, xml(Poco::translate(host, "12345", "\n\n\n\n\n")));
        EXPECT_EQ(apply(xml('<' + tag + "><i id='x'/><i id='y'/></" + tag.substr(0, tag.find(' ')) + '>')), kOk);
        const std::string expected = Poco::replace(host, place, "<i id='x'/><i id='y'/>");
        EXPECT_EQ(flat(kMenus), xml(Poco::translate(expected, "12345", ""))) << tag;
    }
}

TEST_F(XmlChange, AnItemWithoutItsAnchorGoesToTheEndOfItsCategoryInThatFileAlone)
{
    const std::string file = "objects/insertbar.xml";
    writeFile(userFile(file, "de_DE"), xml("<r><c id='c'><b id='other'/></c></r>"));
    writeFile(userFile(file), xml("<r><c id='c'><b id='a'/></c></r>"));
    give("Toolbars/toolbars.xml", xml("<r><t id='t'><b id='a'/></t></r>"));

    EXPECT_EQ(apply(xml("<insertbar-changes><insertbar-item-insert insertBefore='a' category='c'><b id='x'/>"
                        "</insertbar-item-insert></insertbar-changes><toolbar-changes>"
                        "<toolbar-item-insert toolbar='t'><b id='x'/></toolbar-item-insert></toolbar-changes>")),
              kOk);
    EXPECT_EQ(flat(file, "de_DE"), xml("<r><c id='c'><b id='other'/><b id='x'/></c></r>"));
    EXPECT_EQ(flat(file), xml("<r><c id='c'><b id='x'/><b id='a'/></c></r>"));
    EXPECT_EQ(flat("Toolbars/toolbars.xml"), xml("<r><t id='t'><b id='a'/><b id='x'/></t></r>"));
}

TEST_F(XmlChange, WithoutAnAnchorNothingIsWritten)
{
    const std::string host = xml("<r id='root'><m id='m'/><nameless/></r>");
    give(kMenus, host);
    const std::pair<std::string, std::string> cases[] = {
        {"appendTo='M' category='m' toolbar='m'", "M"}, {"appendTo='root'", "root"}, {"", ""}};
    for (const auto& [attributes, anchor] : cases) {
        EXPECT_EQ(apply("<menu-insert " + attributes + "><i id='x'/></menu-insert>"), kNodeNotFound) << attributes;
        EXPECT_EQ(returnData(kKeyToken), anchor);
        EXPECT_EQ(returnData(kKeySourcePath), userFile(kMenus, "de_DE"));
        EXPECT_EQ(readFile(userFile(kMenus, "de_DE")), host);
    }
}

TEST_F(XmlChange, MergesOnceAndTakesBackWhatIsThePackages)
{
    struct Case {
        std::string host, fragments, applied, reverted = host;
    };
    const std::string described = "<t id='x'><title>Mine<l id='1'/></title><about><l id='2'/></about><!--c--></t>";
    const Case cases[] = {
        {"<t id='a'/>", "<t id='x'/><t id='y'/>", "<t id='a'/><t id='x'/><t id='y'/>"},
        {"<t id='a'/>", described, "<t id='a'/>" + described},
        {"<t id='a'/>", "<m id='x'><sep/><i id='1'/><sep/></m>", "<t id='a'/><m id='x'><sep/><i id='1'/><sep/></m>"},
        // An id that the file has already, however deep.
        {"<b id='b'><m id='m'><m id='n'><i id='own'/></m></m></b>",
         "<m id='m'><i id='x'/><m id='n'><i id='y'/></m></m>",
         "<b id='b'><m id='m'><m id='n'><i id='own'/><i id='y'/></m><i id='x'/></m></b>"},
        {"<t id='a'/><m id='m'/>", "<m id='m'><i id='x'/></m>", "<t id='a'/><m id='m'><i id='x'/></m>", "<t id='a'/>"},
        // The host's own children without an id.
        {"<m id='m'><sep/><i id='own'/></m>", "<m id='m'><sep/><i id='x'/><sep/><i name='y'/></m>",
         "<m id='m'><sep/><i id='own'/><i id='x'/><sep/><i name='y'/></m>"},
        {"<t id='a'><title>Own</title></t>", "<t id='a'><title>Mine</title></t>",
         "<t id='a'><title>Own</title><title>Mine</title></t>"},
        {"<t id='a'><list><i id='own'/></list></t>", "<t id='a'><list><i id='x'/></list></t>",
         "<t id='a'><list><i id='own'/><i id='x'/></list></t>"},
        // A fragment without an id stays.
        {"<t id='a'/>", "<sep/>", "<t id='a'/><sep/>", "<t id='a'/><sep/>"},
        {"<t id='a'><any/></t>", "<t><i id='x'/></t>", "<t id='a'><any><i id='x'/></any></t>",
         "<t id='a'><any><i id='x'/></any></t>"},
    };
    for (const Case& c : cases) {
        give(kTypes, xml("<r>" + c.host + "</r>"));
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(apply(xml(documentType(c.fragments))), kOk);
            EXPECT_EQ(flat(kTypes), xml("<r>" + c.applied + "</r>")) << "run " << run;
        }
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(revert(xml(documentType(c.fragments))), kOk);
            EXPECT_EQ(flat(kTypes), xml("<r>" + c.reverted + "</r>")) << "run " << run;
        }
    }
}

TEST_F(XmlChange, RevertingFindsAMovedMenuAndKeepsWhatOthersPutIntoIt)
{
    give(kMenus, xml("<r><b id='elsewhere'><m id='x'><i id='1'/><i id='users'/></m></b></r>"));

    EXPECT_EQ(revert(xml("<menu-insert appendTo='gone'><m id='x'><i id='1'/><i id='2'/></m></menu-insert>")), kOk);
    EXPECT_EQ(flat(kMenus), xml("<r><b id='elsewhere'><m id='x'><i id='users'/></m></b></r>"));
}

TEST_F(XmlChange, WritesTheDocumentElementAloneIndentedByTabs)
{
    give(kTypes, "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n<!DOCTYPE r [<!-- it's -->]><!-- before -->\r\n"
                 "<r>\r\n  <!-- inside --><t dynamic id='\xE4'>\r\n  </t></r><!-- after -->");

    EXPECT_EQ(apply(documentType("\n <t id='x' say='\"a\"'>\n <title>Mine</title>\n </t>\n")), kOk);
    EXPECT_EQ(readFile(userFile(kTypes)), xml("<r>\n\t<!-- inside -->\n\t<t dynamic='true' id='\xC3\xA4'/>\n"
                                              "\t<t id='x' say=") +
                                              "'\"a\"'>\n\t\t<title>Mine</title>\n\t</t>\n</r>\n");
}

TEST_F(XmlChange, WhatAChangeDoesNotTouchComesBackAsItWas)
{
    const std::string kept[] = {
        R"(<i id="raw" if="a<b && c>d" spelt="&lt; &amp;amp; &quot; &#10; &apos; &amp;apos;"/>)",
        "<i id=\"lines\" script=\"a // it's\r\n\tb\"/>",
        R"(<i id="text">1 &lt; 2 &amp;&amp; &amp;lt; &gt;&#13;</i>)",
        R"(<i id="quoted">"a &amp; b" and one " alone</i>)",
        R"(<i id="word" name="a dynamic menu">a dynamic text</i>)",
        R"(<i id="mixed">a <b><c/><c/></b><d/> e</i>)",
        R"(<i id="blank"> </i>)",
        R"(<i id="data"><![CDATA["<&amp;]]]]><![CDATA[>]]></i>)",
        R"(<!-- " &lt; <i dynamic /> -->)",
        R"(<?note " &lt; ?>)",
        R"(<i id="quote" say='"a" b'/>)",
    };
    for (const std::string& line : kept) {
        const std::string host = "<r>\n\t" + line + "\n\t<i id=\"after\"/>\n</r>\n";
        give(kTypes, host);
        const std::string change = documentType("<t id=\"x\">" + line + "</t>");
        EXPECT_EQ(apply(change), kOk) << line;
        EXPECT_THAT(readFile(userFile(kTypes)), testing::HasSubstr("\t\t" + line));
        EXPECT_EQ(revert(change), kOk) << line;
        EXPECT_EQ(readFile(userFile(kTypes)), host);
    }
}

TEST_F(XmlChange, KeepsTheSpellingOfValuesInSingleQuotesAndInUtf16)
{
    const std::string host = "<r a='&amp;lt;' b=\"&amp;\"/>";
    std::string wide = "\xFF\xFE";
    for (const char c : host)
        wide += {c, '\0'};
    for (const std::string& text : {host, wide}) {
        give(kTypes, text);
        EXPECT_EQ(revert(documentType("<t id='absent'/>")), kOk);
        EXPECT_EQ(flat(kTypes), xml(host));
    }
}

TEST_F(XmlChange, NeverWritesAFileThatItCouldNotReadAgain)
{
    const std::string change =
        "<menu-insert appendTo='m'>" + repeat("<n id='n'>", 200) + repeat("</n>", 200) + "</menu-insert>";
    for (const std::string& host : {repeat("<m>", 100) + "<m id='m'/>" + repeat("</m>", 100),
                                    std::string("<!DOCTYPE r SYSTEM 'r.dtd'><r><m id='m'/>&elsewhere;</r>")}) {
        give(kMenus, host);
        EXPECT_EQ(apply(change), kBadXml);
        EXPECT_EQ(readFile(userFile(kMenus, "de_DE")), host);
    }
}

TEST_F(XmlChange, KeepsTheHostsElementsThatAFragmentWasMergedInto)
{
    const std::string host = "<r><m id='File'><i id='File_Save'/><i id='File_Exit'/></m><m id='Tools'/></r>";
    const std::string change = "<menu-insert appendTo='File'><i id='File_Save'><j id='Mine'/></i><i id='Own'/>"
                               "</menu-insert><menu-insert appendTo='Tools'><m id='Tools'><i id='T'/></m>"
                               "</menu-insert>";
    for (const bool isKeeping : {false, true}) {
        scope.kept = isKeeping ? &memory : nullptr;
        give(kMenus, xml(host));
        EXPECT_EQ(apply(xml(change)), kOk);
        EXPECT_EQ(flat(kMenus), xml("<r><m id='File'><i id='File_Save'><j id='Mine'/></i><i id='File_Exit'/>"
                                    "<i id='Own'/></m><m id='Tools'><i id='T'/></m></r>"));
        EXPECT_EQ(revert(xml(change)), kOk);
        // Without what was kept, the host's elements that are left empty go with the change's.
        EXPECT_EQ(flat(kMenus), xml(isKeeping ? host : "<r><m id='File'><i id='File_Exit'/></m></r>"));
    }
}
