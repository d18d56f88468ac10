// The mistakes that authors of packages make, and what keltoctl tells them: the status line, then the cause that the
// library found, which names the thing to change; or, for what an install accepts but ignores, a warning after
// "Installed".
#include "Programs.h"

namespace kelto_test {
namespace {

using namespace testing;

/// A package for Brontel that places "hello.js", with `body` in its descriptor.
PackageBuilder greeter(const std::string& body, const std::string& attributes = {}, const std::string& version = "1.0")
{
    return PackageBuilder()
        .descriptor(descriptorXml("Greeter", version,
                                  "<products><product name='Brontel' version='20'/></products>" + body, attributes))
        .file("hello.js", "alert(1)");
}

std::string placed(const std::string& attributes = {})
{
    return fileXml("hello.js", "$userdatafolder/Greeter", attributes);
}

std::string menu(const std::string& id = "Greeter_Hello")
{
    return "<configuration-changes><menu-insert appendTo='Menu_File'><menuitem id='" + id +
           "' name='Hello'/></menu-insert></configuration-changes>";
}

struct Refusal {
    const char* mistake;
    PackageBuilder package;
    /// What the status line and the cause after it hold.
    std::string status;
    std::string cause;
};

class Authors : public Programs {
protected:
    /// Checks the status line and that the cause follows it, on stderr alone: the standard output stays empty.
    void expectRefusal(const Texts& arguments, const std::string& status, const std::string& cause)
    {
        EXPECT_EQ(run("keltoctl.exe", arguments).output, "");
        const std::string said = complaint(arguments);
        const size_t end = said.find('\n');
        EXPECT_THAT(said.substr(0, end), AllOf(StartsWith("keltoctl: "), HasSubstr(status)));
        EXPECT_THAT(said.substr(end + 1), AllOf(StartsWith("keltoctl: "), HasSubstr(cause), EndsWith("\n")));
    }

    void expectRefusals(const std::vector<Refusal>& refusals)
    {
        for (const Refusal& refusal : refusals) {
            SCOPED_TRACE(refusal.mistake);
            expectRefusal({"install", "--yes", fileOf(refusal.package)}, refusal.status, refusal.cause);
        }
        EXPECT_EQ(ctl({"list"}), "No extensions are installed.\n");
    }

    /// Installs, and gives the warnings, which come after the result on stderr.
    std::string warnings(const PackageBuilder& package)
    {
        const Outcome outcome = run("keltoctl.exe", {"install", "--yes", fileOf(package)});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_THAT(outcome.output, StartsWith("Installed "));
        EXPECT_EQ(ctl({"remove", "Greeter"}), "Removed Greeter.\n");
        return outcome.errors;
    }
};

TEST_F(Authors, LearnWhatIsWrongWithTheDescriptor)
{
    const std::string invalid = "the descriptor in ";
    expectRefusals({
        {"no version", PackageBuilder().descriptor("<veltrane-extension name='Greeter'/>"), invalid,
         R"(The root element "veltrane-extension" has no "version": add one, as in version="1.0".)"},
        {"no name", PackageBuilder().descriptor("<veltrane-extension version='1.0'/>"), invalid,
         R"(The root element "veltrane-extension" has no "name")"},
        {"a tag that is not closed",
         PackageBuilder().descriptor(
             "<veltrane-extension name='G' version='1'>\n<files></file>\n</veltrane-extension>"),
         invalid, "The descriptor extension.lbd is not well-formed XML: Tag mismatch in line 2 column 9."},
        {"the root misspelt", PackageBuilder().descriptor("<veltrane-extensions name='G' version='1'/>"), invalid,
         R"(The root element is "veltrane-extensions", not "veltrane-extension".)"},
        {"an author without a name", greeter("<author>Ann</author>"), invalid,
         R"(The element "author" has no "name": add one, as in <author name="Ann Example"/>)"},
        {"a file without a source", greeter("<files><file destination='$userdatafolder/G'/></files>"), invalid,
         R"(A "file" element has no "source")"},
        {"a file without a destination", greeter("<files><file source='hello.js'/></files>"), invalid,
         R"(The file "hello.js" has no "destination": add the folder that it goes into, beginning with a token)"},
        {"a source that leaves the package", greeter(fileXml("../hello.js", "$userdatafolder/G")), invalid,
         R"(The "source" "../hello.js" leads out of the package)"},
        {"an underscore in a choice", greeter(placed(), "plugin-manager-type='all_users'"), invalid,
         R"(The "plugin-manager-type" of "veltrane-extension" is "all_users", which is none of: all-users, )"
         "current-user."},
        {"a file type misspelt", greeter(placed("file-type='plug-in'")), invalid,
         R"(The "file-type" of "file" is "plug-in", which is none of: hvlx, ordinary, plugin.)"},
        {"a word size with its letters", greeter("<products><product name='Brontel' bit='x64'/></products>"), invalid,
         R"(The "bit" of "product" is "x64", which is none of: 32, 64.)"},
        {"a platform by its full name", greeter(placed("platform='windows'")), invalid,
         R"(The "platform" of "file" is "windows", which is none of: mac, win.)"},
        {"an update method misspelt", greeter("<update url='https://example.com/u' method='direct'/>"), invalid,
         R"(The "method" of "update" is "direct": the only one is "directlink".)"},
        {"a trust-list entry for a script", greeter(placed("addToTrustFile='true'")), invalid,
         R"(The file "hello.js" has addToTrustFile="true", which only a .qvp, .htm or .html file may have)"},
        {"a change block that is no XML",
         greeter(placed() + "<configuration-changes><menu-insert></configuration-changes>"), invalid,
         R"(The block "configuration-changes" is not well-formed XML: )"},
    });
}

TEST_F(Authors, LearnWhatIsWrongWithADestinationOrASource)
{
    expectRefusals({
        {"a destination without its token", greeter(fileXml("hello.js", "Brontel/Configuration/Commands")),
         "does not begin with a token",
         R"(The destination "Brontel/Configuration/Commands" of the file "hello.js" does not begin with a token)"},
        {"a destination that climbs", greeter(fileXml("hello.js", "$userdatafolder/../Greeter")),
         "leads out of its folder",
         R"(The destination "$userdatafolder/../Greeter" of the file "hello.js" holds "..")"},
        {"a token of another host", greeter(fileXml("hello.js", "$strobix/Tools")), "the host does not know",
         R"(Brontel 2020 has no folder of the token "$strobix")"},
        {"a token misspelt", greeter(fileXml("hello.js", "$userdata/Greeter")), "the host does not know",
         R"(has no folder of the token "$userdata")"},
        {"a source that is not in the package", greeter(fileXml("scripts/hello.js", "$userdatafolder/Greeter")),
         "does not exist", R"(The source "scripts/hello.js" names no file or folder of the package)"},
        {"a folder's content from a file", greeter(fileXml("hello.js/", "$userdatafolder/Greeter")),
         "names a folder that it does not hold", R"(The source "hello.js/" ends in "/")"},
        {"a token that names no folder", greeter(fileXml("hello.js", "$locale/Greeter")), "does not begin with a token",
         R"(The token "$locale" does not name a folder)"},
    });
}

TEST_F(Authors, LearnWhichHostsTheyMayName)
{
    const std::string names = R"(a product is named without its year or edition, by "name" ("Brontel", "Strobix", )"
                              R"("Folvane", "Textorn") or by "familyname". Installed are Brontel 2020 (name )"
                              R"("Brontel", familyname "Brontel", version 20.1.0, 32-bit))";
    const auto forProduct = [](const std::string& attributes) {
        return tool("Greeter", "<products><product " + attributes + "/></products>");
    };
    expectRefusals({
        {"the host's display name", forProduct("name='Brontel 2020'"),
         "Greeter asks for Brontel 2020; no installed host goes by the name Brontel 2020 (status -411)",
         R"(The product name="Brontel 2020" names no installed host: )" + names},
        {"the host's specifier", forProduct("name='brontel-2020-32' required='true'"), "(status -458)",
         R"(The product name="brontel-2020-32" names no installed host: )" + names},
        {"a version of the host that is not installed", forProduct("name='Brontel' version='21'"),
         "Greeter asks for Brontel 21 or later; installed is Brontel 20.1.0 (status -411)",
         R"(The product name="Brontel" is asked for in version 21 or later, and installed is Brontel 2020 )"
         R"((version 20.1.0, 32-bit): change "version" or "maxversion", or install a host of that version.)"},
        {"an edition that is not installed", forProduct("name='Strobix' bit='32' required='true'"), "(status -458)",
         R"(The product name="Strobix", 32-bit, is asked for, and installed is Strobix 2020 (version 12.0.2, )"
         R"(64-bit): change "bit" or leave it out. The product is required="true")"},
        {"a family that is not installed", forProduct("familyname='Brontel Pro'"), "(status -411)",
         R"(The product familyname="Brontel Pro" names no installed host)"},
        {"only a Mac edition", forProduct("name='Brontel' platform='mac'"), "(status -411)",
         R"(The product name="Brontel" is for platform="mac", which is passed over here)"},
    });
}

TEST_F(Authors, LearnWhatBrokeTheSignature)
{
    const CertificateAuthority authority;
    const TrustedRoots roots(machine, authority);
    const Certificate signer = authority.issueForSigner("Ann Example");
    const std::string broken = "the signature of ";
    PackageBuilder withCrLf = greeter(placed());
    std::string listing = digestList(withCrLf.tree());
    for (size_t at = 0; (at = listing.find('\n', at)) != std::string::npos; at += 2)
        listing.insert(at, "\r");
    withCrLf.file("META-INF/signatures.xml", signatureXml(listing, signer));
    PackageBuilder listingItself = greeter(placed());
    listingItself.file("META-INF/signatures.xml", "");
    listingItself.file("META-INF/signatures.xml", signatureXml(digestList(listingItself.tree()), signer));

    expectRefusals({
        {"a file changed after signing", greeter(placed()).sign(signer).file("hello.js", "alert(2)"), broken,
         R"(The signature does not hold: the package's files are not those that were signed; "hello.js" was changed )"
         R"(after it was signed. Sign the package again after its last change)"},
        {"a file added after signing", greeter(placed()).sign(signer).file("more.js", "2"), broken,
         R"("more.js" is not in the signed listing)"},
        {"a file taken out after signing", greeter("").file("old.js").sign(signer).without("old.js"), broken,
         R"("old.js" is in the signed listing, but not in the package)"},
        {"a listing with CR LF", withCrLf, broken, "line 1 of the signed listing ends in CR LF"},
        {"a listing that names the signature file", listingItself, broken, "META-INF/signatures.xml"},
        {"the maker's name on an own certificate",
         greeter(placed()).sign(CertificateAuthority("Other Root").issueForSigner("Corvane Software")), broken,
         R"(The package is signed in the name "Corvane Software", which is the maker's, by a certificate that is not )"
         "trusted."},
        {"a signature that is no CMS", greeter(placed()).file("META-INF/signatures.xml", "<signatures/>"), broken,
         "The signature does not hold: the signature file holds no valid signature"},
    });
}

TEST_F(Authors, LearnWhichEntryOfTheArchiveIsWrong)
{
    const std::string notZip = machine.path("text.qbk");
    writeFile(notZip, "text");
    expectRefusal({"install", platform::nativePath(notZip)}, "cannot be unpacked (status -201)",
                  "The package is no sound zip archive: ");
    expectRefusals({
        {"an entry that climbs out", greeter(placed()).file("../evil.js"), "cannot be unpacked",
         R"(The entry "../evil.js" of the package cannot be unpacked: )"},
        {"two entries that differ in letter case", greeter(placed()).file("Hello.js"), "cannot be unpacked",
         "another entry has this name, in the same or another letter case"},
        {"a name that Windows refuses", greeter(placed()).file("a?b.js"), "cannot be unpacked",
         R"(The entry "a?b.js" of the package cannot be unpacked: )"},
    });
}

TEST_F(Authors, LearnWhatAnUpdateMayNotChange)
{
    ctl({"install", "--yes", fileOf(greeter(placed() + requiring({}), {}, "1.0"))});
    expectRefusal({"install", "--yes", fileOf(greeter(placed() + menu(), {}, "1.1"))},
                  "Greeter is installed for Brontel 2020 as another kind of extension, which an update cannot change; "
                  "remove it first (status -412)",
                  "The installed Greeter 1.0 is an extension without configuration changes, and this package is an "
                  "extension with configuration changes: an update cannot change that (it can neither bring the first "
                  R"("configuration-changes" nor drop them, nor change "plugin-manager-type"). Remove Greeter first, )"
                  "then install this package.");
    expectRefusal({"install", "--yes", fileOf(greeter(placed(), {}, "0.9"))}, "a newer version of Greeter",
                  "Version 1.0 of Greeter is installed, and this package is the lower version 0.9");
    ctl({"install", "--yes", fileOf(tool("Base", forHosts({"Brontel"})))});
    expectRefusal({"install", "--yes", fileOf(greeter(placed() + requiring({"Base"}), {}, "1.2"))},
                  "this version of Greeter needs other extensions",
                  R"(The installed Greeter requires the extensions none, and this package requires "Base": an update )"
                  "has to require the same ones.");
    ctl({"remove", "Greeter"});

    ctl({"install", "--yes", fileOf(greeter(placed() + menu(), {}, "1.0"))});
    expectRefusal({"install", "--yes", fileOf(greeter(placed(), {}, "1.1"))}, "(status -412)",
                  "The installed Greeter 1.0 is an extension with configuration changes, and this package is an "
                  "extension without configuration changes");
}

TEST_F(Authors, LearnWhichHostAChangeNeeds)
{
    const std::string toolPanel = "<configuration-changes><toolpanel-changes><toolpanel-item-insert name='Greet'/>"
                                  "</toolpanel-changes></configuration-changes>";
    expectRefusals({
        {"a tool-panel change for Brontel", greeter(placed() + toolPanel), "a host that " /* the package */,
         R"(The change "toolpanel-item-insert" is made in the files of Strobix, )"
         "and the extension's hosts are Brontel 2020: add Strobix to its products, "
         "or take the change out."},
        {"a menu change without a host", tool("Greeter", menu()), "(status -451)",
         R"(The change "menu-insert" is made in the files of Brontel, and the extension's hosts are none)"},
        {"a menu change at an id that the host lacks",
         greeter(placed() + "<configuration-changes><menu-insert appendTo='DWMenu_Commands'><menuitem id='G'/>"
                            "</menu-insert></configuration-changes>"),
         "lacks the entry DWMenu_Commands, which is to be changed (status -260)",
         R"(The host's file Menus.xml has no element whose id is "DWMenu_Commands", where the change is to go)"},
        {"a menu change without a place",
         greeter(placed() + "<configuration-changes><menu-insert><menuitem id='G'/></menu-insert>"
                            "</configuration-changes>"),
         "a change names no place in ", "A change of Menus.xml names no place: give it appendTo, insertAfter"},
    });
}

TEST_F(Authors, LearnWhatIsWrongWithTranslationsAndManifests)
{
    const Certificate signer = CertificateAuthority().issueForSigner("Ann Example");
    const auto html = [&](const std::string& manifest) {
        return PackageBuilder().manifest(manifest).file("index.html", "<p/>").sign(signer);
    };
    expectRefusals({
        {"translations asked for and missing", greeter(placed(), "ismultilingual='true' name_resid='title'"),
         "Greeter lacks its translations (status -415)",
         R"(The descriptor has ismultilingual="true", and the package has no folder extension.lbd_Resources)"},
        {"a translation that is no XML",
         greeter(placed(), "ismultilingual='true'").file("extension.lbd_Resources/de_DE.xml", "<strings>"),
         "the translations in ",
         "The file extension.lbd_Resources/de_DE.xml of the translations is not well-formed XML: No element found"},
        {"a manifest of an old version",
         html(R"(<ExtensionManifest Version="1.0" ExtensionBundleId="com.example.panel" ExtensionBundleVersion="1"/>)"),
         "the manifest in ", "HVLX/manifest.xml is refused: Only support version >= 2.0"},
        {"a manifest without hosts",
         html(R"(<ExtensionManifest Version="4.0" ExtensionBundleId="com.example.panel" ExtensionBundleVersion="1"/>)"),
         "the manifest in ",
         "HVLX/manifest.xml is refused: can't find the node: ExtensionManifest/ExecutionEnvironment"},
        {"a manifest for a host by its name", html(manifestXml("com.example.panel", "1.0", "Brontel")), "no host of ",
         "HVLX/manifest.xml is refused: No products this Dovra extension supports installed. Name a "
         "host by its code (BRTL, STRX, FLVN, TXTN)"},
    });
}

TEST_F(Authors, AreWarnedOfWhatTheInstallIgnores)
{
    const std::pair<PackageBuilder, std::string> cases[] = {
        {greeter(placed() + "<description>Says hello.</description>"),
         R"(Text outside a CDATA section of "description" is ignored: write it as <![CDATA[...]]>.)"},
        {greeter(placed(), "requires-restart='yes'"),
         R"(The flag "requires-restart" of "veltrane-extension" is "yes", which counts as false: only "true" sets it.)"},
        {greeter(placed() + "<description source='about.txt'/>"),
         R"(The "source" of "description", "about.txt", names no file of the package)"},
        {greeter(placed(), "plugin-manager-type='current-user'"),
         R"(The root element has "plugin-manager-type", but no file has file-type="plugin")"},
        {greeter(placed("file-type='plugin'")),
         R"(The file "hello.js" has file-type="plugin", but the root element has no "plugin-manager-type")"},
        {greeter(fileXml("hello.js", "$brontel\\Configuration\\Commands")),
         R"(The destination "$brontel\Configuration\Commands" of the file "hello.js" is written with "\": a token )"
         R"(ends at the first separator, so a token such as "$brontel/Configuration" is not read as such.)"},
        {greeter(placed("maxversion='21'")),
         R"(The attribute "maxversion" of "file" is ignored: names are case-sensitive, write "maxVersion".)"},
        {greeter(placed() + "<licence-agreement><![CDATA[Be kind.]]></licence-agreement>"),
         R"(The element "licence-agreement" is not known and is ignored, with all it holds.)"},
        {greeter(placed() + "<configuration-changes ><menu-insert appendTo='x'/></configuration-changes>"),
         R"(The element "configuration-changes" is ignored, with all it holds: its opening tag has to be written )"
         "exactly as <configuration-changes>"},
        {greeter(placed() + "<configuration-changes><menu-inserts/></configuration-changes>"),
         R"(The element "menu-inserts" of "configuration-changes" is not known and is ignored.)"},
        {greeter("<file source='hello.js' destination='$userdatafolder/G'/>" + placed()),
         R"(The element "file" outside "files" is ignored: put it inside a "files" element.)"},
        {greeter(placed("lang='fr_FR'")),
         R"(The file "hello.js" is for the locale "fr_FR", which none of the extension's hosts has)"},
    };
    for (const auto& [package, warning] : cases)
        EXPECT_THAT(warnings(package), AllOf(HasSubstr("keltoctl: warning: " + warning), EndsWith("\n"))) << warning;
    // A descriptor that is right is no news.
    EXPECT_EQ(warnings(greeter(placed() + "<description><![CDATA[Says hello.]]></description>", "force-quit='false'")),
              "");
}

TEST_F(Authors, ReadOneFailureInTheLogThoughTheInstallIsTriedTwice)
{
    complaint({"install", fileOf(PackageBuilder().descriptor("<veltrane-extension name='Greeter'/>"))});
    const std::string log = readFile(machine.userData("Corvane/Addonry ZQ/Log/KeltoCoreLibrary.log"));
    EXPECT_THAT(log, HasSubstr("First attempt of the install failed with status -252. The list of hosts is read again "
                               "and the install is tried once more"));
    EXPECT_THAT(log, HasSubstr("Second attempt of the install ended with status -252."));
}

TEST_F(Authors, AreToldOfAMachineThatDoesNotExist)
{
    const std::string typo = platform::nativePath(machine.path("machien"));
    setEnvironment("KELTO_ROOT", typo);
    EXPECT_THAT(run("keltoctl.exe", {"list"}),
                FieldsAre(1, "",
                          "keltoctl: the machine " + typo +
                              " that KELTO_ROOT names does not exist: correct KELTO_ROOT, or make the folder for a new "
                              "machine\n"));
    EXPECT_FALSE(exists(machine.path("machien")));
}

TEST_F(Authors, GetHelpAndTheVersion)
{
    const Outcome help = run("keltoctl.exe", {"-h"});
    EXPECT_THAT(help, FieldsAre(0, StartsWith("usage: keltoctl"), ""));
    EXPECT_EQ(run("keltoctl.exe", {"--help"}).output, help.output);
    // The regular expressions of the test framework on Windows know no classes nor groups.
    const Outcome version = run("keltoctl.exe", {"--version"});
    EXPECT_THAT(version, FieldsAre(0, AllOf(StartsWith("Kelto "), EndsWith("\n")), ""));
    const std::string number = version.output.substr(6, version.output.size() - 7);
    EXPECT_TRUE(!number.empty() && number.find_first_not_of("0123456789.") == std::string::npos) << number;
}

} // namespace
} // namespace kelto_test
