// Where a descriptor's entries go, and where they cannot.
#include "Extension/LifeTest.h"

#include "support/FaultyFileSystem.h"

using namespace kelto_test;
using Destination = LifeTest;

namespace {

std::string token(const std::string& name, const std::string& definition)
{
    return "<file-tokens><token name='" + name + "' definition='" + definition + "'/></file-tokens>";
}

// All contents are the same "a", by which the tests recognise the package's files among the
// changes, whatever name they were given.
const Tree kFiles{{"a.txt", "a"}, {"tool", "a"}, {"dir/b.txt", "a"}, {"other/a.txt", "a"}};

} // namespace

TEST_F(Destination, IsBuiltFromTokensForEachProductAndLocale)
{
    const std::string config = kData + "Corvane/Brontel 2020/";
    // Token names ignore case, and a token counts only as a whole part of the path, so "x$lib"
    // stays as it is. "dir" brings the folder itself and "dir/" only what is in it; a yen sign
    // separates folders as a slash does. A destination that depends on the locale gives one file
    // for each. In the last case no entry applies: the install still succeeds, and the source
    // missing for another platform is no error.
    const std::pair<std::string, Texts> cases[] = {
        {fileXml("dir", "$InstallFolder/x"), {kHost + "x/dir/b.txt"}},
        {fileXml("dir/", "$installfolder//x/"), {kHost + "x/b.txt"}},
        {fileXml("a.txt", "$installfolder/日本/å¥x"), {kHost + "日本/å/x/a.txt"}},
        {fileXml("tool", "$installfolder", "win-extension='exe'"), {kHost + "tool.exe"}},
        {fileXml("tool", "$installfolder", "win-extension='exe' platform='win'"), {kHost + "tool"}},
        {fileXml("a.txt", "$BRONTEL/configuration/M"),
         {config + "de_DE/Configuration/M/a.txt", config + "en_US/Configuration/M/a.txt"}},
        {fileXml("a.txt", "$userbinfolder", "lang='de_DE'"), {config + "de_DE/Bin/a.txt"}},
        {fileXml("a.txt", "$lib/x$lib") + token("lib", "$installfolder/Lib"), {kHost + "Lib/x$lib/a.txt"}},
        {fileXml("a.txt", "$installfolder", "products='BRONTEL' minVersion='20.1' maxVersion='20.1'"),
         {kHost + "a.txt"}},
        {fileXml("a.txt", "$installfolder", "maxVersion='20.0'") + fileXml("none", "none", "platform='mac'") +
             fileXml("a.txt", "$installfolder", "lang='fr_FR'") +
             fileXml("a.txt", "$installfolder", "products='Strobix'"),
         {}},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body);
        // The name could not be part of a path, but none of these entries needs it for one.
        const int handle = installed(forBrontel("../any: name", "1", body).files(kFiles));
        Texts placed;
        for (const auto& [name, content] : changes()) {
            // Keeps the package's files and leaves out what the library stored for itself, such as
            // the package copy.
            if (content == "a")
                placed.push_back(name);
        }
        EXPECT_EQ(placed, expected);
        // Every case begins on the untouched machine, so a removal that left something would spoil
        // the next one too.
        ASSERT_EQ(remove(handle), KELTO_OK);
        EXPECT_EQ(changes(), Tree{});
    }
}

TEST_F(Destination, ThatIsWrongIsRefused)
{
    // Makes x/b.txt a folder that is not empty, on which the last case has to fail without losing
    // its content.
    writeFile(machine.hostPath(kBrontel, "x/b.txt/precious"), "");
    // The library's own folders for its catalogue and its packages are refused like a path that
    // goes up. Two cases hold the same pair of entries in opposite order: with the file "tool"
    // first, the folder of that name cannot be made; with the folder first, it stands in the
    // file's way.
    const std::pair<std::string, int> cases[] = {
        {fileXml("a.txt", "Plug-ins"), KELTO_E_DESTINATION_WITHOUT_TOKEN},
        {fileXml("a.txt", "$locale/x"), KELTO_E_DESTINATION_WITHOUT_TOKEN},
        {fileXml("a.txt", "$resourceroot/configuration/DB"), KELTO_E_DESTINATION_GOES_UP},
        {fileXml("dir/", "$userdatafolder/Corvane/Addonry ZQ/KL Store"), KELTO_E_DESTINATION_GOES_UP},
        {fileXml("a.txt/", "$installfolder"), KELTO_E_SOURCE_NOT_A_FOLDER},
        {fileXml("none", "$installfolder"), KELTO_E_FILE_NOT_FOUND},
        {fileXml("a.txt", "$nosuch"), KELTO_E_UNKNOWN_DESTINATION_TOKEN},
        {fileXml("a.txt", "$installfolder/$system"), KELTO_E_BAD_PATH},
        {fileXml("a.txt", "$installfolder/Brontel.exe/x"), KELTO_E_MAKE_FOLDER_FAILED},
        {fileXml("tool", "$installfolder") + fileXml("a.txt", "$installfolder/tool"), KELTO_E_MAKE_FOLDER_FAILED},
        {fileXml("a.txt", "$installfolder/tool") + fileXml("tool", "$installfolder"), KELTO_E_FOLDER_IN_THE_WAY},
        {fileXml("dir/", "$installfolder/x"), KELTO_E_FOLDER_IN_THE_WAY},
    };
    for (const auto& [body, status] : cases) {
        SCOPED_TRACE(body);
        expectRefused(forBrontel("A", "1", body).files(kFiles), status);
    }
}

TEST_F(Destination, ThatIsRefusedLeavesOnlyTheDetailsOfItsOwnStep)
{
    // A missing key is turned into a visible text, so that it cannot be confused with a detail
    // that is present but empty.
    const auto returned = [](const char* key) {
        const char* text = KeltoGetReturnData(key);
        return text ? std::string(text) : "<none>";
    };
    // In the third case the first entry is valid and has a source and a destination. Neither may
    // still be reported when the second entry fails on its token.
    const std::tuple<std::string, int, std::string> cases[] = {
        {fileXml("a.txt", "Plug-ins"), KELTO_E_DESTINATION_WITHOUT_TOKEN, "<none>"},
        {fileXml("a.txt", "$locale/x"), KELTO_E_DESTINATION_WITHOUT_TOKEN, "$locale"},
        {fileXml("a.txt", "$installfolder") + fileXml("tool", "$locale/x"), KELTO_E_DESTINATION_WITHOUT_TOKEN,
         "$locale"},
    };
    for (const auto& [body, status, token] : cases) {
        SCOPED_TRACE(body);
        expectRefused(forBrontel("A", "1", body).files(kFiles), status);
        EXPECT_EQ(returned("msgfilepathsource"), "<none>");
        EXPECT_EQ(returned("msgfilepathdest"), "<none>");
        EXPECT_EQ(returned("msgtoken"), token);
    }
}

TEST_F(Destination, WhoseSourceIsMissingIsNamedAsThePackageSpellsIt)
{
    expectRefused(forBrontel("A", "1", fileXml("scripts/none.js", "$installfolder")).files(kFiles),
                  KELTO_E_FILE_NOT_FOUND);
    // The name is relative and keeps its forward slash; the path in the folder where the package
    // was unpacked would mean nothing to the caller.
    EXPECT_STREQ(KeltoGetReturnData("msgfilepathsource"), "scripts/none.js");
}

TEST_F(Destination, ThatWouldLeaveItsFolderIsRefusedBeforeAnythingIsTouched)
{
    const std::string good = fileXml("a.txt", "$installfolder/Mine");
    // Each case is tried as version 2 of an extension installed below, because an update has older
    // files to lose. The name "../B" is harmless until an entry needs it for a path, so its first
    // version installs and only these two are refused.
    const std::tuple<std::string, std::string, int> cases[] = {
        {"A", fileXml("a.txt", "$installfolder/../x"), KELTO_E_DESTINATION_GOES_UP},
        {"A", fileXml("a.txt", "$installfolder/$up/x") + token("up", ".."), KELTO_E_DESTINATION_GOES_UP},
        {"A", fileXml("a.txt", "$any") + token("any", machine.path("Windows")), KELTO_E_DESTINATION_WITHOUT_TOKEN},
        {"A", fileXml("../a.txt", "$installfolder"), KELTO_E_BAD_DESCRIPTOR},
        {"A", fileXml("tool", "$installfolder", "win-extension='/../../x'"), KELTO_E_BAD_DESCRIPTOR},
        {"../B", fileXml("a.txt", "$extensionspecificklstore"), KELTO_E_BAD_DESCRIPTOR},
        {"../B", good + "<description source='a.txt'/>", KELTO_E_BAD_DESCRIPTOR},
    };
    // This one's file is its own, so an update would take it away first.
    const std::string own = fileXml("a.txt", "$installfolder/Mine/C") + fileXml("in.qbk", "", "file-type='hvlx'");
    // The outer package stays valid in both versions; only the bundle id of the package nested in
    // it differs. "panel" installs, while "../x" has to be found before the outer update removes
    // its own old file.
    const auto withNested = [&](const char* version, const std::string& bundleId) {
        return forBrontel("C", version, own).files(kFiles).file("in.qbk", htmlPackage(bundleId, "1", {}).bytes());
    };
    installed(forBrontel("A", "1", good).files(kFiles));
    installed(forBrontel("../B", "1", good).files(kFiles));
    installed(withNested("1", "panel"));
    // A rename names only where a file goes, and nothing is to be moved aside either.
    const FaultyFileSystem watch([](auto& call, const std::string& path) {
        // Reading is allowed everywhere. Any other call must neither touch a path with "Mine" in
        // it nor be a rename. The watch begins after the three installs, whose own writes would
        // break this rule.
        EXPECT_TRUE((path.find("Mine") == std::string::npos && call != "rename") || call == "list" ||
                    call == "status" || call == "openFile" || call == "read")
            << call << ' ' << path;
    });
    for (const auto& [name, body, status] : cases) {
        SCOPED_TRACE(body);
        expectRefused(forBrontel(name, "2", body).files(kFiles), status);
    }
    // This refusal comes from the nested package's manifest and so has a status of its own.
    expectRefused(withNested("2", "../x"), KELTO_E_MANIFEST_BUNDLE_ID);
}

TEST_F(Destination, OfAnHtmlExtensionIsReplacedOnlyWhereThatLosesNothing)
{
    const PackageBuilder panel = htmlPackage("panel", "1", {{"js/a.js", "new"}});
    const PackageBuilder outer =
        forBrontel("Outer", "1", fileXml("in.qbk", "", "file-type='hvlx'")).file("in.qbk", panel.bytes());
    const std::string folder = machine.path(kSharedHtml + "panel");
    // A copy of the builder gets the other content, so panel itself still holds "new". The folder
    // on the disk then differs from the package in one file, which is enough for a refusal,
    // directly or through an outer package.
    PackageBuilder(panel).file("js/a.js", "own").writeUnpacked(folder);
    expectRefused(panel, KELTO_E_FILE_EXISTS);
    expectRefused(outer, KELTO_E_FILE_EXISTS);

    // As a killed install leaves it.
    writeFile(folder + "\\js\\a.js", "new");
    // Every file now equals the package's, so replacing the folder loses nothing and the install
    // goes through.
    const int handle = installed(panel);
    ASSERT_EQ(disable(handle), KELTO_OK);
    // While the extension is disabled its place is free, and a folder with one additional file
    // appears there. Enabling must not replace it, and removing the extension must not take it
    // away.
    PackageBuilder(panel).file("notes.txt", "own").writeUnpacked(folder);
    EXPECT_EQ(enable(handle), KELTO_E_FILE_EXISTS);
    ASSERT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(readFile(folder + "\\notes.txt"), "own");
}

TEST_F(Destination, OfAnIconIsNeverOutsideThePackage)
{
    installed(forBrontel("A", "1", "<files/>", "icon='//server/share/icon.png'"));
    // The path leads to a network share, so it is recorded as empty, and the package is installed
    // all the same.
    EXPECT_EQ(sql("SELECT Icon FROM Tb_ExtBasicInfo"), Texts{""});
}

TEST_F(Destination, ListedTwiceIsRecordedOnceAndGetsTheLaterFile)
{
    // The two destinations differ only in the case of "T", which makes them the same file for the
    // library.
    const std::string body = fileXml("a.txt", "$userdatafolder/T") + fileXml("other/a.txt", "$userdatafolder/t");
    const int handle = installed(forBrontel("A", "1", body).files({{"a.txt", "first"}, {"other/a.txt", "second"}}));
    EXPECT_EQ(installedFiles(handle).size(), 1u);
    // After being moved away and brought back, the file must still be the later one; a copy kept
    // for the first entry would show here.
    ASSERT_EQ(disable(handle), KELTO_OK);
    ASSERT_EQ(enable(handle), KELTO_OK);
    EXPECT_EQ(readTree(machine.userData("T")), (Tree{{"a.txt", "second"}}));
}

TEST_F(Destination, ComesFromTheSharedTokensOrTheFileTypeWhenThePackageNamesNone)
{
    installed(PackageBuilder().descriptor(descriptorXml("V", "1", fileXml("a.txt", "$fonts"))).file("a.txt", "a"));
    // A package without products is stored under "Virtual Product", and $fonts can be resolved
    // without a host.
    EXPECT_EQ(changes(), (Tree{{"Windows/Fonts/a.txt", "a"}, {kMachineStore + "Virtual Product/*.qbk", "1"}}));
    // $installfolder depends on a host, and this package names none that could supply it.
    expectRefused(PackageBuilder().descriptor(descriptorXml("W", "1", fileXml("a", "$installfolder"))).file("a"),
                  KELTO_E_TOKEN_NOT_FOUND);

    // The descriptor lists no files at all, so the file type decides: the .brush goes to the
    // brushes of the host Strobix, and the file without an extension to the user's downloads.
    installed(PackageBuilder().descriptor(descriptorXml("T", "1")).files({{"soft.brush", "b"}, {"readme", "r"}}));
    EXPECT_EQ(readFile(machine.hostConfig(kStrobix, "en_US", "Brushes/soft.brush")), "b");
    EXPECT_EQ(readFile(machine.home("Downloads/readme")), "r");
}
