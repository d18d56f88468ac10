#include "Util/Utility.h"

#include "Util/Context.h"
#include "Util/Xml.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "support/FaultyFileSystem.h"
#include "support/TestMachine.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <set>

using namespace CORVANE_KELTO;
using namespace kelto_test;
using Utility = ContextTest;

TEST(Versions, AreComparedPartByPart)
{
    const std::tuple<const char*, const char*, int> cases[] = {
        {"7.3.3", "7.3.10", -1}, {"7.3", "7.3.0", 0},      {"7.3", "7.3.0.1", -1},
        {"1.0.00", "1.0", 1},    {"7.0.trial", "6.0", -1}, {"7.0.trial", "6.0.trial", 1},
        {"1.5", "1.5a", -1},     {"1.x", "1.10", 1},       {"1..2", "1.2", 0},
        {"01", " +1", 0},        {".trial", "0", 1},       {"", "0", 0},
        {"1.-2", "1.-1", -1},    {"99999999999", "1", 1},
    };
    for (const auto& [a, b, expected] : cases) {
        EXPECT_EQ(compareVersion(a, b), expected) << a << " against " << b;
        EXPECT_EQ(compareVersion(b, a), -expected) << b << " against " << a;
    }
}

TEST(Texts, AreReplacedQuotedAndRepaired)
{
    std::string text = "aa";
    CUtility::replaceAll(text, "a", "aa");
    CUtility::replaceAll(text, "", "x");
    EXPECT_EQ(text, "aaaa");

    text = R"(a\"b)";
    CUtility::quoteString(text);
    EXPECT_EQ(text, R"("a\\\"b")");

    text.clear();
    CUtility::sanitizeXmlContent(R"(<m dynamic if="a<b && c">&amp;</m>)", text);
    EXPECT_EQ(text, R"(<m dynamic="true" if="a&lt;b &amp;&amp; c">&amp;</m>)");
    CUtility::unescapeXmlText("&amp;lt; &lt;&gt;&apos;&quot;", text);
    EXPECT_EQ(text, "&lt; <>'&quot;");

    EXPECT_TRUE(CUtility::containsString({"x", "aBC"}, "Abc"));
    EXPECT_FALSE(CUtility::endsWith("a", "ba"));
}

TEST_F(Utility, SharedTokensAreFoundInAnyLetterCase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"$UserDataFolder", "Users/ann/AppData/Roaming"},
        {"$system", "Windows/SysWOW64"},
        {"$applicationsupport64", "Program Files"},
        {"$startupscripts", "Program Files (x86)/Common Files/Corvane/Startup Scripts ZQ"},
        {"$tramsicplug-ins", "Program Files/Corvane/Common/Plug-ins/7.0/Tramsic"},
    };
    std::string value;
    for (const auto& [token, relative] : cases) {
        EXPECT_EQ(context().tokens.getTokenValue(token, value), kOk);
        EXPECT_EQ(value, machine.path(relative));
    }
    EXPECT_EQ(context().tokens.getTokenValue("$InstallFolder", value), kTokenNotFound);
    EXPECT_EQ(returnData(kKeyToken), "$InstallFolder");
}

TEST_F(Utility, ATemporaryPathIsNeverGivenTwiceAndNamesNothing)
{
    std::set<std::string> paths;
    for (int i = 0; i < 500; ++i)
        paths.insert(CUtility::getTempFolder());
    EXPECT_EQ(paths.size(), 500u);
    EXPECT_EQ(platform::parentPath(*paths.begin()), machine.libraryData("Temp"));
    EXPECT_EQ(platform::fileName(*paths.begin()).size(), std::string("TMP_20261231235959999").size());

    std::string taken;
    const FaultyFileSystem otherProcess([&](auto&, const std::string& path) {
        if (taken.empty())
            platform::nativeFileSystem().createFolder(taken = path);
    });
    const std::string next = CUtility::getTempFolder();
    EXPECT_NE(next, taken);
    EXPECT_FALSE(exists(next));
}

TEST_F(Utility, TheHomeFolderMatchesOnlyWholeNames)
{
    context().homeFolderUNC = "\\\\server\\ann";
    const std::pair<std::string, std::string> cases[] = {
        {machine.home("x"), "D:\\bo\\x"},
        {machine.home(), "D:\\bo"},
        {"\\\\server\\ann\\x", "D:\\bo\\x"},
        {machine.path("Users/annette/x"), machine.path("Users/annette/x")},
        {machine.path("Users/ANN/x"), machine.path("Users/ANN/x")},
    };
    for (auto [path, expected] : cases) {
        CUtility::replaceUserHomeFolder(path, "D:\\bo");
        EXPECT_EQ(path, expected);
    }
    EXPECT_FALSE(CUtility::isInHomeFolder(machine.path("Users/annette"), machine.home()));
}

TEST_F(Utility, ListsUsersAndReadsVersions)
{
    for (const char* file : {"Users/zoe/x", "Users/Public/x", "Users/Bo/x", "Users/desktop.ini", "app.exe", "bare.exe"})
        writeFile(machine.path(file), "");
    std::vector<std::string> homes;
    EXPECT_EQ(CUtility::fetchAllUserHomeFolder(homes), kOk);
    EXPECT_THAT(homes, testing::ElementsAre(machine.home(), machine.path("Users/Bo"), machine.path("Users/zoe")));

    writeFile(machine.path("app.exe.version"), "7.3.3.12\n");
    std::string version;
    EXPECT_TRUE(CUtility::getFileVersion(machine.path("app.exe"), version));
    EXPECT_FALSE(CUtility::getFileVersion(machine.path("bare.exe"), version));
    EXPECT_EQ(version, "7.3.3");
}

TEST_F(Utility, FindsWhatAPackageHolds)
{
    const std::string folder = machine.path("Package");
    for (const char* file : {"a.lbd/x", "Tool.LBD", "HVLX/manifest.xml", "META-INF/signatures.xml/x", "metainfo"})
        writeFile(platform::joinPath(folder, file), "");
    EXPECT_EQ(CUtility::findLbdFile(folder), Poco::toLower(folder) + "\\tool.lbd");
    EXPECT_EQ(CUtility::findManifestFile(folder + "\\"), folder + "\\HVLX\\manifest.xml");
    EXPECT_EQ(CUtility::findMetaInfoFile(folder), folder + "\\metainfo");
    EXPECT_EQ(CUtility::findSignatureFile(folder), "");
    EXPECT_EQ(CUtility::findLbdFile(machine.path("none")), "");
    EXPECT_EQ(CUtility::makeWritableForAllUsers(machine.path("none")), kFileNotFound);
}

TEST_F(Utility, XmlLoadsNoExternalEntityAndBoundsItsNesting)
{
    writeFile(machine.path("secret.txt"), "secret");
    const std::string entity = "<!ENTITY x SYSTEM '" + platform::nativePath(machine.path("secret.txt")) + "'>";
    EXPECT_EQ(
        parseXml("<!DOCTYPE a SYSTEM 'a.dtd' [" + entity + "]><a>b<![CDATA[c]]></a>")->documentElement()->innerText(),
        "bc");
    EXPECT_THROW(parseXml("<!DOCTYPE a [" + entity + "]><a>&x;</a>"), Poco::Exception);

    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep = "<a>" + deep + "</a>";
    EXPECT_THROW(parseXml(deep), Poco::Exception);
}
