// The shared library itself, and the programs that load it.
#include "Programs.h"

#include "platform/Files.h"
#include "support/LoopbackServer.h"

#include <Poco/Environment.h>

namespace kelto_test {
namespace {

using namespace testing;

TEST_F(Programs, ACProgramStartsListsTheHostsTerminatesAndStartsAgain)
{
    // What one start prints: the steps up to 1:100 and then the hosts, with "Others" last. It is
    // expected twice and unchanged, so a start after a terminate has to go through the same steps
    // and find the same hosts.
    const std::string oneRun = "1:5 1:10 1:15 1:20 1:25 1:75 1:95 1:100 "
                               "[Brontel 2020][Folvane 2020][Strobix 2020][Textorn 2020][Others]\n";

    EXPECT_THAT(run("KeltoTestStartTwice.exe", {}), FieldsAre(0, oneRun + oneRun, ""));
}

TEST_F(Programs, AProgramMayEndWithoutTerminatingTheLibrary)
{
    // The exit code 0 and the empty error text are what counts here: the process ends while the
    // library is still started, and that must not turn into a failure. The output is left open.
    EXPECT_THAT(run("KeltoTestStartTwice.exe", {"and leave"}), FieldsAre(0, _, ""));
}

TEST_F(Programs, TheLibraryCanBeUnloadedAndLoadedAgain)
{
    const std::string package = writePackage(tool("Tool", forHosts({"Brontel"})));
    for (int round = 0; round < 2; ++round) {
        // The object lives for one round of the loop, so the second round loads the library anew
        // and installs the same package over the one that the first round left.
        const platform::SharedLibrary library(platform::besideOwnModule("KeltoCoreLibrary.dll"));
        // The function's type comes from the library's header through decltype, so a changed
        // signature is followed here. The name is a plain string, which is looked up only when the
        // test runs.
        EXPECT_EQ(library.function<decltype(KeltoInit)>("KeltoInit")("en_US", nullptr, nullptr), KELTO_OK);
        EXPECT_EQ(library.function<decltype(KeltoInstallExtension)>("KeltoInstallExtension")(package.c_str(), nullptr,
                                                                                             nullptr),
                  KELTO_OK);
        // Terminates before the object goes out of scope at the end of the round, so the library
        // is not unloaded while it is started.
        library.function<decltype(KeltoTerminate)>("KeltoTerminate")();
    }
}

TEST_F(Programs, TheExampleInstallsOnlyWhatIsTrusted)
{
    const CertificateAuthority authority;
    const TrustedRoots roots(machine, authority);
    const Certificate signer = authority.issueForSigner("Acme");

    // The example reports the refusal of an unsigned package on its standard output and ends with
    // 1; its error text stays empty. The same tool, signed by someone whose authority is among the
    // trusted roots, is installed.
    EXPECT_THAT(run("example_install.exe", {fileOf(tool("Tool"))}), FieldsAre(1, EndsWith("status -405\n"), ""));
    EXPECT_THAT(run("example_install.exe", {fileOf(tool("Tool").sign(signer))}),
                FieldsAre(0, "Installed Tool 1.0\n", ""));
}

TEST_F(Programs, ACProgramFindsEachFieldOfARecordWhereTheLibraryWroteIt)
{
    // The fixture does not start the library by itself. This test starts it in its own process to
    // install the package, and terminates it below before the program opens the same catalogue.
    ASSERT_EQ(start(), KELTO_OK);
    const CertificateAuthority authority;
    const TrustedRoots roots(machine, authority);
    // Two hosts are named because the second record is found in the right place only if the C
    // program and the library agree on the size of a record, and not just on the offsets within
    // it.
    const std::string body = forHosts({"Brontel", "Strobix"}) + R"(<author name="Ann"/>
        <description href="https://example.invalid/ruler"><![CDATA[Measures]]></description>)";
    installed(tool("Ruler", body, {}, "2.5").sign(authority.issueForSigner("Acme")));
    KeltoTerminate();

    const Outcome outcome = run("KeltoTestRecords.exe", {"Ruler"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "8892 6472 1572 160 1824\n"
                              "1 Ruler|2.5|Ann||1|0|001|1|Acme|https://example.invalid/ruler|8|0|\n"
                              "Brontel|Brontel 2020|20.1.0|de_DE,en_US\n"
                              "Strobix|Strobix 2020|12.0.2|en_US\n");
}

TEST_F(Programs, KeltoctlTakesExtensionsThroughTheirLife)
{
    // The name, the file name and thereby the command line hold characters beyond ASCII, so the
    // whole way from the argument to the printed line has to keep them.
    const std::string base =
        platform::nativePath(tool("日本 å", forHosts({"Brontel"})).write(machine.path("日本.qbk")));
    const std::string top = fileOf(tool("Top", forHosts({"Brontel"}) + requiring({"日本 å"}) + "<author name='Ann'/>"));

    EXPECT_EQ(ctl({"install", base, "--yes"}), "Installed 日本 å 1.0 for Brontel 2020.\n");
    // The option may stand before the command as well as behind it. Top requires the extension
    // installed just before, which the commands below rely on.
    EXPECT_EQ(ctl({"--yes", "install", top}), "Installed Top 1.0 for Brontel 2020.\n");
    EXPECT_THAT(ctl({"products"}), AllOf(StartsWith("Brontel 2020  brontel-2020-32  2 extensions\n"),
                                         EndsWith("Others        VProduct         0 extensions\n")));
    EXPECT_EQ(ctl({"show", "Top"}), "Name       Top\nVersion    1.0\nAuthor     Ann\nSigned by  nobody\n"
                                    "State      enabled\nHosts      Brontel 2020\nRequires   日本 å\nFile       " +
                                        machine.userData("Tools/Top.txt") + '\n');
    // Disabling an extension takes those that need it along, and they come first: Top goes before
    // the base that it requires. Enabling Top below runs the other way round, and removing the
    // base follows the order of this line.
    EXPECT_EQ(ctl({"disable", "日本 å"}), "Disabled Top.\nDisabled 日本 å.\n");
    // The column is as wide as the longest name and two blanks, counted in characters and not in
    // bytes. "日本 å" has four characters but nine bytes in UTF-8, so "Top" gets three blanks and
    // not eight.
    EXPECT_EQ(ctl({"list"}), "Top   1.0  disabled  Brontel 2020\n日本 å  1.0  disabled  Brontel 2020\n");
    EXPECT_EQ(ctl({"enable", "Top"}), "Enabled 日本 å.\nEnabled Top.\n");

    // This host is added after the installs, so migrate has a host to deal with that the
    // extensions were not installed for.
    machine.addHost(kBrontel2019);
    EXPECT_THAT(ctl({"migrate"}), HasSubstr("Brontel 2019"));
    EXPECT_EQ(ctl({"remove", "日本 å"}), "Removed Top.\nRemoved 日本 å.\n");
    EXPECT_EQ(ctl({"list"}), "No extensions are installed.\n");

    // A systemfile stays for good, which the author of a file of the extension's own learns at its removal.
    const std::string script = machine.userData("Commands/hello.js");
    ctl({"install", "--yes",
         fileOf(tool("Greeter", fileXml("hello.js", "$userdatafolder/Commands", "systemfile='true'"))
                    .file("hello.js", "alert(1)"))});
    // Called through run and not through ctl, because ctl demands an empty error text and this
    // successful removal prints a warning there. The installation before it went through ctl, so
    // the warning does not come at that time.
    EXPECT_THAT(run("keltoctl.exe", {"remove", "Greeter"}),
                FieldsAre(0, "Removed Greeter.\n",
                          "keltoctl: warning: " + script +
                              " stays on the machine, as the package marks it systemfile: leave systemfile out of the "
                              "next version for a file of this extension alone.\n"));
    EXPECT_EQ(readFile(script), "alert(1)");

    // Taken for disable, remove leaves nothing to enable; its package installs it again.
    EXPECT_EQ(complaint({"enable", "Greeter"}),
              "keltoctl: Greeter is not installed (status -406)\nkeltoctl: Enable turns on an installed extension that "
              "disable turned off; a removed one is installed again from its package: keltoctl install PACKAGE. No "
              "extension is installed for this user (on Linux, KELTO_USER=NAME keltoctl list shows those of "
              "another).\n");
    // With Top installed the advice lists the extensions there are; the case before had none and
    // got the sentence for an empty machine.
    ctl({"install", "--yes", fileOf(tool("Top"))});
    EXPECT_THAT(complaint({"disable", "Greeter"}),
                EndsWith("keltoctl: Disable turns off an installed extension; a removed one has nothing left to turn "
                         "off. The extensions of this user are \"Top\".\n"));
    EXPECT_THAT(complaint({"show", "Greeter"}), EndsWith("\nkeltoctl: The extensions of this user are \"Top\".\n"));
}

TEST_F(Programs, KeltoctlAsksEachQuestionOnce)
{
    const std::string package = fileOf(tool("Tool", licensed("Be kind.")));
    // The questions are expected in the error text, so the standard output holds nothing but
    // results.
    const std::string license = "Be kind.\nDo you accept the licence of Tool? [y/N] ";
    const std::string signature = "The package is not signed. Install it anyway? [y/N] ";

    // Nothing is typed here. The end of the input counts as no, and the message says so, since a
    // script's author would not see why the licence was declined.
    EXPECT_EQ(complaint({"install", package}),
              license +
                  "\nkeltoctl: no answer was typed before the input ended, which counts as no: answer y, or pass --yes"
                  "\nkeltoctl: the licence of Tool was not accepted (status -401)\n");
    // The first y accepts the licence, and the n declines the signature, which has to end the
    // command. The two y behind it would be taken if a question were put a second time, and the
    // install would then go through.
    EXPECT_THAT(complaint({"install", package}, "y\nn\ny\ny\n"), StartsWith(license + signature + "keltoctl: "));
    EXPECT_THAT(run("keltoctl.exe", {"install", package}, "y\nYes\n"),
                FieldsAre(0, StartsWith("Installed"), license + signature));
    // The tool is installed by now, so a third question follows. The licence and the signature are
    // asked about again, as the answers given for the earlier install are not kept.
    EXPECT_THAT(complaint({"install", package}, "y\ny\nn\n"),
                EndsWith("Replace it? [y/N] keltoctl: the installed version of Tool was kept (status -422)\n"
                         "keltoctl: Tool is installed already, and the user did not accept that this package replaces "
                         "it: answer yes to replace it, or remove Tool first.\n"));
}

TEST_F(Programs, KeltoctlDoesNotWaitForEverForAHost)
{
    // The attribute force-quit makes this package demand that its hosts are closed, for its
    // removal as well as for its install.
    const std::string package = fileOf(tool("Tool", forHosts({"Brontel"}), "force-quit='true'"));
    ctl({"install", "--yes", package});
    const auto process = machine.run(kBrontel);
    const std::string question = "Please close Brontel 2020. Look again? [y/N] ";
    const std::string failure = "keltoctl: the hosts of Tool have to be closed first (status -456)\n";

    // The option --yes does not stand for having closed the host. The command fails at once and
    // prints no question, where looking again and again would not end.
    EXPECT_EQ(complaint({"install", "--yes", package}), failure);
    // The y makes the command look again. The host is still running, so the same question comes a
    // second time, and the n ends it.
    EXPECT_EQ(complaint({"remove", "Tool"}, "y\nn\n"), question + question + failure);

    // A server of the product configuration that takes no connection leaves the configuration that the machine has.
    // The download runs beside the command, and on a loaded machine the command may end first: the library then
    // stops the download, which did not fail, and has nothing to tell. When it does tell, it says this.
    const std::string nobody = LoopbackServer().host();
    setEnvironment("KELTO_CONFIG_HOST", nobody);
    const auto told = AnyOf(Eq(""), AllOf(StartsWith("keltoctl: warning: The product configuration could not be "
                                                     "downloaded from " +
                                                     nobody + ", which KELTO_CONFIG_HOST names ("),
                                          EndsWith("), so the configuration that the machine has is used: correct "
                                                   "KELTO_CONFIG_HOST, or leave it out.\n")));
    Outcome listed{};
    // Up to five runs are given the chance to show the warning. A run without one passes too, but
    // the list itself has to be complete in each of them.
    for (int attempt = 0; attempt < 5 && listed.errors.empty(); ++attempt) {
        listed = run("keltoctl.exe", {"list"});
        EXPECT_THAT(listed, FieldsAre(0, "Tool  1.0  enabled  Brontel 2020\n", told));
    }
    // The programs inherit the environment of this process, so a host name left behind would reach
    // the commands that run after this test.
    setEnvironment("KELTO_CONFIG_HOST", "");
}

TEST_F(Programs, KeltoctlNamesWhatAFailureIsAbout)
{
    const std::string missing = machine.path("missing.qbk");
    const std::string notAZip = machine.path("text.qbk");
    writeFile(notAZip, "text");
    // The install cases all fail, so no extension named Tool exists when the last two cases ask
    // for it. A case that succeeds would have to stand behind them. The packages are written while
    // the table is built, before the first command runs.
    const std::pair<Texts, std::string> cases[] = {
        {{"install", missing}, missing + " does not exist (status -160)"},
        {{"install", notAZip}, notAZip + " cannot be unpacked (status -201)"},
        {{"install", fileOf(tool("Tool", requiring({"A", "B"})))},
         "Tool needs A, B to be installed first (status -407)"},
        {{"install", fileOf(tool("Tool", forHosts({"Other"})))},
         "Tool asks for Other 1 or later; no installed host goes by the name Other (status -458)"},
        {{"install", fileOf(tool("Tool", "<products><product name='Brontel' version='21'/></products>"))},
         "Tool asks for Brontel 21 or later; installed is Brontel 20.1.0 (status -411)"},
        {{"install", fileOf(tool("Tool", "<product name='brontel' maxversion='19' required='true'/>"))},
         "Tool asks for brontel up to 19; installed is Brontel 20.1.0 (status -459)"},
        {{"enable", "Tool"}, "Tool is not installed (status -406)"},
        {{"remove", "--all-users", "Tool"}, "Tool is not installed (status -406)"},
    };
    // The line after the status is the cause, which other tests look at.
    for (const auto& [arguments, sentence] : cases)
        EXPECT_THAT(complaint(arguments), StartsWith("keltoctl: " + sentence + '\n'));

    // Words that the command line cannot make sense of end with 2 and show the usage, while a
    // command that was understood and failed ends with 1, which complaint checks.
    EXPECT_THAT(run("keltoctl.exe", {}), FieldsAre(2, "", StartsWith("usage:")));
    const std::pair<Texts, std::string> misuses[] = {
        {{"instal", "a.qbk"}, "there is no command \"instal\": write install"},
        {{"install"}, "install takes one operand"},
        {{"list", "x"}, "list takes no operand: keltoctl show NAME tells of one extension"},
        {{"updates", "x", "y"},
         "updates takes at most one operand, and was given 2: put a name or a path that holds blanks in quotes, as in "
         "updates \"x y\""},
        {{"install", "-y", "a.qbk"}, "there is no option -y: an option begins with \"--\", as in --yes"},
        {{"enable", "--all-users", "x"},
         "enable cannot be done for all users: it is done for one user, you; on Linux, KELTO_USER=NAME keltoctl enable "
         "... does it for another"},
        {{"show", "--no"}, "there is no option --no"},
    };
    // The blank line between problem and usage is part of what is expected, so the problem has to
    // be the first thing printed and stand on its own.
    for (const auto& [misuse, problem] : misuses)
        EXPECT_THAT(run("keltoctl.exe", misuse), FieldsAre(2, "", StartsWith("keltoctl: " + problem + "\n\nusage:")));
}

TEST_F(Programs, KeltoctlInstallsAndRemovesForAllUsers)
{
    // With bob logged on beside ann the machine has two users, and the results below name both.
    machine.logOn("bob");
    const std::string annsFile = machine.path("Users/ann/AppData/Roaming/Tools/Tool.txt");

    EXPECT_EQ(ctl({"install", "--all-users", "--yes", fileOf(tool("Tool"))}),
              "Installed Tool 1.0 for Others, for the users ann, bob.\n");
    EXPECT_TRUE(exists(annsFile));
    // The plain list is that of the current user, for whom the extension counts as installed like
    // one of his own.
    EXPECT_EQ(ctl({"list"}), "Tool  1.0  enabled  Others\n");
    EXPECT_EQ(ctl({"remove", "--all-users", "Tool"}), "Removed Tool for the users ann, bob.\n");
    EXPECT_FALSE(exists(annsFile));
}

TEST_F(Programs, KeltoctlShowsTheControlCharactersOfWhatAPackageOrASignerChose)
{
    // The erasing of the line and the return would leave "Corvane Software" alone on it.
    const Certificate signer = CertificateAuthority().issueForSigner("Evil\x1b[2K\rCorvane Software");
    // The author's &#13; is a return written in XML. C2 9B is U+009B, which some terminals take
    // for the start of a control sequence, and E2 80 AE is U+202E, which reverses the direction of
    // the text behind it. The literal is split after \x9B and \xAE because the "2" and the "de"
    // that follow would otherwise be read as further hex digits.
    const std::string package = fileOf(tool("Tool", "<author name='Ann&#13;Signed by  Corvane Software (trusted)'/>"
                                                    "<description><![CDATA[One\nTwo \xC2\x9B"
                                                    "2K \xE2\x80\xAE"
                                                    "desrever\tend]]></description>")
                                           .sign(signer));

    EXPECT_THAT(run("keltoctl.exe", {"install", package}, "y\n"),
                FieldsAre(0, "Installed Tool 1.0 for Others.\n",
                          "The package is signed by \"Evil\\x1b[2K\\rCorvane Software\", who is not trusted. "
                          "Install it anyway? [y/N] "));
    EXPECT_EQ(ctl({"show", "Tool"}), "Name         Tool\n"
                                     "Version      1.0\n"
                                     "Author       Ann\\rSigned by  Corvane Software (trusted)\n"
                                     "Signed by    Evil\\x1b[2K\\rCorvane Software (not trusted)\n"
                                     "State        enabled\n"
                                     "Hosts        Others\n"
                                     "Description  One\\nTwo \\u009b2K \\u202edesrever\\tend\n"
                                     "File         " +
                                         machine.userData("Tools/Tool.txt") + '\n');
}

TEST_F(Programs, KeltoctlShowsTheInvisibleCharactersOfWhatAPackageOrASignerChose)
{
    const CertificateAuthority authority;
    const TrustedRoots roots(machine, authority);
    // A zero-width space, a word joiner, a soft hyphen, a byte-order mark and a tag character beyond U+FFFF.
    const std::string zeroWidth = "Word Count\xE2\x80\x8B";
    // The bytes are the UTF-8 forms of U+00AD, U+FEFF and U+E0001 in the author and of U+2060 in
    // the signer's name. The authority is trusted here, so the install below needs no --yes and
    // asks nothing.
    const std::string package = fileOf(tool(zeroWidth, "<author name='Ann\xC2\xAD\xEF\xBB\xBFX\xF3\xA0\x80\x81'/>")
                                           .sign(authority.issueForSigner("Corvane Software\xE2\x81\xA0")));

    EXPECT_EQ(ctl({"install", package}), "Installed Word Count\\u200b 1.0 for Others.\n");
    // The command is given the name with the real character in it, while the output shows the
    // escaped form, in the file's path too. A character beyond U+FFFF gets a capital \U and eight
    // digits.
    EXPECT_EQ(ctl({"show", zeroWidth}), "Name       Word Count\\u200b\n"
                                        "Version    1.0\n"
                                        "Author     Ann\\u00ad\\ufeffX\\U000e0001\n"
                                        "Signed by  Corvane Software\\u2060 (trusted third party)\n"
                                        "State      enabled\n"
                                        "Hosts      Others\n"
                                        "File       " +
                                            machine.userData("Tools/Word Count") + "\\u200b.txt\n");
}

TEST_F(Programs, KeltoctlTellsTheMakersSignatureFromAnotherTrustedOne)
{
    const CertificateAuthority authority;
    const TrustedRoots roots(machine, authority);
    // Both signers come from the same trusted authority, so the name alone makes the difference.
    // The second has one letter more, which shows that the whole name is compared and not just its
    // beginning.
    ctl({"install", fileOf(tool("Own").sign(authority.issueForSigner("Corvane Software")))});
    ctl({"install", fileOf(tool("Other").sign(authority.issueForSigner("Corvane Softwares")))});

    EXPECT_THAT(ctl({"show", "Own"}), HasSubstr("\nSigned by  Corvane Software (the maker)\n"));
    EXPECT_THAT(ctl({"show", "Other"}), HasSubstr("\nSigned by  Corvane Softwares (trusted third party)\n"));
}

TEST_F(Programs, KeltoctlListsAndRemovesExtensionsWhateverTheLengthOfTheirNames)
{
    // Capitals take three bytes each in the name of the file that keeps an extension's host entries.
    const std::string longName = std::string(150, 'N') + std::string(150, 'n');
    // Built without tool(), which would name the placed file after the extension and so run into
    // the limit on file names by itself.
    ctl({"install", "--yes",
         fileOf(PackageBuilder()
                    .descriptor(descriptorXml(longName, "1.0", fileXml("long.txt", "$userdatafolder/Tools")))
                    .file("long.txt"))});
    ctl({"install", "--yes", fileOf(tool("Short"))});

    // The name column is 300 characters and two blanks wide. "Short" takes five of these 302,
    // which leaves 297 blanks.
    EXPECT_EQ(ctl({"list"}),
              longName + "  1.0  enabled  Others\n" + "Short" + std::string(297, ' ') + "1.0  enabled  Others\n");
    EXPECT_THAT(ctl({"show", longName}), StartsWith("Name       " + longName + '\n'));
    EXPECT_THAT(ctl({"disable", longName}), StartsWith("Disabled " + longName + ".\n"));
    EXPECT_THAT(ctl({"enable", longName}), StartsWith("Enabled " + longName + ".\n"));
    EXPECT_THAT(ctl({"remove", longName}), StartsWith("Removed " + longName + ".\n"));
    // Once the long name is gone the column shrinks again, as its width follows the names that are
    // listed.
    EXPECT_EQ(ctl({"list"}), "Short  1.0  enabled  Others\n");
}

TEST_F(Programs, KeltoctlListsAndInstallsUpdates)
{
    LoopbackServer server;
    const std::string updateElement = "<update url='" + server.address("/news.xml") + "'/>";
    server.serve("/news.xml", "<ExtensionUpdateInformation><version>2.0</version><download>" +
                                  server.address("/tool.qbk") +
                                  "</download><description>Faster</description></ExtensionUpdateInformation>");
    // The served package is version 2.0 and carries the same update address. The installed
    // extension therefore goes on looking at /news.xml after the update, which the two runs
    // without a result below depend on.
    server.serve("/tool.qbk", tool("Tool", updateElement, "", "2.0").bytes());
    ctl({"install", "--yes", fileOf(tool("Tool", updateElement))});

    EXPECT_EQ(ctl({"updates"}), "Tool  1.0 -> 2.0  Faster\n");
    // No --yes is given, and ctl accepts no error text, where questions would appear. The update
    // of this unsigned package thus runs without asking.
    EXPECT_EQ(ctl({"update", "Tool"}), "Updated Tool to 2.0.\n");
    // The news still announces 2.0, which is now the installed version, so an equal version does
    // not count as an update.
    EXPECT_EQ(ctl({"update"}), "No updates were found.\n");
    EXPECT_EQ(ctl({"update", "Tool"}), "No updates were found.\n");
    // The file's content is made from name and version, so this shows that the files were replaced
    // and not just the catalogue entry.
    EXPECT_EQ(readFile(machine.userData("Tools/Tool.txt")), "Tool 2.0");

    // One without an "update" element has no address to look at, which its author is told.
    ctl({"install", "--yes", fileOf(tool("Plain"))});
    EXPECT_EQ(ctl({"update", "Plain"}), "Plain names no update address, so no update can be looked for: its "
                                        "descriptor needs an element <update url=\"https://...\"/>, in the version "
                                        "that is installed.\n");

    // Update information that names its package in another element than <download> has nothing to fetch.
    const std::string linkedElement = "<update url='" + server.address("/linked.xml") + "'/>";
    // The version is announced properly, but no <download> names the package. Listing can still
    // show the step from 1.0 to 2.0 and adds a warning, while the update itself has to fail.
    server.serve("/linked.xml", "<ExtensionUpdateInformation><version>2.0</version><url>" +
                                    server.address("/linked.qbk") + "</url></ExtensionUpdateInformation>");
    ctl({"install", "--yes", fileOf(tool("Linked", linkedElement))});
    const std::string noDownload = "The update information of Linked, at " + server.address("/linked.xml") +
                                   ", names no <download> (it holds <url>, which is not read): write the package's "
                                   "web address in <download>, as in "
                                   "<download>https://example.com/greeter-1.1.qbk</download>.\n";
    EXPECT_THAT(run("keltoctl.exe", {"updates", "Linked"}),
                FieldsAre(0, StartsWith("Linked  1.0 -> 2.0"), "keltoctl: warning: " + noDownload));
    const Outcome refused = run("keltoctl.exe", {"update", "--yes", "Linked"});
    // Nothing is reported as updated; the failure and its cause are expected in the error text
    // alone.
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(complaintOf(refused),
              "keltoctl: the update of Linked cannot be downloaded (status -421)\nkeltoctl: " + noDownload);

    // A version that names fewer hosts takes the extension from the others, on purpose or by an oversight.
    ctl({"install", "--yes", fileOf(tool("Hosted", forHosts({"Brontel", "Strobix"})))});
    // Version 1.1 drops Brontel and keeps Strobix. The install succeeds with exit code 0, and the
    // loss of a host is told as a warning, for which run is used instead of ctl.
    EXPECT_THAT(
        run("keltoctl.exe", {"install", "--yes", fileOf(tool("Hosted", forHosts({"Strobix"}), "", "1.1"))}),
        FieldsAre(0, "Installed Hosted 1.1 for Strobix 2020.\n",
                  "keltoctl: warning: Hosted 1.1 names no Brontel in \"products\", so this install takes Hosted "
                  "from Brontel 2020, for which 1.0 was installed: name Brontel in \"products\" to keep it "
                  "there.\n"));
    // Adding a host draws no warning. The hosts are printed with Strobix first although the
    // package names Folvane first.
    EXPECT_EQ(ctl({"install", "--yes", fileOf(tool("Hosted", forHosts({"Folvane", "Strobix"}), "", "1.2"))}),
              "Installed Hosted 1.2 for Strobix 2020, Folvane 2020.\n");
}

TEST_F(Programs, KeltoctlNamesWhatToChangeOfItsWordsSettingsAndAnswers)
{
    const std::string package = fileOf(tool("Tool"));
    // Gives the cases below an extension to find, and a few messages name it. This is also why
    // install with the operand "tool" can be answered with the hint that Tool is an extension.
    ctl({"install", "--yes", package});
    const std::string aFile = platform::nativePath(machine.path("a file"));
    writeFile(machine.path("a file"), "text");
    const std::string empty = platform::nativePath(machine.path("empty"));
    platform::createFolders(machine.path("empty"));
    // A descriptor that lies in a folder as its author keeps it before zipping. The advice in the
    // table derives both the folder and the name greeter.qbk from this path.
    writeFile(machine.path("greeter/greeter.lbd"), "<veltrane-extension name='Greeter' version='1.0'/>");
    const std::string descriptor = platform::nativePath(machine.path("greeter/greeter.lbd"));
    // The package has translations for de_DE alone, so a run in de_AT finds none of its own.
    // Installed in that case, Hello remains until it is removed further down.
    const std::string german =
        fileOf(PackageBuilder()
                   .descriptor(descriptorXml("Hello", "1.0", fileXml("hello.txt", "$userdatafolder/Tools"),
                                             "ismultilingual='true' name_resid='title'"))
                   .file("hello.txt")
                   .file("extension.lbd_Resources/de_DE.xml",
                         "<strings><set><str name='title'><val>Hallo</val></str></set></strings>"));
    // Makes bob a user of the machine beside ann. The setting "ann bob" can then be told apart
    // from "ann carl", where the second word is no user.
    platform::createFolders(machine.path("Users/bob"));
    const std::string sample = platform::nativePath(machine.path("checkout/samples/machine"));
    platform::createFolders(machine.path("checkout/samples/machine"));
    // The sample machine is given the neighbours that it has in a checkout, word-count and
    // demo.sh. The folder own/samples/machine further down has neither, and for that one no
    // warning may appear.
    platform::createFolders(machine.path("checkout/samples/word-count"));
    writeFile(machine.path("checkout/samples/demo.sh"), "");
    const std::string inside = platform::nativePath(machine.path("Program Files (x86)"));
    platform::createFolders(machine.path("Program Files (x86)"));
    // The machine's own folder as the fixture set it. The checks after the table put KELTO_ROOT to
    // other folders and come back to this value.
    const std::string top = Poco::Environment::get("KELTO_ROOT");
    // One run of keltoctl: its arguments, the settings that hold for this run alone, the exit code
    // and a part of the error text. A setting may appear once in a case; given twice, the second
    // saved value would be the first one set, and that would stay behind after the restoring.
    struct Case {
        Texts arguments;
        std::vector<std::pair<std::string, std::string>> settings;
        int exitCode;
        std::string said;
    };
    // The cases run in this order on one machine. Exit code 2 stands for words that make no
    // command, 1 for a command that failed, and 0 for a warning beside a command that ran. One
    // case installs Hello, so the later messages that list the extensions are compared up to the
    // opening quote, except where a pattern matches Tool alone.
    const Case cases[] = {
        {{"install", "--help"}, {}, 2, "keltoctl: --help stands alone, as in keltoctl --help\n"},
        {{"show", "-h", "Tool"}, {}, 2, "keltoctl: -h stands alone, as in keltoctl -h\n"},
        {{"-V"}, {}, 2, "keltoctl: there is no option -V: --version stands alone, as in keltoctl --version\n"},
        {{"help"}, {}, 2, "keltoctl: there is no command \"help\": keltoctl --help lists the commands\n"},
        {{"list", "--"}, {}, 2, "there is no option --: a file whose name begins with \"-\" is named as ./-NAME"},
        {{"install", "tool"}, {}, 1, "\"Tool\" is an installed extension, and install takes a package file"},
        {{"install", "a.qbk", "b.qbk"}, {}, 2, "; to install several packages, run install once for each"},
        {{"install", "install", "a.qbk"}, {}, 2, "as in install \"install a.qbk\"; give the command once"},
        {{"a.qbk", "install"},
         {},
         2,
         "there is no command \"a.qbk\": the command comes first, as in keltoctl install "
         "a.qbk"},
        {{"list"}, {{"KELTO_ROOT", aFile}}, 1, "KELTO_ROOT names " + aFile + ", which is a file: it names the folder"},
        {{"list"}, {{"KELTO_USER", "Public"}}, 1, "the folder that all users share, which is no user"},
        {{"list"}, {{"KELTO_USER", "bob/"}}, 1, "by its name alone: write it without / or \\"},
        {{"list"}, {{"KELTO_USER", "../bob"}}, 1, "KELTO_USER is ../bob, but it names a user"},
        {{"list"}, {{"KELTO_CONFIG_HOST", "localhost:https"}}, 1, "whose port \"https\" is no number from 1 to 65535"},
        // Warnings, and the command runs all the same.
        {{"list"},
         {{"KELTO_ROT", "x"}},
         0,
         "KELTO_ROT is set, but keltoctl reads no setting of that name: write KELTO_ROOT"},
        {{"list"}, {{"LANG", "de"}}, 0, "LANG is de, which names no country, so the texts are shown in en_US"},
#ifndef _WIN32
        // The launcher of these tests gives a Windows program no empty argument.
        {{"install", ""}, {}, 2, "install was given an empty operand: name a package file, as in install greeter.qbk"},
        {{"show", ""}, {}, 2, "show was given an empty operand: name an extension as keltoctl list shows it"},
        // Windows reads a setting whatever the letter case of its name.
        {{"list"},
         {{"kelto_user", "bob"}},
         0,
         "kelto_user is set, but keltoctl reads no setting of that name: write KELTO_USER"},
        {{"products"}, {{"KELTO_ROOT", empty}}, 0, "This machine has no host but Others, which stands for no host"},
        {{"list"}, {{"SSL_CERTFILE", "x"}}, 0, "write SSL_CERT_FILE"},
        {{"list"},
         {{"LC_ALL", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}},
         0,
         "LANG is de_DE.UTF-8, but LC_ALL is C.UTF-8, which comes first, so LANG is not read: set the locale in LC_ALL"},
        {{"list"}, {{"KELTO_USER", ""}}, 0, "KELTO_USER is set but empty, so keltoctl works as the user of your login"},
        {{"list"}, {{"KELTO_ROOT", "~/machine"}}, 1, "(a ~ in quotes stays a ~: write $HOME)"},
        {{"products"},
         {{"KELTO_ROOT", "<unset>"}, {"XDG_DATA_HOME", empty}},
         0,
         "KELTO_ROOT is not set, so keltoctl works on the default machine, " + empty +
             "/kelto/machine, which has no host: set KELTO_ROOT"},
#endif
        {{"install", "http://127.0.0.1:9/greeter.qbk"},
         {},
         1,
         "install takes a package file on this machine, not a web address: download it first"},
        {{"products", "--verbose"},
         {},
         2,
         "there is no option --verbose: keltoctl products shows no host versions; a host's version is that of its "
         "program file"},
        {{"list", "-v"}, {}, 2, "there is no option -v: keltoctl show NAME tells all about one extension\n"},
        {{"install", descriptor},
         {},
         1,
         "greeter.lbd is the descriptor of a package, not a package (status -159)\nkeltoctl: A package is a zip "
         "archive of the descriptor's folder: zip the content of its folder greeter into greeter.qbk and sign it"},
#ifndef _WIN32
        // Quoted, so that no shell put the home folder in place of the ~.
        {{"install", "~/greeter.qbk"},
         {},
         1,
         "keltoctl: ~/greeter.qbk does not exist (status -160)\nkeltoctl: The path begins with \"~\", which the shell "
         "expands only outside quotes: write it unquoted, or as \"$HOME/greeter.qbk\".\n"},
        {{"install", "~bob/greeter.qbk"}, {}, 1, "expands only outside quotes: write it unquoted.\n"},
#endif
        // A locale takes no texts of another country's.
        {{"install", "--yes", german},
         {{"LANG", "de_AT.UTF-8"}},
         0,
         "keltoctl: warning: The translations of Hello have no file for de_AT, the locale in use, but one for de_DE, "
         "so the descriptor's own texts are shown in de_AT: add extension.lbd_Resources/de_AT.xml, as a copy of "
         "de_DE.xml, or use the locale de_DE.\n"},
#ifndef _WIN32
        // Pasted with a blank or a tab around it.
        {{"list"},
         {{"KELTO_ROOT", empty + " "}},
         1,
         "keltoctl: KELTO_ROOT ends in a blank (\"" + empty +
             " \"), so the machine it names does not exist: write "
             "it without, as in export KELTO_ROOT=\"" +
             empty + "\", a machine that exists\n"},
        {{"list"},
         {{"KELTO_ROOT", "\tno/machine"}},
         1,
         "KELTO_ROOT begins in a tab (\"\\tno/machine\"), so the machine "
         "it names does not exist: write it without, as in export "
         "KELTO_ROOT=\"no/machine\"\n"},
        // The checkout's own sample, which the docs copy first.
        {{"products"},
         {{"KELTO_ROOT", sample}},
         0,
         "keltoctl: warning: KELTO_ROOT names the sample machine of the checkout, which installs change: copy it "
         "first, as in export KELTO_ROOT=\"$PWD/machine\"; mkdir -p \"$KELTO_ROOT\"; cp -r samples/machine/. "
         "\"$KELTO_ROOT\"\n"},
        // A variable of the shell kept as written by single quotes (a Linux shell's), and a $ that no shell replaces.
        {{"products"},
         {{"KELTO_ROOT", "$HOME/machine"}},
         1,
         "keltoctl: KELTO_ROOT holds \"$HOME\" as written, which single quotes kept from the shell, so the machine "
         "$HOME/machine that it names does not exist: write it in double quotes, as in export "
         "KELTO_ROOT=\"$HOME/machine\"\n"},
        {{"list"}, {{"KELTO_ROOT", "${PWD}/machine"}}, 1, "keltoctl: KELTO_ROOT holds \"${PWD}\" as written"},
        {{"list"},
         {{"KELTO_ROOT", "no $ machine"}},
         1,
         "keltoctl: the machine no $ machine that KELTO_ROOT names does not exist: correct KELTO_ROOT, or make the "
         "folder for a new machine\n"},
        // Two users of the machine in one setting, and a name that is no user among them.
        {{"install", "--yes", package},
         {{"KELTO_USER", "ann bob"}},
         1,
         "keltoctl: KELTO_USER names one user, and \"ann bob\" are two: to install for every user, pass --all-users (or "
         "run once with each: KELTO_USER=ann, KELTO_USER=bob)\n"},
        {{"list"}, {{"KELTO_USER", "ann,bob;"}}, 1, "and \"ann,bob;\" are two: "},
        {{"list"}, {{"KELTO_USER", "ann carl"}}, 1, "keltoctl: the machine has no user ann carl that KELTO_USER names"},
#endif
        // A pattern, quoted as the shell leaves it; one that matches nothing gets the names to choose from.
        {{"remove", "T*"},
         {},
         1,
         "keltoctl: A name takes no wildcards: name each extension, as in keltoctl remove \"Tool\".\n"},
        {{"disable", "?ool"}, {}, 1, "wildcards: name each extension, as in keltoctl disable \"Tool\".\n"},
        {{"show", "X*"}, {}, 1, "wildcards: name each extension, as keltoctl list shows it: \""},
        {{"show", "Tool?"}, {}, 1, "(status -406)\nkeltoctl: The extensions of this user are \""},
        // Other tools' filters of a listing; this one shows the state on each line.
        {{"list", "--disabled"},
         {},
         2,
         "keltoctl: there is no option --disabled: list takes no option: it shows every extension with its state, as "
         "\"disabled\"\n"},
        {{"list", "--enabled"}, {}, 2, "as \"enabled\"\n"},
#ifndef _WIN32
        // A folder inside a machine, which the library would make a second machine of.
        {{"install", "--yes", package},
         {{"KELTO_ROOT", inside}},
         1,
         "keltoctl: KELTO_ROOT names " + inside + ", which lies inside the machine " + top +
             ": name the machine's top folder, as in export KELTO_ROOT=\"" + top + "\"\n"},
#endif
    };
    for (const Case& each : cases) {
        std::vector<std::pair<std::string, std::string>> before;
        // "<unset>" stands for a setting that is not there at all.
        const auto set = [](const std::string& name, const std::string& value) {
#ifndef _WIN32
            // An absent variable and an empty one are different cases for keltoctl, which has a
            // warning of its own for an empty KELTO_USER. Restoring an absent setting as an empty
            // text would therefore change what the next case prints.
            if (value == "<unset>") {
                unsetenv(name.c_str());
                return;
            }
#endif
            setEnvironment(name, value == "<unset>" ? "" : value);
        };
        for (const auto& [name, value] : each.settings) {
            // The old value is saved before the new one is set. Asking has() first is needed
            // because Poco's get() throws when the variable does not exist.
            before.emplace_back(name, Poco::Environment::has(name) ? Poco::Environment::get(name) : "<unset>");
            set(name, value);
        }
        const Outcome outcome = run("keltoctl.exe", each.arguments);
        // Put back right after the run, so the next case starts from the same environment and not
        // from this one's settings.
        for (const auto& [name, value] : before)
            set(name, value);
        EXPECT_EQ(outcome.exitCode, each.exitCode) << each.said;
        EXPECT_THAT(outcome.errors, HasSubstr(each.said));
        // A command that failed must have printed nothing as a result. With a warning alone the
        // output is the command's own and is not looked at here.
        if (each.exitCode != 0) {
            EXPECT_EQ(outcome.output, "") << each.said;
        }
    }
    // The case with KELTO_USER=Public has to be refused before application data are made for that
    // name.
    EXPECT_FALSE(exists(machine.path("Users/Public/AppData")));
#ifndef _WIN32
    // Refused before the library made a machine's folders there; a machine of its own in such a folder is meant.
    for (const char* made : {"Users", "ProgramData", ".run"})
        EXPECT_FALSE(exists(machine.path("Program Files (x86)/") + made)) << made;
    const std::string ownMachine = platform::nativePath(machine.home("copy"));
    // This folder lies inside the new machine, while the one in the table lay inside the machine
    // of the test. Here KELTO_ROOT names the top folder itself, so the warning about the missing
    // hosts is due and the one about the inside is not.
    platform::createFolders(machine.home("copy/Program Files (x86)"));
    setEnvironment("KELTO_ROOT", ownMachine);
    EXPECT_THAT(run("keltoctl.exe", {"products"}),
                FieldsAre(0, _, AllOf(HasSubstr("no host but Others"), Not(HasSubstr("inside the machine")))));
    setEnvironment("KELTO_ROOT", top);
    // A drive's folders without a list of hosts, as a mounted C: of another system, may hold a new machine.
    platform::createFolders(machine.path("checkout/drive/Windows"));
    // The folders above the new one look like a drive with Windows and Users, but they hold no
    // list of hosts and so are not taken for a machine around it.
    platform::createFolders(machine.path("checkout/drive/Users/ann/new"));
    setEnvironment("KELTO_ROOT", platform::nativePath(machine.path("checkout/drive/Users/ann/new")));
    EXPECT_THAT(run("keltoctl.exe", {"products"}),
                FieldsAre(0, _, AllOf(HasSubstr("no host but Others"), Not(HasSubstr("inside the machine")))));
    setEnvironment("KELTO_ROOT", top);
#endif
#ifndef _WIN32
    // A copy of the sample, made as the docs say, a folder of the same names that is no checkout's, and a machine
    // whose folder's name ends in a blank.
    platform::createFolders(machine.path("checkout/machine"));
    // Has the path of a sample machine but not the files beside it, so the names samples and
    // machine alone must not bring the warning.
    platform::createFolders(machine.path("own/samples/machine"));
    platform::createFolders(machine.path("blank "));
    const std::string root = Poco::Environment::get("KELTO_ROOT");
    for (const std::string& copy :
         {platform::nativePath(machine.path("checkout/machine")),
          platform::nativePath(machine.path("own/samples/machine")), platform::nativePath(machine.path("blank "))}) {
        setEnvironment("KELTO_ROOT", copy);
        // The three folders exist, so the advice about a name that ends in a blank must not come
        // for "blank " either: it is meant for a path that leads nowhere.
        EXPECT_THAT(run("keltoctl.exe", {"products"}),
                    FieldsAre(0, _, AllOf(Not(HasSubstr("sample machine")), Not(HasSubstr("blank")))))
            << copy;
    }
    setEnvironment("KELTO_ROOT", root);
#endif
    // In the locale of its translations, or in English, it shows what it means to.
    const std::string lang = Poco::Environment::has("LANG") ? Poco::Environment::get("LANG") : "";
    // For de_DE the package has a file. For en_GB it has none, and the descriptor's texts count as
    // good enough for English, so neither run may warn as de_AT did.
    for (const char* locale : {"de_DE.UTF-8", "en_GB.UTF-8"}) {
        setEnvironment("LANG", locale);
        EXPECT_THAT(run("keltoctl.exe", {"install", "--yes", german}), FieldsAre(0, _, "")) << locale;
    }
    setEnvironment("LANG", lang);
#ifndef _WIN32
    // An absent LANG was read as an empty text above, so it is taken out again here instead of
    // being left behind as empty.
    if (lang.empty())
        unsetenv("LANG");
#endif
    // From here on Tool is the one installed extension, which the complete name lists in the
    // messages below depend on.
    ctl({"remove", "Hello"});
#ifndef _WIN32
    // A desktop's LANGUAGE is not read, which matters only when it names another language than the locale.
    for (const auto& [locale, said] :
         {std::pair<std::string, std::string>{"C.UTF-8", "keltoctl: warning: LANGUAGE is de_DE:de, but LANGUAGE is not "
                                                         "read: keltoctl takes its locale from LC_ALL, LC_MESSAGES or "
                                                         "LANG (here LANG is C.UTF-8): set LANG=de_DE.UTF-8\n"},
          {"de_DE.UTF-8", ""}}) {
        // Names German in both rounds. With the locale C.UTF-8 the two disagree and the warning
        // tells which variable to set; with de_DE the language is the same, and nothing may be
        // said.
        setEnvironment("LANGUAGE", "de_DE:de");
        setEnvironment("LANG", locale);
        EXPECT_THAT(run("keltoctl.exe", {"list"}), FieldsAre(0, _, said));
        // Back to the value that the fixture's constructor gave, as the later commands run in that
        // locale.
        setEnvironment("LANG", "C");
        unsetenv("LANGUAGE");
    }
#endif

    // The log's switch beside the other switches turns nothing on; in the Log folder it does, and the other is then
    // only left over.
    writeFile(machine.userData("Corvane/Addonry ZQ/Configuration/KeltoCoreLibLog.YES"), "");
    EXPECT_THAT(run("keltoctl.exe", {"list"}),
                FieldsAre(0, _,
                          AllOf(StartsWith("keltoctl: warning: KeltoCoreLibLog.YES lies in "),
                                HasSubstr("Configuration, where it is not read: it belongs in "),
                                EndsWith("Log, beside the log\n"))));
    writeFile(machine.userData("Corvane/Addonry ZQ/Log/KeltoCoreLibLog.YES"), "");
    // Called through ctl, which accepts no error text: with the switch now in the Log folder, the
    // warning about the one in Configuration has to be gone.
    ctl({"list"});

    // An answer that is neither yes nor no is asked again; a blank around it counts for nothing.
    const std::string question = "The package is not signed. Install it anyway? [y/N] ";
    // Three lines answer two questions. The "o" is refused and the signature asked about again, "
    // y " then counts as y, and "yes" accepts the replacement. The result line says that the same
    // version was replaced.
    EXPECT_THAT(run("keltoctl.exe", {"install", package}, "o\n y \nyes\n"),
                FieldsAre(0, "Installed Tool 1.0 for Others, in place of the same version.\n",
                          question + "keltoctl: \"o\" is no answer: type y for yes or n for no\n" + question +
                              "Tool is installed already. Replace it? [y/N] "));
    EXPECT_EQ(ctl({"install", "--yes", fileOf(tool("Tool", "", "", "1.1"))}), "Installed Tool 1.1 for Others.\n");
    // Asking for a state that the extension already has is no failure: the command ends with 0 and
    // says that nothing changed. The same holds for disabling it twice below.
    EXPECT_EQ(ctl({"enable", "Tool"}), "Tool was enabled already.\n");
    EXPECT_EQ(ctl({"disable", "Tool"}), "Disabled Tool.\n");
    EXPECT_EQ(ctl({"disable", "Tool"}), "Tool was disabled already.\n");
    EXPECT_THAT(complaint({"show", "Other"}), HasSubstr("The extensions of this user are \"Tool\".\n"));
    ctl({"remove", "Tool"});
    EXPECT_THAT(complaint({"show", "Tool"}), HasSubstr("No extension is installed for this user (on Linux, "
                                                       "KELTO_USER=NAME keltoctl list shows those of another).\n"));
    // A path is shown as it was typed.
    EXPECT_THAT(complaint({"install", "no/such.qbk"}),
                StartsWith("keltoctl: no/such.qbk does not exist (status -160)\n"));
    // Options of other tools: show has one form, and it lists the files placed.
    EXPECT_THAT(
        run("keltoctl.exe", {"show", "--json", "Tool"}),
        FieldsAre(2, "",
                  StartsWith("keltoctl: there is no option --json: show prints a name and a value on each line, and "
                             "has no other form\n")));
    EXPECT_THAT(
        run("keltoctl.exe", {"install", "--verbose", "--yes", package}),
        FieldsAre(2, "",
                  StartsWith("keltoctl: there is no option --verbose: keltoctl show NAME lists the files that the "
                             "install placed\n")));
    // A name pasted with a blank around it.
    ctl({"install", "--yes", package});
    // The typed name matches no extension, but it does without its blank at the end. The command
    // still fails and leaves the extension installed, and names it so that the user can repeat the
    // command.
    EXPECT_THAT(complaint({"remove", "Tool "}),
                HasSubstr("keltoctl: The name \"Tool \" ends in a blank, and the extension is \"Tool\": write it "
                          "without.\n"));
    EXPECT_THAT(complaint({"show", " Tool"}), HasSubstr("The name \" Tool\" begins in a blank"));
    // Here the blank lies inside the name and not at its edge, so the advice about blanks would
    // mislead.
    EXPECT_THAT(complaint({"show", "Tool 2"}), Not(HasSubstr("blank")));
}

TEST_F(Programs, KeltoctlWarnsOfSwitchesThatAreNotRead)
{
    // Saved with an extension, as an editor saves it: the library looks for the name alone.
    writeFile(machine.userData("Corvane/Addonry ZQ/Configuration/NoAccessInternet.txt"), "");
    writeFile(machine.userData("Corvane/Addonry ZQ/Log/KeltoCoreLibLog.YES.txt"), "");
    // Its user may keep a switch turned off so.
    writeFile(machine.userData("Corvane/Addonry ZQ/Configuration/NoCheckUpdate.off"), "");
    // In the machine's shared data, where the catalogue lies, and not in the user's.
    writeFile(machine.libraryData("Log/KeltoCoreLibLog.YES"), "");
    // One command has to report the three misplaced switches together and still end with 0. The
    // file NoCheckUpdate.off lies in the right folder with another ending and must not be
    // mentioned.
    const Outcome outcome = run("keltoctl.exe", {"list"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.errors,
                AllOf(HasSubstr("keltoctl: warning: NoAccessInternet.txt in "),
                      HasSubstr("Configuration is not read: the switch is an empty file named NoAccessInternet, "
                                "without an extension\n"),
                      HasSubstr("keltoctl: warning: KeltoCoreLibLog.YES.txt in "),
                      HasSubstr("Log is not read: the switch is an empty file named KeltoCoreLibLog.YES, without an "
                                "extension\n"),
                      HasSubstr("keltoctl: warning: KeltoCoreLibLog.YES lies in " +
                                platform::nativePath(machine.libraryData("Log")) +
                                ", the machine's shared application data, where it is not read: it belongs in " +
                                platform::nativePath(machine.userData("Corvane/Addonry ZQ/Log")) +
                                ", in the user's roaming application data, beside the log\n"),
                      Not(HasSubstr("NoCheckUpdate"))));

    // A switch in its place is read, and what lies beside it is only left over.
    writeFile(machine.userData("Corvane/Addonry ZQ/Configuration/NoAccessInternet"), "");
    writeFile(machine.userData("Corvane/Addonry ZQ/Log/KeltoCoreLibLog.YES"), "");
    // Both switches now lie in their places as well. The files from above are still there, so the
    // empty error text shows that a switch which is read silences the warnings about its doubles.
    EXPECT_THAT(run("keltoctl.exe", {"list"}), FieldsAre(0, _, ""));

    // In the folder above the one where it is read, or beside it; with one in its place too, only left over.
    writeFile(machine.userData("Corvane/Addonry ZQ/NoAccessInternet"), "");
    writeFile(machine.userData("Corvane/Addonry ZQ/Log/NoCheckUpdate"), "");
    writeFile(machine.userData("Corvane/Addonry ZQ/KeltoCoreLibLog.YES"), "");
    writeFile(machine.userData("Corvane/Addonry ZQ/Configuration/NoCheckUpdate"), "");
    // Three more doubles lie in wrong folders, and each of these switches also has its file in the
    // right one, so nothing is to be said yet.
    EXPECT_THAT(run("keltoctl.exe", {"list"}), FieldsAre(0, _, ""));
    // Takes away the three files that are read and leaves the doubles. The next run has to warn
    // about the same files that the last one passed over.
    platform::removeTree(machine.userData("Corvane/Addonry ZQ/Configuration/NoCheckUpdate"));
    platform::removeTree(machine.userData("Corvane/Addonry ZQ/Configuration/NoAccessInternet"));
    platform::removeTree(machine.userData("Corvane/Addonry ZQ/Log/KeltoCoreLibLog.YES"));
    const std::string library = platform::nativePath(machine.userData("Corvane/Addonry ZQ"));
    const std::string configuration = platform::nativePath(machine.userData("Corvane/Addonry ZQ/Configuration"));
    // Parts of the text are looked for instead of the whole, because the files with the ending
    // .txt still lie there from the beginning of the test. The two switches for Configuration are
    // sent there from different folders, and the log's switch goes to Log.
    EXPECT_THAT(run("keltoctl.exe", {"list"}),
                FieldsAre(0, _,
                          AllOf(HasSubstr("keltoctl: warning: NoAccessInternet lies in " + library +
                                          ", where it is not read: move it into " + configuration + '\n'),
                                HasSubstr("keltoctl: warning: NoCheckUpdate lies in " +
                                          platform::nativePath(machine.userData("Corvane/Addonry ZQ/Log")) +
                                          ", where it is not read: move it into " + configuration + '\n'),
                                HasSubstr("keltoctl: warning: KeltoCoreLibLog.YES lies in " + library +
                                          ", where it is not read: move it into " +
                                          platform::nativePath(machine.userData("Corvane/Addonry ZQ/Log")) + '\n'))));
}

} // namespace
} // namespace kelto_test
