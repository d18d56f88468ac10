// What is on the disk after each step of an extension's life.
#include "Extension/LifeTest.h"

#include "platform/Files.h"
#include "support/FaultyFileSystem.h"

using namespace kelto_test;
using testing::ElementsAre;
using testing::IsEmpty;
using WholeLife = LifeTest;

namespace {

const std::string kUserTrust = kData + "Veltrane/Strobix Player/#Security/StrobixPlayerTrust/CorvaneAddonry.cfg";
// The UTF-8 byte order mark. The trust file begins with it, and it is all that is left once no
// page is listed.
const std::string kBom = "\xEF\xBB\xBF";

// The folder needs its slash at the end, as the names are only joined.
Tree below(const std::string& folder, const Tree& tree)
{
    Tree result;
    for (const auto& [name, content] : tree)
        result[folder + name] = content;
    return result;
}

/// One of each sort of file that a disable treats differently.
PackageBuilder tool(const std::string& version, const std::string& libraryFile)
{
    // The folder and the trusted page go with a disable; the resource file, the system file and
    // the icon stay. The contents are the version, so a file left over from an older package
    // shows. `libraryFile` changes the name as well, which shows whether an update takes the old
    // file away.
    const std::string body = fileXml("lib", "$installfolder/Tool") +
                             fileXml("page.html", "$userdatafolder/Tool", "addToTrustFile='true'") +
                             fileXml("strings.txt", "$userdatafolder/Tool", "isresourcefile='true'") +
                             fileXml("driver.sys", "$installfolder", "systemfile='true'") +
                             fileXml("art/icon.png", "$ExtensionSpecificKLStore");
    return forBrontel("Tool", version, body, "icon='art/icon.png'")
        .files({{"lib/" + libraryFile, version},
                {"lib/empty/", ""},
                {"page.html", version},
                {"strings.txt", version},
                {"driver.sys", version},
                {"art/icon.png", version}});
}

} // namespace

TEST_F(WholeLife, OfAnOrdinaryExtension)
{
    // What stays on the disk while the extension is disabled.
    const auto kept = [](const std::string& version, const char* copies) {
        return Tree{{kData + "Tool/strings.txt", version},
                    {kHost + "driver.sys", version},
                    {kUserStore + "Brontel/Tool.lbd.dir/icon.png", version},
                    {kUserStore + "Brontel/*.qbk", copies},
                    {kUserTrust, kBom}};
    };
    // What an enabled extension has besides. It must stand on the right of the +, so that the
    // trust file with its entry replaces the bare one from kept().
    const auto active = [&](const std::string& version, const std::string& libraryFile) {
        return Tree{{kHost + "Tool/lib/" + libraryFile, version},
                    {kHost + "Tool/lib/empty/", ""},
                    {kData + "Tool/page.html", version},
                    {kUserTrust, kBom + machine.userData("Tool/page.html") + "\n"}};
    };

    const int handle = installed(tool("1.0", "old.js"));
    EXPECT_EQ(changes(), kept("1.0", "1") + active("1.0", "old.js"));
    // The catalogue names the placed icon with its full path, not the one in the package.
    EXPECT_THAT(sql("SELECT Icon FROM Tb_ExtBasicInfo"),
                ElementsAre(machine.path(kUserStore + "Brontel/Tool.lbd.dir/icon.png")));
    ASSERT_EQ(disable(handle), KELTO_OK);
    EXPECT_EQ(changes(), kept("1.0", "1"));
    // The files come back from the stored package, which is why its copy has to survive the
    // disable.
    ASSERT_EQ(enable(handle), KELTO_OK);
    EXPECT_EQ(changes(), kept("1.0", "1") + active("1.0", "old.js"));

    // An update keeps the handle, and its package replaces the stored one: the count stays at 1,
    // and old.js is gone.
    EXPECT_EQ(installed(tool("2.0", "new.js")), handle);
    EXPECT_EQ(changes(), kept("2.0", "1") + active("2.0", "new.js"));
    ASSERT_EQ(remove(handle), KELTO_OK);
    // A system file outlives its extension, and the trust file stays without entries. The
    // parentheses keep the commas within the braces from splitting the macro's arguments.
    EXPECT_EQ(changes(), (Tree{{kHost + "driver.sys", "2.0"}, {kUserTrust, kBom}}));
    EXPECT_THAT(sql("SELECT FilePath FROM Tb_FilePath UNION SELECT ExtName FROM Tb_ExtBasicInfo"), IsEmpty());
}

TEST_F(WholeLife, AnUpdateOfADisabledExtensionPlacesNothingUntilItIsEnabled)
{
    const int handle = installed(tool("1.0", "old.js"));
    ASSERT_EQ(disable(handle), KELTO_OK);
    // The update must neither enable the extension nor place its library folder.
    installed(tool("2.0", "new.js"));
    EXPECT_EQ(enabledState(handle), 0);
    EXPECT_FALSE(exists(machine.path(kHost + "Tool")));

    // A system file stays through a disable, so it is deleted here to see that the enable places
    // it anew.
    platform::removeTree(machine.path(kHost + "driver.sys"));
    ASSERT_EQ(enable(handle), KELTO_OK);
    // This includes the files that were kept while the extension was disabled: they must have the
    // new version too.
    for (const std::string& file : {kHost + "Tool/lib/new.js", kHost + "driver.sys", kData + "Tool/strings.txt",
                                    kUserStore + "Brontel/Tool.lbd.dir/icon.png"})
        EXPECT_EQ(readFile(machine.path(file)), "2.0") << file;
}

TEST_F(WholeLife, OfAnHtmlExtension)
{
    // The two versions have no file name in common apart from those that every such package has,
    // so a file left from the first would show.
    const PackageBuilder first = htmlPackage("com.example.panel", "1.0", {{"old.html", "1"}});
    const PackageBuilder second = htmlPackage("com.example.panel", "2.0", {{"js/new.js", "2"}});
    const std::string folder = kSharedHtml + "com.example.panel/";
    const Tree oneCopy{{kMachineStore + "Brontel/*.qbk", "1"}};

    const int handle = installed(first);
    EXPECT_EQ(changes(), below(folder, first.tree()) + oneCopy);
    EXPECT_EQ(returnData("isDovraExtension"), "1");
    ASSERT_EQ(disable(handle), KELTO_OK);
    // The folder above the extension's own was made by the install and stays behind empty.
    EXPECT_EQ(changes(), (oneCopy + Tree{{kSharedHtml, ""}}));
    ASSERT_EQ(enable(handle), KELTO_OK);
    EXPECT_EQ(changes(), below(folder, first.tree()) + oneCopy);
    installed(second);
    EXPECT_EQ(changes(), below(folder, second.tree()) + oneCopy);
    ASSERT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(changes(), (Tree{{kSharedHtml, ""}}));
}

TEST_F(WholeLife, AnHtmlExtensionThatIsUpdatedWhileDisabledComesBackForEveryRelease)
{
    // A release that the library has no number for has a folder of its own.
    sql("UPDATE Tb_OndriConfig SET KeyValue='2013' WHERE KeyName='suite' AND ProdID=103");
    // Makes the library read the changed configuration.
    restartAs("ann");
    const auto panel = [&](const char* version) {
        std::string manifest = manifestXml("panel", version, "BRTL");
        // Adds a second host to the manifest, so that the extension goes into two folders, one for
        // each release.
        manifest.insert(manifest.find("</HostList>"), R"(<Host Name="STRX" Version="1"/>)");
        return PackageBuilder().manifest(manifest).file("v", version).sign(CertificateAuthority().issueForSigner("X"));
    };
    const int handle = installed(panel("1.0"));
    ASSERT_EQ(disable(handle), KELTO_OK);
    installed(panel("2.0"));
    ASSERT_EQ(enable(handle), KELTO_OK);
    // An enable that knew only the folders of one host would leave the other without the new
    // version.
    for (const char* folder : {"Dovra", "DovraServiceManager4"})
        EXPECT_EQ(
            readFile(machine.path("Program Files (x86)/Common Files/Corvane/") + folder + "\\extensions\\panel\\v"),
            "2.0");
}

TEST_F(WholeLife, OfANestedHtmlExtension)
{
    // The inner package is a file of the outer one. Its file type has it unpacked as an extension
    // of its own instead of being copied.
    const auto outer = [](const char* version, const PackageBuilder& panel) {
        return forBrontel("Outer", version,
                          fileXml("a.txt", "$userdatafolder") + fileXml("in.qbk", "", "file-type='hvlx'"))
            .files({{"a.txt", version}, {"in.qbk", panel.bytes()}});
    };
    const PackageBuilder first = htmlPackage("inner", "1.0", {{"old.html", "1"}});
    const PackageBuilder second = htmlPackage("inner", "2.0", {{"new.html", "2"}});
    const std::string folder = kData + "Corvane/Dovra/extensions/inner/";
    // Only the outer package is stored. The inner one is inside it, and the enable gets it from
    // there.
    const Tree oneCopy{{kUserStore + "Brontel/*.qbk", "1"}};
    const Tree placed = below(folder, first.tree()) + oneCopy + Tree{{kData + "a.txt", "1.0"}};

    const int handle = installed(outer("1.0", first));
    EXPECT_EQ(changes(), placed);
    ASSERT_EQ(disable(handle), KELTO_OK);
    // Here the folders made for the inner extension go as well.
    EXPECT_EQ(changes(), oneCopy);
    ASSERT_EQ(enable(handle), KELTO_OK);
    EXPECT_EQ(changes(), placed);
    installed(outer("2.0", second));
    EXPECT_EQ(changes(), (below(folder, second.tree()) + oneCopy + Tree{{kData + "a.txt", "2.0"}}));
    ASSERT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(changes(), Tree{});

    // The package is valid itself; what it holds is refused, and then nothing of the outer one may
    // be placed either.
    expectRefused(outer("3.0", PackageBuilder().file("x")), KELTO_E_NESTED_WITHOUT_MANIFEST);
    expectRefused(outer("3.0", PackageBuilder(first).without("META-INF/signatures.xml")), KELTO_E_NESTED_UNSIGNED);
}

TEST_F(WholeLife, OfAChainOfDependencies)
{
    const int root = installed(requiring("Root"));
    const int middle = installed(requiring("Middle", {"Root"}));
    const int top = installed(requiring("Top", {"Middle"}));
    const Tree copies{{kUserStore + "Brontel/*.qbk", "3"}};
    const Tree placed =
        copies + Tree{{kData + "Root.txt", "Root"}, {kData + "Middle.txt", "Middle"}, {kData + "Top.txt", "Top"}};
    EXPECT_EQ(changes(), placed);

    // Disabling Root has to take along what needs it, the furthest dependent first, so that no
    // enabled extension is without its requirement.
    ASSERT_EQ(disable(root), KELTO_OK);
    EXPECT_THAT(handled(), ElementsAre(top, middle, root));
    // Three extensions share the work, a third for each.
    EXPECT_THAT(caller.progress[KELTO_PHASE_DISABLE], testing::IsSupersetOf({33, 66, 99, 100}));
    EXPECT_EQ(changes(), copies);
    // Enabling goes the other way: what Top needs comes first.
    ASSERT_EQ(enable(top), KELTO_OK);
    EXPECT_THAT(handled(), ElementsAre(root, middle, top));
    EXPECT_EQ(changes(), placed);

    // Middle is installed again while Top depends on it, which must leave Top in place.
    installed(requiring("Middle", {"Root"}));
    EXPECT_EQ(changes(), placed);
    ASSERT_EQ(remove(root), KELTO_OK);
    EXPECT_THAT(handled(), ElementsAre(top, middle, root));
    EXPECT_EQ(changes(), Tree{});
}

TEST_F(WholeLife, ProgressNeverGoesBack)
{
    // Equal values in a row are allowed, but each phase has to end at 100. The records are cleared
    // at the end, so the next call sees only its own operation.
    const auto expectRising = [&](const char* operation) {
        for (const auto& [phase, percents] : caller.progress) {
            EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()))
                << operation << ", phase " << phase << ": " << testing::PrintToString(percents);
            EXPECT_EQ(percents.back(), 100) << operation << ", phase " << phase;
        }
        caller.progress.clear();
    };
    const int root = installed(tool("1.0", "a.dll"));
    expectRising("install");
    // Gives Tool a dependent, so that the disable and the enable below each handle two extensions.
    // Its own install is not examined.
    installed(requiring("Middle", {"Tool"}));
    caller.progress.clear();

    ASSERT_EQ(disable(root), KELTO_OK);
    expectRising("disable");
    ASSERT_EQ(enable(root), KELTO_OK);
    expectRising("enable");
    installed(tool("1.1", "b.dll"));
    expectRising("update");
    ASSERT_EQ(remove(handleOf("Middle")), KELTO_OK);
    expectRising("removal");
    ASSERT_EQ(remove(root), KELTO_OK);
    expectRising("removal of the last");

    // A refused install is run twice, and the second run begins where the first stopped.
    caller.acceptsSignature = false;
    EXPECT_NE(install(tool("1.0", "a.dll")), KELTO_OK);
    ASSERT_FALSE(caller.progress[KELTO_PHASE_INSTALL].empty());
    const auto& percents = caller.progress[KELTO_PHASE_INSTALL];
    // A refused install need not reach 100, so only the order is checked.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << testing::PrintToString(percents);
}

TEST_F(WholeLife, DependentsGoFirstWhicheverWayTheyAreReachedAndACycleEnds)
{
    // The walk reaches Deep through A, and with its own dependents counted already when it meets it again through B.
    const int root = installed(requiring("Root"));
    const int a = installed(requiring("A", {"Root"}));
    const int b = installed(requiring("B", {"Root"}));
    const int deep = installed(requiring("Deep", {"A", "B"}));
    const int deeper = installed(requiring("Deeper", {"Deep"}));
    const int deepest = installed(requiring("Deepest", {"Deeper"}));
    ASSERT_EQ(disable(root), KELTO_OK);
    // Deep goes before both A and B, though it is reached through either, and it is listed once.
    EXPECT_THAT(handled(), ElementsAre(deepest, deeper, deep, a, b, root));

    // Closes the chain into a ring. It is written into the catalogue directly, since an install
    // wants its requirements present and an update may not change them.
    sql("INSERT INTO Tb_ExtDependency VALUES(" + std::to_string(root) + "," + std::to_string(deepest) + ")");
    ASSERT_EQ(enable(deep), KELTO_OK);
    // Each of the six is handled once, although the ring has no end.
    EXPECT_EQ(handled().size(), 6u);
    // Through the ring all others depend on A, so they go with it.
    ASSERT_EQ(remove(a), KELTO_OK);
    EXPECT_EQ(changes(), Tree{});
}

TEST_F(WholeLife, ASharedFileStaysWhileAnEnabledExtensionHasItAndEachRestoresItsOwn)
{
    const std::string shared = machine.userData("Common/lib.js");
    const int first = installed(forBrontel("A", "1", fileXml("lib.js", "$userdatafolder/Common")).file("lib.js", "A"));
    // Another case and a dot at the end still mean the folder Common. Only the last part of the
    // source's name is used, so both extensions have the same lib.js.
    const int second = installed(
        forBrontel("B", "1", fileXml("vendor/lib.js", "$userdatafolder/common/.")).file("vendor/lib.js", "B"));
    // B was installed last and is still enabled, so its content stays.
    ASSERT_EQ(disable(first), KELTO_OK);
    EXPECT_EQ(readFile(shared), "B");
    // Nobody enabled has the file now, and the folder that was made for it goes too.
    ASSERT_EQ(disable(second), KELTO_OK);
    EXPECT_FALSE(exists(machine.userData("Common")));

    ASSERT_EQ(enable(second), KELTO_OK);
    EXPECT_EQ(readFile(shared), "B");
    // A is still disabled. Removing it must not take the file that B has placed.
    ASSERT_EQ(remove(first), KELTO_OK);
    EXPECT_EQ(readFile(shared), "B");
    ASSERT_EQ(remove(second), KELTO_OK);
    EXPECT_EQ(changes(), Tree{});
}

TEST_F(WholeLife, WhatOthersPutAmongThePlacedFilesSurvives)
{
    const int handle =
        installed(forBrontel("A", "1", fileXml("a/", "$userdatafolder/A")).files({{"a/x", "x"}, {"a/y/z", "z"}}));
    // Empties the folder behind the library's back, then puts a folder where the file x was and a
    // file where the folder y was.
    platform::removeTree(machine.userData("A"));
    const Tree foreign{{"x/notes", "in a file's place"}, {"y", "in a folder's place"}, {"mine", "beside"}};
    for (const auto& [name, content] : foreign)
        writeFile(machine.userData("A/" + name), content);

    // There is nothing of its own left to take away, which is no failure.
    ASSERT_EQ(disable(handle), KELTO_OK);
    // The enable cannot place x and y without destroying what is there, so it has to fail. The
    // removal must work even after that.
    EXPECT_LT(enable(handle), 0);
    ASSERT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(changes(), below(kData + "A/", foreign));
}

TEST_F(WholeLife, APluginFolderComesBackWholeAndNeverTakesAHostsFolderAlong)
{
    writeFile(machine.hostPath(kBrontel, "Plug-ins/host.dll"), "host");
    writeFile(machine.hostPath(kBrontel, "Plug-ins/Filters/blur.dll"), "host");
    // The host's plug-ins belong to the starting state, so changes() would report one that is
    // lost.
    acceptChanges();
    // The file in Own/deep is named after the version, so the update from 1 to 2 has to take the
    // old one away.
    const auto plugin = [](const char* source, const char* destination, const char* version) {
        return forBrontel("P", version, fileXml(source, destination, "file-type='plugin'"))
            .files({{"Plug-ins/p.dll", "p"},
                    {"Plug-ins/Filters/sharpen.dll", "p"},
                    {std::string("Plug-ins/Own/deep/") + version, "p"}});
    };
    const auto placed = [](const char* version) {
        return Tree{{"p.dll", "p"},
                    {"host.dll", "host"},
                    {"Filters/blur.dll", "host"},
                    {"Filters/sharpen.dll", "p"},
                    {std::string("Own/deep/") + version, "p"}};
    };

    // Two ways to name the same target: with the slash the contents of the folder are placed,
    // without it the folder itself.
    for (const auto& [source, destination] :
         {std::pair{"Plug-ins/", "$installfolder/Plug-ins"}, {"Plug-ins", "$installfolder"}}) {
        const int handle = installed(plugin(source, destination, "1"));
        ASSERT_EQ(disable(handle), KELTO_OK);
        ASSERT_EQ(enable(handle), KELTO_OK);
        // Reads the whole folder, so it shows both that the extension's files came back and that
        // the host's files beside them are untouched.
        EXPECT_EQ(readTree(machine.hostPath(kBrontel, "Plug-ins")), placed("1"));
        installed(plugin(source, destination, "2"));
        EXPECT_EQ(readTree(machine.hostPath(kBrontel, "Plug-ins")), placed("2"));
        ASSERT_EQ(remove(handle), KELTO_OK);
        EXPECT_EQ(changes(), Tree{});
    }
}

TEST_F(WholeLife, AnUpdateLeavesAnotherExtensionsFilesInAPluginFolder)
{
    const auto plugin = [](const char* name) {
        return forBrontel(name, "1", fileXml("P", "$installfolder", "file-type='plugin'"))
            .file(std::string("P/") + name, name);
    };
    // The second round updates both. An update of A that cleared the whole folder would take B's
    // file with it.
    for (const char* name : {"A", "B", "A", "B"})
        installed(plugin(name));
    EXPECT_EQ(readTree(machine.hostPath(kBrontel, "P")), (Tree{{"A", "A"}, {"B", "B"}}));
}

TEST_F(WholeLife, TakesManyFilesInManyFoldersAwayDeepestFirstAndReportsAsItGoes)
{
    Tree files;
    // As 3 divides 9, the first number settles the second: d4 holds only s1. That makes nine
    // folders with one subfolder each, and d4 has the 44 files from f4 to f391.
    for (int i = 0; i < 400; ++i)
        files["data/d" + std::to_string(i % 9) + "/s" + std::to_string(i % 3) + "/f" + std::to_string(i)] = "x";
    int placings = 0;
    int handle = 0;
    {
        // Counts only while it lives, so the block limits it to the install. Only renames with the
        // extension's folder in their path are counted.
        const FaultyFileSystem counting([&](auto& call, const std::string& path) {
            placings += call == std::string("rename") && path.find("\\Many\\") != std::string::npos;
        });
        handle = installed(forBrontel("Many", "1", fileXml("data", "$userdatafolder/Many")).files(files));
    }
#ifndef _WIN32
    // The unpacked folder of the package's files goes into place whole, in one step. (On Windows a moved folder would
    // bring the temporary folder's access rights along, so each file is copied into place.)
    EXPECT_EQ(placings, 1);
#else
    EXPECT_GT(placings, 0);
#endif
    // This file lies in d4/s1 and must outlast both operations, so that folder cannot be moved as
    // a whole.
    const Tree usersFile{{kData + "Many/data/d4/s1/the user's", "kept"}};
    writeFile(machine.userData("Many/data/d4/s1/the user's"), "kept");

    // The disable comes first, so the removal meets an extension whose files are already gone.
    for (const bool removing : {false, true}) {
        SCOPED_TRACE(removing ? "removal" : "disable");
        caller.progress.clear();
        int renames = 0;
        {
            const FaultyFileSystem counting([&](auto& call, const std::string& path) {
                renames += call == std::string("rename") && path.find("\\Private\\") != std::string::npos;
            });
            ASSERT_EQ(removing ? remove(handle) : disable(handle), KELTO_OK);
        }
        EXPECT_EQ(changes(), usersFile + (removing ? Tree{} : Tree{{kUserStore + "Brontel/*.qbk", "1"}}));
        // A folder that holds nothing but the extension's files goes aside in one step, everything in it at once:
        // eight of the nine. The 44 files beside the user's go one by one. After the disable, the removal has only the
        // stored package and the record of what it placed to set aside. (Where a file in use would move with its
        // folder, each file goes by itself.)
        if (platform::openFilesStayInPlace()) {
            EXPECT_EQ(renames, removing ? 2 : 8 + 44);
        }
        // Taking the files away is the first 90 % of the work, and reports as each file goes.
        const std::vector<int>& percents = caller.progress[removing ? KELTO_PHASE_UNINSTALL : KELTO_PHASE_DISABLE];
        // The files are done at 90 for a removal and at 70 for a disable. At least six reports
        // have to come before that mark.
        const auto filesDone = std::find(percents.begin(), percents.end(), removing ? 90 : 70);
        EXPECT_TRUE(std::is_sorted(percents.begin(), filesDone)) << testing::PrintToString(percents);
        EXPECT_GT(filesDone - percents.begin(), 5);
        EXPECT_EQ(percents.back(), 100);
    }
}

TEST_F(WholeLife, WhatIsAtADisabledExtensionsPathsIsNotItsOwn)
{
    const int handle = installed(requiring("A"));
    ASSERT_EQ(disable(handle), KELTO_OK);
    // The extension's own file went with the disable, so the path is free for the user.
    writeFile(machine.userData("A.txt"), "the user's");
    // An update while disabled places nothing, and it must not claim the file that it finds there.
    // The removal would delete it otherwise.
    installed(requiring("A"));
    ASSERT_EQ(remove(handle), KELTO_OK);
    EXPECT_EQ(readFile(machine.userData("A.txt")), "the user's");
}

TEST_F(WholeLife, AnInstallSurvivesItsCallerRebuildingTheListOfHosts)
{
    // Calls the library again from within its own callback, in the middle of the outer install.
    // The inner call fails for want of a file, but the outer one must not go on with a list that
    // has been replaced.
    caller.onProgress = [&](int, int percent) {
        if (percent == 44)
            KeltoInstallExtension(machine.path("none.qbk").c_str(), nullptr, nullptr);
        return false;
    };
    installed(requiring("A"));
    EXPECT_EQ(changes(), (Tree{{kData + "A.txt", "A"}, {kUserStore + "Brontel/*.qbk", "1"}}));
}

TEST_F(WholeLife, TwoPackagesOfOneFileNameKeepTheirOwnCopies)
{
    std::vector<int> handles(3);
    for (size_t i = 0; i < handles.size(); ++i) {
        // Each package is written over the one before, so the stored copies are made from one and
        // the same path.
        const std::string path = requiring("E" + std::to_string(i)).write(machine.path("Packages/same.qbk"));
        ASSERT_EQ(KeltoInstallExtension(path.c_str(), nullptr, &handles[i]), KELTO_OK);
    }
    // Copies named after the package file alone would replace each other and leave fewer than
    // three.
    EXPECT_EQ(changes()[kUserStore + "Brontel/*.qbk"], "3");
    for (const int handle : handles) {
        ASSERT_EQ(disable(handle), KELTO_OK);
        // Needs the extension's own copy; with another's in its place the enable would fail.
        EXPECT_EQ(enable(handle), KELTO_OK);
    }
}

TEST_F(WholeLife, DisablingLeavesThePayloadOfAHostsExtensionThatHasNoPackage)
{
    writeFile(machine.hostPath(kBrontel, "Extras/a.txt"), "the only copy");
    // The host brings this extension as a bare descriptor with its file already in place.
    writeFile(machine.hostPath(kBrontel, "Preinstalled/x.lbd"),
              descriptorXml("X", "1", kForBrontel + fileXml("a.txt", "$installfolder/Extras")));
    // The library finds the extension when it starts.
    restartAs("ann");
    // Nothing is stored from which the file could be placed again, so the disable must leave it
    // where it is. The extension is listed with the release of its host after its name.
    ASSERT_EQ(disable(handleOf("X 2020")), KELTO_OK);
    ASSERT_EQ(enable(handleOf("X 2020")), KELTO_OK);
    EXPECT_EQ(readFile(machine.hostPath(kBrontel, "Extras/a.txt")), "the only copy");
}

TEST_F(WholeLife, TheMarketplacePanelKeepsItsFirstFilesAndGetsPastAFileInUse)
{
    const auto panel = [](const char* version, const std::string& file) {
        return forBrontel("CorvaneMercalo", version, fileXml("m", "$userdatafolder"))
            .files({{"m/" + file, version}, {"m/both", version}});
    };
    installed(panel("1.0.0", "first"));
    installed(panel("2.0", "second"));
    // Unlike with other extensions, the update leaves the file of the old version: "first" is
    // still there with its old content, while "both" is replaced.
    EXPECT_EQ(readTree(machine.userData("m")), (Tree{{"both", "2.0"}, {"first", "1.0.0"}, {"second", "2.0"}}));

    // Makes the rename to this path fail, as it would with a file in use.
    const FaultyFileSystem faults("rename", "Roaming\\m\\third");
    installed(panel("3.0", "third"));
    // The install succeeds without the file that could not be placed. The files that only the
    // older versions had are gone this time.
    EXPECT_EQ(readTree(machine.userData("m")), (Tree{{"both", "3.0"}}));
}
