#include "Package/Manifest.h"

#include "Package/LbdParser.h"
#include "Records/Status.h"
#include "Util/Utility.h"
#include "Util/Xml.h"
#include "support/FaultyFileSystem.h"
#include "support/PackageBuilder.h"
#include "support/products/ProductTest.h"

#include <Poco/DOM/NamedNodeMap.h>

namespace kelto_test {
namespace {

using namespace CORVANE_KELTO;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::Key;

const std::string kIdentity = "Version='10.0' ExtensionBundleId='com.example.panel' ExtensionBundleVersion='1.5'";

std::string manifestWith(const std::string& attributes, const std::string& body = {})
{
    return "<ExtensionManifest " + attributes + ">" + body + "</ExtensionManifest>";
}

std::string hostList(const std::string& hosts)
{
    return "<ExecutionEnvironment><HostList>" + hosts + "</HostList></ExecutionEnvironment>";
}

std::string dependencyList(const std::string& dependencies)
{
    return "<DispatchInfoList><Extension/><Extension><DependencyList>" + dependencies +
           "</DependencyList></Extension></DispatchInfoList>";
}

/// A line for each element, with its attributes in alphabetical order.
void outline(const Poco::XML::Element& element, std::vector<std::string>& lines)
{
    const Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = element.attributes();
    std::set<std::string> sorted;
    for (unsigned long i = 0; i < attributes->length(); ++i)
        sorted.insert(attributes->item(i)->nodeName() + '=' + attributes->item(i)->nodeValue());
    lines.push_back(element.nodeName());
    for (const std::string& attribute : sorted)
        lines.back() += ' ' + attribute;
    for (const Poco::XML::Element* child : childElements(element))
        outline(*child, lines);
}

class ManifestTest : public ProductTest {
protected:
    int convert(const std::string& xml)
    {
        writeFile(manifest, xml);
        return convertManifestToLbd(manifest, folder, products, lbdName);
    }

    std::vector<std::string> written() const
    {
        std::vector<std::string> lines;
        outline(*parseXml(readFile(folder + '\\' + lbdName))->documentElement(), lines);
        return lines;
    }

    SLbdInfo readBack() const
    {
        SLbdInfo info;
        EXPECT_EQ(parseLbdFile(folder + '\\' + lbdName, info), kOk);
        return info;
    }

    const std::vector<CProduct*> products = {&product(kBrontel), &product(kStrobix), &product(kBrontel64)};
    const std::string folder = machine.path("package");
    const std::string manifest = folder + "\\HVLX\\manifest.xml";
    std::string lbdName;
};

TEST_F(ManifestTest, WritesADescriptorForTheInstalledHosts)
{
    writeFile(folder + "\\com.example.panel.lbd", "replaced");
    ASSERT_EQ(convert(manifestWith(
                  kIdentity, "<Author> Åsa &amp; <b>Bob</b> </Author><Abstract href='a'> About </Abstract>"
                             "<Legal href='l'> Terms </Legal>" +
                                 dependencyList("<Dependency Id='a' Version='[1,2)'/><Dependency Id='b' Version='3'/>"
                                                "<Dependency Id='c' Version='[,2]'/><Dependency Id='d'/>") +
                                 hostList("<Host Name='BRTL' Version='[16.0,99.9]'/><Host Name='strx' Version='1'/>"
                                          "<Host Name='STRX' Version='(1,2)'/><Host Name='STRX' Version='12.0'/>"
                                          "<Host Name='STRX' Version=','/><Host Name='FLVN' Version='1'/>"))),
              kOk);
    EXPECT_EQ(lbdName, "com.example.panel.lbd");
    EXPECT_THAT(
        written(),
        testing::ElementsAreArray({
            "veltrane-extension name=com.example.panel version=1.5",
            "author name=Åsa & Bob",
            "products",
            "product maxversion=99.9 name=Brontel primary=true version=16.0",
            "product maxversion=99.9 name=Brontel64 primary=true version=16.0",
            "product is-max-version-open=true is-min-version-open=true maxversion=2 name=Strobix primary=true version=1",
            "product name=Strobix primary=true version=12.0",
            "product name=Strobix primary=true version=",
            "description href=a",
            "license-agreement href=l",
            "dependency",
            "extension maxversion=2 minversion=1 name=a",
            "extension minversion=3 name=b",
            "extension name=c",
            "extension name=d",
            "ui-access",
            "files",
            "file destination= file-type=hvlx hvlxid=com.example.panel hvlxversion=1.5 source=com.example.panel.qbk",
        }));
    const SLbdInfo info = readBack();
    EXPECT_THAT(std::tie(info.DescText, info.EULA), FieldsAre("About", "Terms"));

    ASSERT_EQ(convert(manifestXml("p", "1", "STRX")), kOk);
    EXPECT_THAT(written(), ElementsAre(testing::_, "products", testing::_, "description", "license-agreement",
                                       "ui-access", "files", testing::_));
}

TEST_F(ManifestTest, TakesWholeCharactersForTheBracketsOfARange)
{
    ASSERT_EQ(convert(manifestWith(kIdentity, dependencyList("<Dependency Id='a' Version='[0.0,2.Ȣ'/>") +
                                                  hostList("<Host Name='STRX' Version='«16.0,99.9»'/>"))),
              kOk);
    const std::vector<std::string> lines = written();
    EXPECT_THAT(lines, testing::Contains("product maxversion=99.9 name=Strobix primary=true version=16.0"));
    EXPECT_THAT(lines, testing::Contains("extension maxversion=2. minversion=0.0 name=a"));
    EXPECT_EQ(readBack().ExtName, "com.example.panel");
}

TEST_F(ManifestTest, KeepsTextsFromBecomingPartOfTheDescriptor)
{
    const std::string description =
        "]]]></description>" + fileXml("x", "$system") + "<description><![CDATA[ <configuration-changes>";
    const std::string license = "</configuration-changes>\nå";
    const auto escaped = [](std::string text) {
        CUtility::replaceAll(text, "<", "&lt;");
        CUtility::replaceAll(text, ">", "&gt;");
        return text;
    };
    ASSERT_EQ(convert(manifestXml("p", "1", "STRX",
                                  "<Author>" + escaped(description) + "</Author><Abstract>" + escaped(description) +
                                      "</Abstract><Legal>" + escaped(license) + "</Legal>")),
              kOk);
    const SLbdInfo info = readBack();
    EXPECT_THAT(std::tie(info.AuthorName, info.DescText, info.EULA, info.ConfigChanges),
                FieldsAre(description, description, license, ""));
    EXPECT_EQ(info.FileGroups.size(), 1u);
}

TEST_F(ManifestTest, ReadsOrRefusesTheIdentityAlikeInBothOperations)
{
    std::string id;
    std::string version;
    EXPECT_EQ(convertManifestToLbd(manifest, folder, products, lbdName), kManifestNotFound);
    EXPECT_EQ(getBundleIdAndVersion(manifest, id, version), kManifestNotFound);

    std::vector<std::pair<std::string, int>> cases = {
        {"<ExtensionManifest", kBadManifest},
        {"<Other " + kIdentity + "/>", kManifestWithoutRoot},
        {manifestWith(""), kManifestVersion},
        {manifestWith("Version='1.9'"), kManifestVersion},
        {manifestWith("Version='2.0'"), kManifestBundleId},
        {manifestWith("Version='2.0' ExtensionBundleId='p'"), kManifestBundleVersion},
    };
    for (const char* notAName : {"", ".", "..", "../p", "a\\b", "C:p", "p.", "p ", "nul"})
        cases.emplace_back(manifestXml(notAName, "1", "STRX"), kManifestBundleId);
    for (const auto& [xml, status] : cases) {
        EXPECT_EQ(convert(xml), status) << xml;
        EXPECT_EQ(getBundleIdAndVersion(manifest, id, version), status) << xml;
    }

    writeFile(manifest, manifestWith(kIdentity));
    EXPECT_EQ(getBundleIdAndVersion(manifest, id, version), kOk);
    EXPECT_THAT(std::tie(id, version), FieldsAre("com.example.panel", "1.5"));
    EXPECT_THAT(readTree(folder), ElementsAre(Key("HVLX/manifest.xml")));
}

TEST_F(ManifestTest, NamesWhatIsMissing)
{
    const std::pair<std::string, std::string> cases[] = {
        {dependencyList("<Dependency/>"), "can't find the attribute Id node of Dependency "},
        {"", "can't find the node: ExtensionManifest/ExecutionEnvironment"},
        {"<ExecutionEnvironment/>", "can't find the node: ExtensionManifest/ExecutionEnvironment/HostList"},
        {hostList("<Host Version='1'/>"), "can't find the attribute Name node of Host"},
        {hostList("<Host Name='none'/>"), "can't find the attribute Version node of Host"},
    };
    for (const auto& [body, line] : cases) {
        EXPECT_EQ(convert(manifestWith(kIdentity, body)), kManifestIncomplete) << body;
        EXPECT_THAT(logText(), HasSubstr(line));
    }

    EXPECT_EQ(convert(manifestWith(kIdentity + " ExtensionBundleName='Panel'", hostList(""))), kNoHostForManifest);
    EXPECT_EQ(returnData("extensionDisplayName"), "Panel");
    EXPECT_EQ(convert(manifestXml("p", "1", "FLVN")), kNoHostForManifest);
    EXPECT_EQ(returnData("extensionDisplayName"), "p");
    EXPECT_THAT(readTree(folder), ElementsAre(Key("HVLX/manifest.xml")));
    EXPECT_EQ(convert("<ExtensionManifest>\n<Author></ExtensionManifest>"), kBadManifest);
    EXPECT_THAT(loggedAt("Error"), HasSubstr("Failed to use the manifest HVLX/manifest.xml, SAXParseException: Tag "
                                             "mismatch in line 2 column 10\n"));
}

TEST_F(ManifestTest, LeavesThePackageAsItWasWhenTheDescriptorCannotBeWritten)
{
    writeFile(folder + "\\taken.lbd\\signed.txt", "S");
    EXPECT_EQ(convert(manifestXml("taken", "1", "STRX")), kBadManifest);
    {
        const FaultyFileSystem faults("write", "p.lbd");
        EXPECT_EQ(convert(manifestXml("p", "1", "STRX")), kBadManifest);
    }
    EXPECT_THAT(readTree(folder), ElementsAre(Key("HVLX/manifest.xml"), Key("taken.lbd/signed.txt")));
}

} // namespace
} // namespace kelto_test
