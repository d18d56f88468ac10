// Configuration changes through the C interface, on the sample machine, whose Brontel has two locales.
#include "support/library/LibraryTest.h"

#include <Poco/String.h>

#include <set>

using namespace kelto_test;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

struct ChangeCase {
    std::string name;
    std::string change;
    std::string file;
    /// `added` appears in the file just before this text.
    std::string before;
    std::string added = R"(<new id="Mine"/>)";
    const SampleHost* host = &kBrontel;
};

std::string inside(const std::string& tag, const std::string& content = R"(<new id="Mine"/>)")
{
    return '<' + tag + '>' + content + "</" + tag.substr(0, tag.find(' ')) + '>';
}

std::string serverChange(const std::string& group, const std::string& position)
{
    return inside(group + " servermodelfolder='PHP'", inside("menu-insert " + position));
}

const ChangeCase kCases[] = {
    {"Menu", inside("menu-insert insertAfter='File_Save' skipSeparator='true'"), "Menus/Menus.xml",
     "<menuitem id=\"File_Exit\""},
    {"Shortcut", inside("shortcut-insert list_Id='MainShortcuts'"), "Menus/Menus.xml", "</shortcutlist>"},
    {"DocumentType", inside("documenttype-changes", inside("documenttype-insert")), "DocumentTypes/VTDocumentTypes.xml",
     "</documenttypes>"},
    {"Toolbar", inside("toolbar-changes", inside("toolbar-insert")), "Toolbars/toolbars.xml", "</toolbarset>"},
    {"ToolbarItem", inside("toolbar-changes", inside("toolbar-item-insert toolbar='Toolbar_Standard'")),
     "Toolbars/toolbars.xml", "</toolbar>"},
    {"InsertBar", inside("insertbar-changes", inside("insertbar-insert insertBefore='Insert_Common'")),
     "objects/insertbar.xml", "<category"},
    {"InsertBarItem", inside("insertbar-changes", inside("insertbar-item-insert category='Insert_Common'")),
     "objects/insertbar.xml", "</category>"},
    {"DataSource", serverChange("data-source-changes", "prependTo='DataSources'"), "DataSources/PHP/DataSources.xml",
     "<menuitem"},
    {"ServerBehavior", serverChange("server-behavior-changes", "appendTo='ServerBehaviors'"),
     "ServerBehaviors/PHP/ServerBehaviors.xml", "</menu>"},
    {"ServerFormat", serverChange("server-format-changes", "appendTo='ServerFormats'"),
     "ServerFormats/PHP/ServerFormats.xml", "</menu>"},
    {"ServerFormatDefinition", serverChange("server-format-definition-changes", "insertAfter='Format_Date'"),
     "ServerFormats/PHP/Formats.xml", "</formats>"},
    {"Extension", inside("extensions-changes", "<extension-insert extension='XHTM' description='HTML Documents'/>"),
     "Extensions.txt", ":HTML Documents", ",XHTM"},
    {"FtpExtension", inside("ftp-extension-map-changes", "<ftp-extension-insert extension='JS' type='ASCII'/>"),
     "FTPExtensionMap.txt", "PHP", "JSASCII"},
    {"ToolPanel", inside("toolpanel-changes", "<toolpanel-item-insert name='Mine' position='1' depth='2'/>"),
     "Tools/toolConfig.xml", "<tool name=\"Airbrush\"", "<tool name=\"Mine\"/>", &kStrobix},
};

const char* const kLocales[] = {"de_DE", "en_US"};

/// Without line ends and tabs.
std::string flatFile(const std::string& path)
{
    return Poco::translate(readFile(path), "\r\n\t", "");
}

PackageBuilder package(const std::string& changes, const std::string& version = "1.0",
                       const SampleHost& host = kBrontel)
{
    const std::string body = "<products><product name='" + host.productName + "' version='1'/></products>" +
                             fileXml("a.txt", "$userdatafolder/Changer") + inside("configuration-changes", changes);
    return PackageBuilder().descriptor(descriptorXml("Changer", version, body)).file("a.txt", version);
}

std::string menuItem(const std::string& id, const std::string& anchor = "Menu_Commands")
{
    return inside("menu-insert appendTo='" + anchor + "'", "<menuitem id='" + id + "'/>");
}

} // namespace

struct ChangeElement : UnstartedLibraryTest, testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeElement, IsInEveryLocalesFileExactlyWhileTheExtensionIsEnabled)
{
    const ChangeCase& c = GetParam();
    SampleHost host = *c.host;
    host.locales = kBrontel.locales;
    machine.addHost(host);
    ASSERT_EQ(start(), KELTO_OK);

    const std::string appFolder = machine.hostPath(host, c.host == &kStrobix ? "Common/First Run" : "configuration");
    const Tree application = readTree(appFolder);
    const std::string original = flatFile(appFolder + '/' + c.file);
    const std::string changed = std::string(original).insert(original.find(c.before), c.added);
    // A user's copy that was made for the change goes when the change is out.
    std::set<std::string> existed;
    for (const char* locale : kLocales) {
        if (exists(machine.hostConfig(host, locale, c.file)))
            existed.insert(locale);
    }
    const auto expectAfter = [&](const char* step, int status, const std::string& text) {
        EXPECT_EQ(status, KELTO_OK) << step;
        for (const char* locale : kLocales) {
            // A tool panel's file may come back with other line ends, which keep its copy there.
            const bool mayStay = c.host == &kStrobix && exists(machine.hostConfig(host, locale, c.file));
            if (text == original && !existed.contains(locale) && !mayStay) {
                EXPECT_FALSE(exists(machine.hostConfig(host, locale, c.file))) << step << ' ' << locale;
                continue;
            }
            EXPECT_EQ(flatFile(machine.hostConfig(host, locale, c.file)), text) << step << ' ' << locale;
            EXPECT_EQ(readTree(machine.hostConfig(host, locale)).count(c.file), 1) << "the name is spelt otherwise";
        }
    };

    expectAfter("install", install(package(c.change, "1.0", host)), changed);
    expectAfter("disable", disable(lastHandle), original);
    expectAfter("enable", enable(lastHandle), changed);
    expectAfter("enable again", enable(lastHandle), changed);
    expectAfter("remove", remove(lastHandle), original);

    expectAfter("install again", install(package(c.change, "1.0", host)), changed);
    expectAfter("disable", disable(lastHandle), original);
    expectAfter("update while disabled", install(package(c.change, "2.0", host)), original);
    expectAfter("remove while disabled", remove(lastHandle), original);
    EXPECT_EQ(handleOf("Changer"), 0);
    EXPECT_EQ(readTree(appFolder), application);
}

INSTANTIATE_TEST_SUITE_P(All, ChangeElement, testing::ValuesIn(kCases),
                         [](const auto& test) { return test.param.name; });

struct ConfigChanges : LibraryTest {
    std::string menus() const { return readFile(machine.hostConfig(kBrontel, "de_DE", "Menus/Menus.xml")); }
    Tree usersHostFiles() const { return readTree(machine.userData("Corvane/Brontel 2020")); }
};

TEST_F(ConfigChanges, AnInstallWhoseThirdChangeFailsLeavesEveryHostFileAsItWas)
{
    // Any rewriting would show in these. The other locale has no files, so it gets copies.
    writeFile(machine.hostConfig(kBrontel, "de_DE", "Menus/Menus.xml"),
              "<?xml version='1.0'?>\r\n<menus> <menu id='Menu_Commands' /></menus>");
    writeFile(machine.hostConfig(kBrontel, "de_DE", "Extensions.txt"), "; mine\nHTM:Web");
    const Tree before = usersHostFiles();
    const std::string extension = inside("extensions-changes", "<extension-insert extension='X' description='Mine'/>");

    EXPECT_EQ(install(package(menuItem("First") + extension + menuItem("Third", "Nowhere"))), KELTO_E_NODE_NOT_FOUND);
    EXPECT_STREQ(KeltoGetReturnData("msgtoken"), "Nowhere");
    EXPECT_EQ(usersHostFiles(), before);
    EXPECT_FALSE(exists(machine.hostConfig(kBrontel, "en_US")));
    EXPECT_FALSE(exists(machine.userData("Changer")));
    EXPECT_EQ(handleOf("Changer"), 0);
}

TEST_F(ConfigChanges, APackageWithAnUnsafeValueOrWithoutTheHostChangesNothing)
{
    const std::string outside = inside("toolbar-changes file='../../x.xml'", inside("toolbar-item-insert toolbar='t'"));
    EXPECT_EQ(install(package(menuItem("First") + outside)), KELTO_E_BAD_DESCRIPTOR);
    EXPECT_STREQ(KeltoGetReturnData("msgtoken"), "../../x.xml");
    EXPECT_EQ(install(package(menuItem("First"), "1.0", kStrobix)), KELTO_E_PRODUCT_NOT_FOUND);
    EXPECT_THAT(usersHostFiles(), IsEmpty());
    EXPECT_FALSE(exists(machine.userData("Changer")));
}

TEST_F(ConfigChanges, AnUpdateExchangesTheOlderVersionsChangesForItsOwn)
{
    const int handle = installed(package(menuItem("Version1")));
    const Tree withFirst = usersHostFiles();
    EXPECT_EQ(install(package(menuItem("Version2", "Nowhere"), "2.0")), KELTO_E_NODE_NOT_FOUND);
    EXPECT_EQ(usersHostFiles(), withFirst);

    installed(package(menuItem("Version2"), "2.0"));
    EXPECT_THAT(menus(), AllOf(HasSubstr("Version2"), Not(HasSubstr("Version1"))));

    EXPECT_EQ(disable(handle), KELTO_OK);
    installed(package(menuItem("Version3"), "3.0"));
    EXPECT_EQ(enable(handle), KELTO_OK);
    EXPECT_THAT(menus(), AllOf(HasSubstr("Version3"), Not(HasSubstr("Version2"))));
}

TEST_F(ConfigChanges, AnOperationForAllUsersEditsEachUsersOwnFiles)
{
    restartAs("bob");
    const std::string bobs = machine.hostConfig(kBrontel, "de_DE", "Menus/Menus.xml");
    restartAs("ann");

    // The host's File_Save, which the package merges into, stays in each user's file.
    const std::string changes = menuItem("Mine") + menuItem("File_Save", "Menu_File");
    EXPECT_EQ(KeltoInstallExtensionForAll(writePackage(package(changes)).c_str(), &caller.callbacks), KELTO_OK);
    EXPECT_THAT((Texts{menus(), readFile(bobs)}), Each(HasSubstr("Mine")));
    EXPECT_EQ(KeltoRemoveExtensionForAll("Changer", &caller.stateCallbacks), KELTO_OK);
    // Each user's copy was made from the host's file for the change, and goes with it.
    EXPECT_THAT((Texts{menus(), readFile(bobs)}), testing::Each(std::string("<missing>")));
}

TEST_F(ConfigChanges, WhatTheHostHadWhereAChangeWentComesBackWhenTheChangeGoes)
{
    // The host lists HTML already, maps HTM otherwise, has a File_Save, a Pencil, and a comment of the user's.
    const std::string extensions = "# the user's own\r\n\r\nHTM,HTML:HTML Documents\nCSS:Style Sheets\n";
    writeFile(machine.hostConfig(kBrontel, "de_DE", "Extensions.txt"), extensions);
    // A word alone on its line is no entry, and pairs with nothing.
    writeFile(machine.hostConfig(kBrontel, "de_DE", "FTPExtensionMap.txt"), "ASP ASCII\nODD\nHTM ASCII\nPHP BINARY\n");
    const auto brontelChanges = [](bool withMap) {
        return inside("menu-insert appendTo='Menu_File'",
                      "<menuitem id='File_Save' name='Mine'/><menuitem id='Own'/>") +
               inside("extensions-changes", "<extension-insert extension='HTML' description='HTML Documents'/>") +
               (withMap ? inside("ftp-extension-map-changes", "<ftp-extension-insert extension='HTM' type='BINARY'/>"
                                                              "<ftp-extension-insert extension='JS' type='ASCII'/>")
                        : "");
    };
    const std::string tool = inside("toolpanel-changes", "<toolpanel-item-insert name='Pencil' position='1'/>");

    struct HostFile {
        std::string path, original;
        /// Else the user's copy of the host's file is made for the change, and goes with it.
        bool existed = true;
    };
    std::vector<HostFile> files;
    for (const char* locale : kLocales) {
        for (const char* file : {"Menus/Menus.xml", "Extensions.txt", "FTPExtensionMap.txt"}) {
            const std::string path = machine.hostConfig(kBrontel, locale, file);
            const std::string app = machine.hostPath(kBrontel, std::string("configuration/") + file);
            files.push_back(
                {path, readFile(exists(path) ? path : Poco::replace(app, "Menus.xml", "menus.xml")), exists(path)});
        }
    }
    const std::string toolConfig = machine.hostConfig(kStrobix, "en_US", "Tools/toolConfig.xml");
    files.push_back({toolConfig, readFile(machine.hostPath(kStrobix, "Common/First Run/Tools/toolConfig.xml")),
                     exists(toolConfig)});
    const auto expectOriginal = [&](const char* step) {
        for (const HostFile& file : files)
            EXPECT_EQ(readFile(file.path), file.existed ? file.original : "<missing>") << step << ' ' << file.path;
    };
    const auto expectOwn = [&](const char* step, bool withMap) {
        for (const char* locale : kLocales) {
            EXPECT_THAT(readFile(machine.hostConfig(kBrontel, locale, "Menus/Menus.xml")),
                        AllOf(HasSubstr("<menuitem id=\"File_Save\" name=\"Save\""), HasSubstr("id=\"Own\"")))
                << step;
            EXPECT_THAT(readFile(machine.hostConfig(kBrontel, locale, "Extensions.txt")),
                        HasSubstr("HTM,HTML:HTML Documents"))
                << step;
            const bool isUsers = locale == std::string("de_DE");
            EXPECT_EQ(readFile(machine.hostConfig(kBrontel, locale, "FTPExtensionMap.txt")),
                      !withMap  ? (files[isUsers ? 2 : 5].existed ? files[isUsers ? 2 : 5].original : "<missing>")
                      : isUsers ? "ASP ASCII\nODD\nHTM\tBINARY\r\nJS\tASCII\r\nPHP BINARY\n"
                                : "GIF\tBINARY\nHTM\tBINARY\r\nJS\tASCII\r\nPHP\tASCII\n")
                << step;
        }
        EXPECT_EQ(readFile(files.back().path), files.back().original) << step;
    };

    const int handle = installed(package(brontelChanges(true)));
    const int tools =
        installed(package(tool, "1.0", kStrobix)
                      .descriptor(descriptorXml("Painter", "1.0",
                                                "<products><product name='Strobix' version='1'/></products>" +
                                                    inside("configuration-changes", tool))));
    expectOwn("install", true);
    ASSERT_EQ(disable(handle), KELTO_OK);
    ASSERT_EQ(disable(tools), KELTO_OK);
    expectOriginal("disable");
    ASSERT_EQ(enable(handle), KELTO_OK);
    ASSERT_EQ(enable(tools), KELTO_OK);
    expectOwn("enable", true);

    installed(package(brontelChanges(false), "2.0"));
    expectOwn("update without the mapping", false);
    ASSERT_EQ(remove(handle), KELTO_OK);
    ASSERT_EQ(remove(tools), KELTO_OK);
    expectOriginal("remove");
    for (const auto& [name, content] : readTree(machine.userData("Corvane/Addonry ZQ/KL Store")))
        EXPECT_THAT(name, Not(HasSubstr(".hostentries")));
}

TEST_F(ConfigChanges, ARemovalForAllUsersLeavesTheFilesOfThoseWhomTheChangeNeverReached)
{
    restartAs("bob");
    const std::string bobs = machine.hostConfig(kBrontel, "de_DE", "Menus/Menus.xml");
    writeFile(bobs, readFile(machine.hostPath(kBrontel, "configuration/Menus/menus.xml")));
    restartAs("ann");

    // Its file is everybody's, its change only in the files of ann, who installed it.
    const std::string body = "<products><product name='Brontel' version='1'/></products>" +
                             fileXml("a.txt", "$installfolder/Everybody") +
                             inside("configuration-changes", menuItem("File_Save", "Menu_File") + menuItem("Mine"));
    installed(PackageBuilder().descriptor(descriptorXml("Everybody", "1.0", body)).file("a.txt", "1"));
    const std::string before = readFile(bobs);
    EXPECT_THAT(menus(), HasSubstr("Mine"));
    EXPECT_EQ(KeltoRemoveExtensionForAll("Everybody", &caller.stateCallbacks), KELTO_OK);
    EXPECT_EQ(readFile(bobs), before);
    EXPECT_EQ(menus(), "<missing>");
}
