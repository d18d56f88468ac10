// The mistakes that authors of packages make, and what keltoctl tells them: the status line, then the cause that the
// library found, which names the thing to change; or, for what an install accepts but ignores, a warning after
// "Installed".
#include "Programs.h"

#include "support/LoopbackServer.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Base64Encoder.h>
#include <Poco/Environment.h>
#include <Poco/File.h>
#include <openssl/cms.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <functional>
#include <sstream>

namespace kelto_test {
namespace {

using namespace testing;

std::string toBase64(const std::string& bytes)
{
    std::ostringstream text;
    Poco::Base64Encoder encoder(text);
    encoder << bytes;
    encoder.close();
    return text.str();
}

std::string fromBase64(const std::string& text)
{
    std::istringstream stream(text);
    Poco::Base64Decoder decoder(stream);
    return {std::istreambuf_iterator<char>(decoder), {}};
}

/// The DER of the package's signature, as Base64.
std::string cmsOf(const PackageBuilder& package)
{
    const std::string& xml = package.tree().at("META-INF/signatures.xml");
    const size_t begin = xml.find("<cms>") + 5;
    return xml.substr(begin, xml.find("</cms>") - begin);
}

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
    /// A warning that comes after the cause, when what the install ignored explains the refusal.
    std::string warning = {};
};

class Authors : public Programs {
protected:
    /// Checks the status line and that the cause follows it, on stderr alone: the standard output stays empty. What is
    /// typed answers the question that comes first.
    void expectRefusal(const Texts& arguments, const std::string& status, const std::string& cause,
                       const std::string& warning = {}, const std::string& typed = {})
    {
        const Outcome outcome = run("keltoctl.exe", arguments, typed);
        EXPECT_EQ(outcome.output, "");
        std::string said = complaintOf(outcome);
        if (!typed.empty())
            said.erase(0, said.find("[y/N] ") + 6);
        const size_t end = said.find('\n');
        EXPECT_THAT(said.substr(0, end), AllOf(StartsWith("keltoctl: "), HasSubstr(status)));
        const std::string rest = said.substr(end + 1);
        EXPECT_THAT(rest, AllOf(StartsWith("keltoctl: "), HasSubstr(cause), EndsWith("\n")));
        if (!warning.empty()) {
            EXPECT_THAT(rest, HasSubstr("\nkeltoctl: warning: " + warning));
        }
    }

    /// With `typed`, keltoctl asks and is answered; else it runs with --yes.
    void expectRefusals(const std::vector<Refusal>& refusals, const std::string& typed = {})
    {
        for (const Refusal& refusal : refusals) {
            SCOPED_TRACE(refusal.mistake);
            const std::string file = fileOf(refusal.package);
            expectRefusal(typed.empty() ? Texts{"install", "--yes", file} : Texts{"install", file}, refusal.status,
                          refusal.cause, refusal.warning, typed);
        }
        EXPECT_EQ(ctl({"list"}), "No extensions are installed.\n");
    }

    /// What keltoctl list warns of the product configuration that KELTO_CONFIG_HOST names. The download runs beside
    /// the command, which may end first and tell nothing; so it is tried a few times.
    std::string configurationWarning(const std::string& host)
    {
        setEnvironment("KELTO_CONFIG_HOST", host);
        std::string warning;
        for (int attempt = 0; attempt < 5 && warning.empty(); ++attempt)
            warning = run("keltoctl.exe", {"list"}).errors;
        setEnvironment("KELTO_CONFIG_HOST", "");
        return warning;
    }

    /// Installs, and gives the warnings, which come after the result on stderr.
    std::string warnings(const PackageBuilder& package)
    {
        const Outcome outcome = run("keltoctl.exe", {"install", "--yes", fileOf(package)});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_THAT(outcome.output, StartsWith("Installed "));
        // A removal tells of a systemfile that it leaves, and of nothing else.
        EXPECT_THAT(run("keltoctl.exe", {"remove", "Greeter"}),
                    FieldsAre(0, "Removed Greeter.\n",
                              AnyOf(Eq(""), AllOf(HasSubstr(" stays on the machine, as the package marks it "
                                                            "systemfile: "),
                                                  EndsWith(".\n")))));
        return outcome.errors;
    }
};

TEST_F(Authors, LearnWhatIsWrongWithTheDescriptor)
{
    const std::string invalid = "the descriptor in ";
    const std::string forBrontel = "<products><product name='Brontel' version='20'/></products>";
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
        {"a required attribute misspelt",
         greeter("<files><file source='hello.js' destinaton='$userdatafolder/Greeter'/></files>"), invalid,
         R"(The file "hello.js" has no "destination")",
         R"(The attribute "destinaton" of "file" is not known and is ignored; "file" has source, destination, )"},
        {"a required attribute in capitals", PackageBuilder().descriptor("<veltrane-extension name='G' Version='1'/>"),
         invalid, R"(has no "version")",
         R"(The attribute "Version" of "veltrane-extension" is ignored: names are case-sensitive, write "version".)"},
        {"an empty destination", greeter(fileXml("hello.js", "")), invalid,
         R"(The file "hello.js" has no "destination")"},
        {"a source from the top of the disk", greeter(fileXml("/hello.js", "$userdatafolder/Greeter")), invalid,
         R"(The "source" "/hello.js" leads out of the package: give a relative path without "..", a leading "/" or a )"
         "colon."},
        {"an encoding declared that the file does not have",
         PackageBuilder()
             .descriptor("<?xml version='1.0' encoding='UTF-16'?>" + descriptorXml("Greeter", "1.0", placed()))
             .file("hello.js"),
         invalid, R"(It declares encoding="UTF-16": save it in UTF-8, and declare that or no encoding.)"},
        {"an extension of a text file with its dot",
         greeter(placed() + "<configuration-changes><extensions-changes><extension-insert extension='.grt' "
                            "description='Greetings'/></extensions-changes></configuration-changes>"),
         invalid, R"(An "extension" is ASCII letters, digits, "_", "-" and blanks, without its dot)"},
        {"an extension that requires itself", greeter(placed() + requiring({"Greeter"})),
         "Greeter needs Greeter to be installed first",
         R"(Greeter names itself in "dependency": an extension cannot require itself, so take its own name out.)"},
        {"two dashes in a comment",
         PackageBuilder()
             .descriptor("<veltrane-extension name='Greeter' version='1.0'>\n<!-- keltoctl install --all-users -->" +
                         placed() + "</veltrane-extension>")
             .file("hello.js"),
         invalid,
         "The descriptor extension.lbd is not well-formed XML: Invalid token in line 2 column 24. Its line 2 holds a "
         R"(comment with "--" in it, which XML allows in no comment: write it otherwise, or take it out.)"},
        {"an own token in another letter case",
         greeter("<file-tokens><token name='mine' definition='$userdocumentfolder/Mine'/></file-tokens>" +
                 fileXml("hello.js", "$Mine/Tables")),
         "the host does not know the folder $Mine",
         R"(The token "$Mine" differs from your token "mine" of "file-tokens" in letter case alone: a token of your )"
         R"(own counts letter case, so write "$mine".)"},
        {"a descriptor begun with an empty line",
         PackageBuilder()
             .descriptor("\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                         descriptorXml("Greeter", "1.0", forBrontel + placed()))
             .file("hello.js"),
         invalid,
         "The descriptor extension.lbd is not well-formed XML: XML processing instruction not at start of external "
         "entity in line 2 column 0. The XML declaration <?xml ...?> has to stand at the very beginning of the file, "
         "but its line 1 is empty: delete what stands before it."},
        {"translations begun with blanks",
         greeter(placed(), "ismultilingual='true'")
             .file("extension.lbd_Resources/de_DE.xml", "  \n\n<?xml version='1.0'?><strings/>"),
         "the translations in ",
         "The XML declaration <?xml ...?> has to stand at the very beginning of the file, but its lines 1 to 2 hold "
         "only blanks: delete what stands before it."},
        {"a comment before the declaration",
         PackageBuilder()
             .descriptor("<!-- Greeter -->\n<?xml version='1.0'?>" +
                         descriptorXml("Greeter", "1.0", forBrontel + placed()))
             .file("hello.js"),
         invalid, "but its line 1 holds other text before it: delete what stands before it."},
        // As C and JavaScript escape a quote; the block is read apart, but its error names the descriptor's line.
        {"a quote behind a backslash in a change",
         greeter(placed() + "\n<configuration-changes>\n<menu-insert appendTo='Menu_File'>\n  <menuitem "
                            "id='Greeter_Hello' name='Hello' command=\"hello(\\\"World\\\")\"/>\n</menu-insert>\n"
                            "</configuration-changes>"),
         invalid,
         R"(The block "configuration-changes" is not well-formed XML: Invalid token in line 4 column 61 of the )"
         R"(descriptor. The value of "command" holds \", but a backslash escapes nothing in XML, so that quote ends )"
         R"(the value: write the value in single quotes, as in command='hello("World")', or each " in it as &quot;.)"},
        {"a quote behind a backslash in the descriptor",
         PackageBuilder().descriptor("<veltrane-extension name='Ann\\'s Greeter' version='1.0'/>"), invalid,
         R"(The value of "name" holds \', but a backslash escapes nothing in XML, so that quote ends the value: write )"
         R"(the value in double quotes, as in name="Ann's Greeter", or each ' in it as &apos;.)"},
    });
    // In the block's first line, the column counts from where the descriptor's line begins.
    const std::string oneLine = descriptorXml(
        "Greeter", "1.0",
        forBrontel + placed() +
            "<configuration-changes><menu-insert appendTo='Menu_File'><menuitem id='Greeter_Hello' name='Hello' "
            "command=\"hello(\\\"World\\\")\"/></menu-insert></configuration-changes>");
    expectRefusal({"install", "--yes", fileOf(PackageBuilder().descriptor(oneLine).file("hello.js"))}, invalid,
                  "Invalid token in line 1 column " + std::to_string(oneLine.find("World")) + " of the descriptor.");
    // A backslash before a quote of the other kind is the value's own text.
    for (const std::string command : {"hello(\"World\")", "hello(\\\"World\\\")"})
        EXPECT_EQ(warnings(greeter(placed() +
                                   "<configuration-changes><menu-insert appendTo='Menu_File'><menuitem "
                                   "id='Greeter_Hello' name='Hello' command='" +
                                   command + "'/></menu-insert></configuration-changes>")),
                  "");
    // A declaration inside a CDATA section is the package's text, not blamed for a mistake in its line.
    EXPECT_THAT(
        complaintOf(run("keltoctl.exe",
                        {"install", "--yes",
                         fileOf(PackageBuilder()
                                    .descriptor("<veltrane-extension name='Greeter' version='1.0'><description>"
                                                "<![CDATA[<?xml version='1.0'?>]]></descriptio></veltrane-extension>")
                                    .file("hello.js"))})),
        AllOf(HasSubstr("Tag mismatch"), Not(HasSubstr("declaration"))));
    // A byte-order mark may stand before the declaration, and a stylesheet's instruction after it.
    EXPECT_EQ(warnings(PackageBuilder()
                           .descriptor("\xEF\xBB\xBF<?xml version='1.0'?>\n<?xml-stylesheet href='a.xsl'?>\n" +
                                       descriptorXml("Greeter", "1.0", forBrontel + placed()))
                           .file("hello.js")),
              "");
    // A "&" or "--" that XML takes is not blamed for another mistake.
    expectRefusal({"install", "--yes",
                   fileOf(PackageBuilder()
                              .descriptor("<veltrane-extension name='Greeter' version='1.0'>\n<!-- Ann & Bob - 2026 -->"
                                          "<files></file></veltrane-extension>")
                              .file("hello.js"))},
                  invalid, "Tag mismatch in line 2 column 34.");
    EXPECT_THAT(complaintOf(run("keltoctl.exe",
                                {"install", "--yes",
                                 fileOf(PackageBuilder()
                                            .descriptor("<veltrane-extension name='Greeter' version='1.0'>\n<!-- a "
                                                        "& b --><files></file></veltrane-extension>")
                                            .file("hello.js"))})),
                AllOf(Not(HasSubstr("\"&\"")), Not(HasSubstr("comment"))));
    // An attribute written as an element, and an element written as an attribute, are named for what they are.
    const struct {
        const char* mistake;
        PackageBuilder package;
        std::string warning;
    } misplaced[] = {
        {"the icon as an element", greeter("<icon>images/icon.png</icon>" + placed()).file("images/icon.png", "PNG"),
         R"(The element "icon" is not known and is ignored, with all it holds: "icon" is an attribute of )"
         R"("veltrane-extension", not an element: write icon="images/icon.png" on it.)"},
        {"a file's flag as an element",
         greeter("<files><file source='hello.js' destination='$userdatafolder/G'>"
                 "<shared/></file></files>"),
         R"(The element "shared" is not known and is ignored, with all it holds: "shared" is an attribute of "file", )"
         R"(not an element: write shared="..." on it.)"},
        {"the author as an attribute", greeter(placed(), "author='Ann Example'"),
         R"(The attribute "author" of "veltrane-extension" is not known and is ignored: "author" is an element, not )"
         R"(an attribute: write <author name="Ann Example"/> inside "veltrane-extension".)"},
        {"the description as an attribute", greeter(placed(), "description='Says hello.'"),
         R"(write <description><![CDATA[Says hello.]]></description> inside "veltrane-extension".)"},
        {"a file's host version with a wildcard", greeter(placed("minVersion='20.x'")),
         R"(The "minVersion" of the file "hello.js", "20.x", holds "x", which is no wildcard: a version holds numbers )"
         R"(alone, and minVersion="20" takes every 20.x and later; add maxVersion="20.99" to take no later one.)"},
        {"a host's version as a wildcard alone",
         PackageBuilder()
             .descriptor(descriptorXml("Greeter", "1.0",
                                       "<products><product name='Brontel' version='*'/></products>" + placed()))
             .file("hello.js"),
         R"(The "version" of the product "Brontel", "*", holds "*", which is no wildcard: a version holds numbers )"
         R"(alone, so leave "version" out, and every version counts.)"},
    };
    for (const auto& [mistake, package, warning] : misplaced) {
        SCOPED_TRACE(mistake);
        EXPECT_THAT(warnings(package), HasSubstr(warning + "\n"));
    }
    // Written rightly, each is taken without a word.
    EXPECT_EQ(warnings(greeter(placed() + "<author name='Ann Example'/>", "icon='images/icon.png'")
                           .file("images/icon.png", "PNG")),
              "");
    EXPECT_EQ(warnings(PackageBuilder()
                           .descriptor(descriptorXml(
                               "Greeter", "1.0",
                               "<products><product name='Brontel' version='20' maxversion='20.99'/></products>" +
                                   placed("minVersion='20' maxVersion='20.99'")))
                           .file("hello.js")),
              "");
    // A host asked for as "20.x" is refused, as "20.x" ranks above every 20.1; the warning says what was meant.
    expectRefusal(
        {"install", "--yes",
         fileOf(PackageBuilder()
                    .descriptor(descriptorXml(
                        "Greeter", "1.0", "<products><product name='Brontel' version='20.x'/></products>" + placed()))
                    .file("hello.js"))},
        "Greeter asks for Brontel 20.x or later; installed is Brontel 20.1.0 (status -411)",
        R"(The product name="Brontel" is asked for in version 20.x or later)",
        R"(The "version" of the product "Brontel", "20.x", holds "x", which is no wildcard: a version holds )"
        R"(numbers alone, and version="20" takes every 20.x and later; add maxversion="20.99" to take no )"
        "later one.");
    expectRefusal(
        {"install", "--yes",
         fileOf(PackageBuilder()
                    .descriptor(descriptorXml(
                        "Greeter", "1.0",
                        "<products><product name='Brontel' version='20' maxversion='20.*'/></products>" + placed()))
                    .file("hello.js"))},
        "(status -411)", "installed is Brontel 2020",
        R"(The "maxversion" of the product "Brontel", "20.*", holds "*", which is no wildcard: a version )"
        R"(holds numbers alone, so write maxversion="20.99", which takes every 20.x.)");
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
        {"an absolute path", greeter(fileXml("hello.js", "/home/ann/Greeter")), "does not begin with a token",
         R"(The destination "/home/ann/Greeter" of the file "hello.js" does not begin with a token: begin it with the )"
         R"(token of a folder, as in "$userdatafolder/Greeter".)"},
        {"a drive", greeter(fileXml("hello.js", "C:/Users/ann/Greeter")), "does not begin with a token",
         R"(The destination "C:/Users/ann/Greeter" of the file "hello.js" does not begin with a token)"},
        {"a variable of the system", greeter(fileXml("hello.js", "%APPDATA%/Greeter")), "does not begin with a token",
         R"(The destination "%APPDATA%/Greeter" of the file "hello.js" does not begin with a token)"},
        {"a token in braces", greeter(fileXml("hello.js", "${userdatafolder}/Greeter")), "the host does not know",
         R"(Brontel 2020 has no folder of the token "${userdatafolder}": use one of the host's tokens, or define your )"
         R"(own under "file-tokens". Tokens are spelt as listed, though letter case does not count.)"},
        {"a drive inside a destination", greeter(fileXml("hello.js", "$userdatafolder/C:/Greeter")),
         "is not a valid path (status -168)",
         R"(The file "hello.js" with the destination "$userdatafolder/C:/Greeter" makes no valid path)"},
        {"a blank after the token", greeter(fileXml("hello.js", "$userdatafolder /Greeter")),
         "the host does not know the folder $userdatafolder  (status -256)",
         R"(Brontel 2020 has no folder of the token "$userdatafolder ": use one of the host's tokens, or define your )"
         R"(own under "file-tokens". Tokens are spelt as listed, though letter case does not count. This one holds a blank: take it )"
         "out."},
        {"the token of a host that is not among the products", greeter(fileXml("hello.js", "$folvane/Plug-ins")),
         "the host does not know", R"(Brontel 2020 has no folder of the token "$folvane")"},
        {"an own token named with its $",
         greeter("<file-tokens><token name='$mine' definition='$userdocumentfolder/Mine'/></file-tokens>" +
                 fileXml("hello.js", "$mine/Tables")),
         "the host does not know the folder $mine", R"(has no folder of the token "$mine")",
         R"(The token "$mine" of "file-tokens" is named with its "$", so a destination finds it only as "$$mine": )"
         R"(write name="mine".)"},
        {"an own token whose definition has no token",
         greeter("<file-tokens><token name='mine' definition='Documents/Mine'/></file-tokens>" +
                 fileXml("hello.js", "$mine/Tables")),
         "does not begin with a token",
         R"(The destination "$mine/Tables" of the file "hello.js" is "Documents/Mine/Tables" once the tokens of )"
         R"("file-tokens" are put in, which does not begin with a token: begin the token's "definition" with the )"
         R"(token of a folder)"},
        {"a destination among Kelto's own files",
         greeter(fileXml("hello.js", "$userdatafolder/Corvane/Addonry ZQ/Configuration/Greeter")),
         "leads out of its folder",
         R"(\Configuration\Greeter\hello.js" lies among Kelto's own files in Corvane\Addonry ZQ, which )"
         R"(no package may change: give the file a folder of the extension's own, as "$userdatafolder/Greeter".)"},
        {"a token guessed from the folder's name", greeter(fileXml("hello.js", "$documents/Greeter")),
         "the host does not know",
         R"(Tokens are spelt as listed, though letter case does not count. The token of the user's documents is )"
         R"($userdocumentfolder: write it in place of "$documents".)"},
        {"a token in braces, as a shell writes a variable",
         greeter(fileXml("hello.js", "${userdocumentfolder}/Greeter/Tables")), "the host does not know",
         R"(This one is written with braces, as in a shell, where a destination writes a token without them: write )"
         R"("$userdocumentfolder/Greeter/Tables".)"},
        {"a token in round brackets", greeter(fileXml("hello.js", "$(userdatafolder)/Greeter")),
         "the host does not know",
         R"(This one is written with round brackets, where a destination writes a token without them: write )"
         R"("$userdatafolder/Greeter".)"},
        {"a colon in a folder's name", greeter(fileXml("hello.js", "$userdatafolder/Greeter: Tools")),
         "is not a valid path (status -168)",
         R"(with "/", each a name that Windows takes. The name "Greeter: Tools" holds ":", which Windows takes in no )"
         "file or folder name: write the name without it."},
    });
    // Braces around what is no token, and a drive where a folder's name belongs, keep the words of their own.
    for (const auto& [destination, words] :
         {std::pair{"${userdata}/Greeter", "with braces"}, {"$userdatafolder/C:/Greeter", "in no file or folder name"}})
        EXPECT_THAT(
            complaintOf(run("keltoctl.exe", {"install", "--yes", fileOf(greeter(fileXml("hello.js", destination)))})),
            Not(HasSubstr(words)));
    // A line copied from a package for the Mac places nothing here; a package for both places its Windows files.
    EXPECT_THAT(warnings(greeter(placed("platform='mac'"))),
                HasSubstr(R"(warning: Every "file" of Greeter is for platform="mac", so this install places none of )"
                          R"(them: leave out platform, or write platform="win".)"));
    EXPECT_THAT(warnings(greeter(placed("platform='mac'") +
                                 fileXml("hello.js", "$userdocumentfolder/Greeter", "platform='win'"))),
                Not(HasSubstr("platform=")));
    // Two places written as a search path go to one folder, named after both.
    for (const char* separator : {";", ","})
        EXPECT_THAT(warnings(greeter(fileXml("hello.js", std::string("$userdatafolder/Greeter") + separator +
                                                             "$userdocumentfolder/Greeter"))),
                    HasSubstr(std::string(R"(warning: The destination "$userdatafolder/Greeter)") + separator +
                              R"($userdocumentfolder/Greeter" of the file "hello.js" holds a second place after ")" +
                              separator +
                              R"(": a file goes to one destination, so give each place a "file" element of its own.)"));
    EXPECT_EQ(warnings(greeter(fileXml("hello.js", "$userdatafolder/Greeter;old"))), "");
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
        {"a product without a name", forProduct("version='20'"),
         "Greeter asks for a host without naming it; a product is named by \"name\" or \"familyname\" (status -411)",
         R"(A "product" element has neither "name" nor "familyname": name the host by one of them, as in <product )"
         R"(name="Brontel" version="20"/>. Installed are Brontel 2020 (name "Brontel")"},
        {"the versions the wrong way round", forProduct("name='Brontel' version='21' maxversion='19'"),
         "Greeter asks for Brontel 21 to 19; installed is Brontel 20.1.0 (status -411)",
         R"(The product name="Brontel" has version="21" above maxversion="19", so no version meets it: "version" is )"
         R"(the lowest and "maxversion" the highest.)"},
        {"a version that is no number", forProduct("name='Brontel' version='latest'"), "(status -411)",
         R"(The product name="Brontel" is asked for in version latest or later, and installed is Brontel 2020 )"
         R"((version 20.1.0, 32-bit): change "version" or "maxversion")"},
    });
    // Translations that none of the hosts shows; with some that one shows, the others may be for other machines.
    const auto translated = [](const std::vector<std::string>& locales) {
        PackageBuilder package = greeter(placed(), "ismultilingual='true' name_resid='title'");
        for (const std::string& locale : locales)
            package.file("extension.lbd_Resources/" + locale + ".xml",
                         "<strings><set><str name='title'><val>Salut</val></str></set></strings>");
        return package;
    };
    EXPECT_THAT(warnings(translated({"fr_FR"})),
                HasSubstr("keltoctl: warning: The translations extension.lbd_Resources/fr_FR.xml are for a locale that "
                          "none of the extension's hosts has (de_DE, en_US), so no one sees them: name the file after "
                          "one of theirs, as in de_DE.xml.\n"));
    EXPECT_THAT(warnings(translated({"de_DE", "fr_FR"})), Not(HasSubstr("translations")));
    // A family taken for one of its hosts; a host named as well is meant.
    const auto forLayout = [this](const std::string& products) {
        return fileOf(PackageBuilder()
                          .descriptor(descriptorXml("Greeter", "1.0",
                                                    "<products>" + products + "</products>" +
                                                        fileXml("hello.js", "$folvane_user/Scripts")))
                          .file("hello.js"));
    };
    expectRefusal({"install", "--yes", forLayout("<product familyname='Layout'/>")},
                  "the host does not know the folder $folvane_user (status -256)",
                  R"(Textorn 2020 a destination of its own. familyname="Layout" takes Folvane 2020 and Textorn 2020; )"
                  R"(to take Folvane alone, write name="Folvane" in place of familyname.)");
    EXPECT_THAT(
        complaintOf(run("keltoctl.exe",
                        {"install", "--yes", forLayout("<product familyname='Layout'/><product name='Textorn'/>")})),
        AllOf(HasSubstr(R"(give it products="Folvane")"), Not(HasSubstr("in place of familyname"))));
    // A host's token in a package that names no host.
    expectRefusal(
        {"install", "--yes",
         fileOf(PackageBuilder()
                    .descriptor(descriptorXml("Greeter", "1.0", fileXml("hello.js", "$installfolder/Greeter")))
                    .file("hello.js"))},
        "the folder $installfolder is not known (status -453)",
        R"(The token "$installfolder" is a folder of a host (of Brontel 2020, )"
        R"(Strobix 2020, Folvane 2020, Textorn 2020), and the package names no host in "products": name the )"
        R"(host, as in <products><product name="Brontel"/></products>, or use a token of the machine, such )"
        "as $applicationsupport or $userdatafolder.");
}

TEST_F(Authors, LearnWhatBrokeTheSignature)
{
    const CertificateAuthority authority;
    const TrustedRoots roots(machine, authority);
    const Certificate signer = authority.issueForSigner("Ann Example");
    const std::string broken = "the signature of ";
    PackageBuilder withCrLf = greeter(placed());
    std::string crLf = digestList(withCrLf.tree());
    for (size_t at = 0; (at = crLf.find('\n', at)) != std::string::npos; at += 2)
        crLf.insert(at, "\r");
    withCrLf.file("META-INF/signatures.xml", signatureXml(crLf, signer));
    PackageBuilder listingItself = greeter(placed());
    listingItself.file("META-INF/signatures.xml", "");
    listingItself.file("META-INF/signatures.xml", signatureXml(digestList(listingItself.tree()), signer));
    // As "sha256sum ... >listing.txt" in the package's folder makes it: the file is empty while it is listed.
    PackageBuilder listingInside = greeter(placed()).file("listing.txt", "");
    const std::string inside = digestList(listingInside.tree());
    listingInside.file("listing.txt", inside).file("META-INF/signatures.xml", signatureXml(inside, signer));
    const auto signedListing = [&](const std::function<void(std::string&)>& change) {
        PackageBuilder package = greeter(placed());
        std::string listing = digestList(package.tree());
        change(listing);
        return package.file("META-INF/signatures.xml", signatureXml(listing, signer));
    };
    // As "sha256sum greeter/*" makes it, outside the package's folder.
    const PackageBuilder fromOutside = signedListing([](std::string& listing) {
        for (size_t at = 0; (at = listing.find("  ", at)) != std::string::npos; at += 2)
            listing.insert(at + 2, "greeter/");
    });
    const PackageBuilder otherCase =
        signedListing([](std::string& listing) { listing.replace(listing.find("hello"), 1, "H"); });
    const PackageBuilder oneBlank = signedListing([](std::string& listing) { listing.erase(listing.find("  "), 1); });
    const PackageBuilder otherDigest = signedListing([](std::string& listing) { listing.erase(0, 32); });
    const PackageBuilder sha1Digest = signedListing([](std::string& listing) { listing.erase(0, 24); });
    // As some tools print a digest: in capitals.
    const PackageBuilder inCapitals = signedListing([](std::string& listing) {
        for (size_t line = 0; line < listing.size(); line = listing.find('\n', line) + 1)
            std::transform(listing.begin() + line, listing.begin() + line + 64, listing.begin() + line,
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    });
    const PackageBuilder withBlankLine = signedListing([](std::string& listing) { listing += '\n'; });
    // As "sha256sum --tag" prints: "SHA256 (extension.lbd) = ...".
    const PackageBuilder tagged = signedListing([](std::string& listing) { listing = "SHA256 (x) = 00\n" + listing; });
    // The last byte of the signature file's DER is the last byte of the signer's signature value.
    PackageBuilder otherKey = greeter(placed()).sign(signer);
    std::string der = fromBase64(cmsOf(otherKey));
    der.back() ^= 1;
    otherKey.file("META-INF/signatures.xml", "<signatures><cms>" + toBase64(der) + "</cms></signatures>");
    PackageBuilder cutOff = greeter(placed()).sign(signer);
    cutOff.file("META-INF/signatures.xml",
                "<signatures><cms>" + toBase64(der.substr(0, der.size() / 2)) + "</cms></signatures>");
    // What "openssl cms -outform PEM" writes, put between the tags as it stands.
    PackageBuilder inPem = greeter(placed()).sign(signer);
    inPem.file("META-INF/signatures.xml",
               "<signatures><cms>-----BEGIN CMS-----\n" + cmsOf(inPem) + "\n-----END CMS-----\n</cms></signatures>");
    const Certificate revoked = authority.issueForSigner("Ann Example");
    // What base64 prints of a file that openssl wrote in another form than DER, or of a bare signature.
    const auto encodedAs = [&](const std::function<std::string(const std::string&)>& form) {
        PackageBuilder package = greeter(placed()).sign(signer);
        return package.file("META-INF/signatures.xml",
                            "<signatures><cms>" + toBase64(form(cmsOf(package))) + "</cms></signatures>");
    };
    const PackageBuilder pemFile =
        encodedAs([](const std::string& cms) { return "-----BEGIN CMS-----\n" + cms + "\n-----END CMS-----\n"; });
    const PackageBuilder smimeMail = encodedAs([](const std::string& cms) {
        return "MIME-Version: 1.0\nContent-Type: application/pkcs7-mime; smime-type=signed-data\n\n" + cms;
    });
    const PackageBuilder bareSignature = encodedAs([](const std::string&) { return std::string(256, '\x5a'); });
    // As "openssl cms -sign -nocerts -certfile root.pem" makes it: another certificate is carried, not the signer's.
    PackageBuilder otherCertificateOnly = greeter(placed());
    {
        const std::string listing = digestList(otherCertificateOnly.tree());
        const std::unique_ptr<BIO, int (*)(BIO*)> content(
            BIO_new_mem_buf(listing.data(), static_cast<int>(listing.size())), BIO_free);
        const std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> carried(
            sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_free(s); });
        sk_X509_push(carried.get(), authority.certificate().x509.get());
        const std::unique_ptr<CMS_ContentInfo, void (*)(CMS_ContentInfo*)> cms(
            CMS_sign(signer.x509.get(), signer.key.get(), carried.get(), content.get(), CMS_BINARY | CMS_NOCERTS),
            CMS_ContentInfo_free);
        ASSERT_TRUE(cms);
        std::string encoded(static_cast<size_t>(i2d_CMS_ContentInfo(cms.get(), nullptr)), '\0');
        auto* next = reinterpret_cast<unsigned char*>(encoded.data());
        i2d_CMS_ContentInfo(cms.get(), &next);
        otherCertificateOnly.file("META-INF/signatures.xml",
                                  "<signatures><cms>" + toBase64(encoded) + "</cms></signatures>");
    }
    // The signer's certificate for an RSA-PSS key, as openssl req -newkey rsa-pss makes one.
    const std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> pssMaker(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA-PSS", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* madeKey = nullptr;
    ASSERT_TRUE(pssMaker && EVP_PKEY_keygen_init(pssMaker.get()) == 1 &&
                EVP_PKEY_CTX_set_rsa_keygen_bits(pssMaker.get(), 2048) == 1 &&
                EVP_PKEY_generate(pssMaker.get(), &madeKey) == 1);
    const std::shared_ptr<EVP_PKEY> pssKey(madeKey, EVP_PKEY_free);
    const std::shared_ptr<X509> pssCertificate(X509_dup(signer.x509.get()), X509_free);
    ASSERT_TRUE(X509_set_pubkey(pssCertificate.get(), pssKey.get()) &&
                X509_sign(pssCertificate.get(), authority.certificate().key.get(), EVP_sha256()));

    expectRefusals({
        {"a file changed after signing", greeter(placed()).sign(signer).file("hello.js", "alert(2)"), broken,
         R"(The signature does not hold: the package's files are not those that were signed; "hello.js" was changed )"
         R"(after it was signed. Sign the package again after its last change)"},
        {"a file added after signing", greeter(placed()).sign(signer).file("more.js", "2"), broken,
         R"("more.js" is not in the signed listing)"},
        {"a file taken out after signing", greeter("").file("old.js").sign(signer).without("old.js"), broken,
         R"("old.js" is in the signed listing, but not in the package)"},
        {"a listing with CR LF", withCrLf, broken,
         "line 1 of the signed listing ends in CR LF: write the listing with LF line ends, as sha256sum does, and sign "
         "it with openssl cms -sign -binary, for without -binary openssl signs it with CR LF"},
        {"a listing that names the signature file", listingItself, broken, "META-INF/signatures.xml"},
        {"a listing written into the package", listingInside, broken,
         R"("listing.txt" is the signed listing itself, which cannot hold its own digest: write the listing outside )"
         "the package's folder"},
        {"the maker's name on an own certificate",
         greeter(placed()).sign(CertificateAuthority("Other Root").issueForSigner("Corvane Software")), broken,
         R"(The package is signed in the name "Corvane Software", which is the maker's, by a certificate that is not )"
         "trusted."},
        {"a signature that is no CMS", greeter(placed()).file("META-INF/signatures.xml", "<signatures/>"), broken,
         "The signature does not hold: the signature file holds no valid signature"},
        {"a listing made outside the package's folder", fromOutside, broken,
         R"("extension.lbd" is not in the signed listing, which names it "greeter/extension.lbd": make the listing )"
         "in the package's top folder, with paths from there."},
        {"a listing in another letter case", otherCase, broken,
         R"("hello.js" is not in the signed listing, which spells it "Hello.js")"},
        {"a listing with one blank", oneBlank, broken,
         "line 1 of the signed listing is not a digest, two blanks and a path, as sha256sum prints it"},
        {"a listing of other digests", otherDigest, broken,
         "line 1 of the signed listing is not a digest, two blanks and a path, as sha256sum prints it: its digest has "
         "32 hex digits, as md5sum prints, where a SHA-256 digest has 64: make the listing with sha256sum"},
        {"a listing with digests in capitals", inCapitals, broken,
         R"(the digest of "extension.lbd" in the signed listing is in capitals: write it in lower case, as sha256sum )"
         "prints it."},
        {"a listing of SHA-1 digests", sha1Digest, broken, "its digest has 40 hex digits, as sha1sum prints"},
        {"a listing with an empty line", withBlankLine, broken,
         "line 3 of the signed listing is not a digest, two blanks and a path, as sha256sum prints it: it is empty, "
         "so leave out the empty lines"},
        {"a listing of sha256sum --tag", tagged, broken,
         "line 1 of the signed listing is not a digest, two blanks and a path, as sha256sum prints it: it is what "
         "sha256sum --tag prints, so make the listing without --tag"},
        {"a signature that its certificate's key did not make", otherKey, broken,
         "the signature file holds no valid signature; the signature does not match its content, or is damaged."},
        {"a signature file cut off", cutOff, broken, "the signature file holds no valid signature"},
        {"a signature in PEM", inPem, broken,
         "the text in <cms> is PEM, with its -----BEGIN and -----END lines: put in only the Base64 text of the DER "
         "signature"},
        {"a revoked certificate", greeter(placed()).sign(revoked, authority.revoke(revoked).pem()), broken,
         R"(The package is signed with a revoked certificate: the certificate of "Ann Example" is revoked. Sign it )"
         "with a certificate that is not revoked."},
        {"the Base64 of a PEM file", pemFile, broken,
         "the text in <cms> is the Base64 of a PEM file, as openssl cms -sign -outform PEM writes it: sign with "
         "-outform DER"},
        {"the Base64 of S/MIME mail", smimeMail, broken,
         "the text in <cms> is the Base64 of S/MIME mail, which openssl cms -sign and openssl smime -sign write "
         "without -outform DER: add -outform DER"},
        {"another certificate carried and not the signer's", otherCertificateOnly, broken,
         "the signature carries no certificate of its signer: it was made with -nocerts; make it without"},
        {"a bare signature of the listing", bareSignature, broken,
         "as of a bare signature that openssl dgst -sign or pkeyutl makes, which holds neither the listing nor the "
         "certificate: sign with openssl cms -sign"},
        // As the packing writes it after openssl cms failed, for a key that it cannot sign with.
        {"an empty signature",
         greeter(placed()).file("META-INF/signatures.xml", "<signatures><cms>\n</cms></signatures>"), broken,
         "the signature file holds no valid signature; the <cms> element is empty: openssl cms made no signature, so "
         "read its error; it signs with an RSA or EC key, as one that openssl req -newkey rsa:3072 makes."},
        {"a key for RSA-PSS", greeter(placed()).sign(Certificate{pssCertificate, pssKey}), broken,
         "the signer's key is an RSA-PSS key, whose signature openssl cms writes in a form that it cannot verify "
         "itself: make the key with openssl req -newkey rsa:3072, not rsa-pss."},
        {"a file that zip kept from the earlier package",
         greeter(fileXml("greet.js", "$userdatafolder/Greeter")).file("greet.js").sign(signer).file("old.js"), broken,
         R"("old.js" is not in the signed listing, though it names other files of the package: if this file is gone )"
         "from the package's folder, zip kept it from the earlier package, so delete the package's .qbk before you "
         "zip again (zip adds to an archive that exists)."},
        {"the signature of another package",
         greeter(placed()).file(
             "META-INF/signatures.xml",
             signatureXml(digestList(PackageBuilder().file("hello.lbd").file("hi.js").tree()), signer)),
         broken,
         R"("extension.lbd" is not in the signed listing, which names none of this package's files (it names )"
         R"("hello.lbd", "hi.js"): the signature is another package's, so sign this one.)"},
        // As "base64 g.txt" puts it there, for "base64 g.cms".
        {"the Base64 of the signed listing",
         greeter(placed()).file("META-INF/signatures.xml", "<signatures><cms>" +
                                                               toBase64(digestList(greeter(placed()).tree())) +
                                                               "</cms></signatures>"),
         broken,
         "the text in <cms> is the Base64 of the signed listing, as sha256sum prints it, not of a DER signature: put "
         "there the Base64 of the file that openssl cms -sign -outform DER wrote."},
        {"the Base64 of another text",
         greeter(placed()).file("META-INF/signatures.xml",
                                "<signatures><cms>" +
                                    toBase64("Greeter 1.0, signed by Ann Example for Brontel and Strobix\nend\n") +
                                    "</cms></signatures>"),
         broken,
         R"(the text in <cms> is the Base64 of a text, not of a DER signature: it begins "Greeter 1.0, signed by )"
         R"(Ann Example for B..."; put there the Base64 of the file that openssl cms -sign -outform DER wrote.)"},
        // As echo '<signatures><cms>$(base64 g.cms)</cms></signatures>' writes it.
        {"a shell command left as it stands",
         greeter(placed()).file("META-INF/signatures.xml", "<signatures><cms>$(base64 g.cms)</cms></signatures>"),
         broken,
         R"x(the text in <cms> is "$(base64 g.cms)", a shell command left as it stands (single quotes stop the )x"
         R"x(shell): write it with double quotes, as in echo "<signatures><cms>$(base64 FILE.cms)</cms></signatures>" )x"
         ">META-INF/signatures.xml."},
        {"a variable left as it stands",
         greeter(placed()).file("META-INF/signatures.xml", "<signatures><cms>\n$CMS\n</cms></signatures>"), broken,
         R"(the text in <cms> is "$CMS", a shell command left as it stands)"},
        // As "sha256sum *" in the package's folder makes it: the folder's own files alone, with no "./" before them.
        {"a listing without the files of sub-folders",
         [&] {
             PackageBuilder package =
                 greeter(fileXml("scripts/greet.js", "$userdatafolder/Greeter")).file("scripts/greet.js");
             Tree own;
             for (const auto& [name, content] : package.tree())
                 if (name.find('/') == std::string::npos)
                     own.emplace(name, content);
             return package.file("META-INF/signatures.xml", signatureXml(digestList(own), signer));
         }(),
         broken,
         R"("scripts/greet.js" is not in the signed listing, which names no file in a sub-folder, as sha256sum * )"
         "lists only the folder's own files: make the listing of every file, as in (cd folder && find . -type f "
         "-exec sha256sum {} +) >listing.txt."},
        // A listing that find made names every file with "./" before it, so a file of a sub-folder that it lacks
        // is one that zip kept.
        {"a file of a sub-folder that zip kept",
         [&] {
             PackageBuilder package =
                 greeter(fileXml("scripts/greet.js", "$userdatafolder/Greeter")).file("scripts/greet.js");
             std::string listing = digestList(package.tree());
             for (size_t at = 0; (at = listing.find("  ", at)) != std::string::npos; at += 2)
                 listing.insert(at + 2, "./");
             return package.file("META-INF/signatures.xml", signatureXml(listing, signer)).file("scripts/old.js");
         }(),
         broken,
         R"("scripts/old.js" is not in the signed listing, though it names other files of the package: if this )"
         "file is gone from the package's folder, zip kept it"},
        // As a folder "Scripts" beside a folder "scripts" packs: the unpacking, as Windows, makes them one.
        {"one folder in two spellings",
         greeter(fileXml("Scripts/a.js", "$userdatafolder/Greeter") +
                 fileXml("scripts/b.js", "$userdatafolder/Greeter"))
             .file("Scripts/a.js")
             .file("scripts/b.js")
             .sign(signer),
         broken,
         R"("Scripts/b.js" is not in the signed listing, which spells it "scripts/b.js": the package holds one folder )"
         R"(in two spellings, "Scripts/" and "scripts/", which Windows takes for one folder, so spell it one way in )"
         R"(the package and in its "file" elements.)"},
    });
    // A folder renamed after signing is spelt one way in the listing alone.
    PackageBuilder renamed = greeter(fileXml("Scripts/a.js", "$userdatafolder/Greeter")).file("scripts/a.js");
    const std::string listing = digestList(renamed.tree());
    renamed.without("scripts/a.js").file("Scripts/a.js").file("META-INF/signatures.xml", signatureXml(listing, signer));
    EXPECT_THAT(complaintOf(run("keltoctl.exe", {"install", "--yes", fileOf(renamed)})),
                AllOf(HasSubstr(R"(which spells it "scripts/a.js")"), Not(HasSubstr("two spellings"))));
}

TEST_F(Authors, LearnWhySignatureIsNotTrusted)
{
    const CertificateAuthority authority;
    TrustedRoots roots(machine, authority);
    const CertificateAuthority intermediate("Intermediate", authority);
    // Own authorities, made trusted as they are.
    const CertificateAuthority signersLine("Ann CA", "critical,digitalSignature", "critical,CA:TRUE");
    const CertificateAuthority noAuthority("Ann Root", "", "");
    const CertificateAuthority noIntermediates("Ann Top", "critical,keyCertSign,cRLSign", "critical,CA:TRUE,pathlen:0");
    const CertificateAuthority belowTop("Ann Middle", noIntermediates);
    for (const CertificateAuthority* own : {&signersLine, &noAuthority, &noIntermediates})
        roots.add(own->certificate().pem());
    const std::string refused = "Greeter has no trusted signature and was not accepted (status -405)";
    const std::string untrusted = R"(The package is signed by "Ann Example", who is not trusted here: )";
    // A root that signs packages itself, as openssl x509 -req -signkey makes it: version 1, without extensions,
    // or with a key identifier alone.
    const auto selfSigned = [&](bool keyIdentifier) {
        const Certificate own{std::shared_ptr<X509>(X509_new(), X509_free),
                              std::shared_ptr<EVP_PKEY>(EVP_RSA_gen(2048), EVP_PKEY_free)};
        X509* x509 = own.x509.get();
        ASN1_INTEGER_set(X509_get_serialNumber(x509), keyIdentifier ? 2 : 1);
        X509_gmtime_adj(X509_getm_notBefore(x509), -86400);
        X509_gmtime_adj(X509_getm_notAfter(x509), 86400);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x509), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(keyIdentifier ? "Ann Keyed" : "Ann Request"),
                                   -1, -1, 0);
        X509_set_issuer_name(x509, X509_get_subject_name(x509));
        X509_set_pubkey(x509, own.key.get());
        if (keyIdentifier) {
            X509_set_version(x509, X509_VERSION_3);
            X509V3_CTX context = {};
            X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
            const std::shared_ptr<X509_EXTENSION> extension(
                X509V3_EXT_conf_nid(nullptr, &context, NID_subject_key_identifier, "hash"), X509_EXTENSION_free);
            X509_add_ext(x509, extension.get(), -1);
        }
        X509_sign(x509, own.key.get(), EVP_sha256());
        roots.add(own.pem());
        return greeter(placed()).sign(own);
    };
    const std::string noChain =
        R"(no chain leads from "Ann Example" to a trusted root: the signature has to carry the )"
        "intermediate certificates, and the root has to be trusted";
    expectRefusals(
        {
            {"a certificate that has expired",
             greeter(placed()).sign(authority.issueForSigner("Ann Example", Validity::Expired)), refused,
             untrusted + R"(the certificate of "Ann Example" is out of date. The user did not accept that: sign it )"
                         "with a certificate that the machine trusts."},
            {"a certificate of one's own",
             greeter(placed()).sign(CertificateAuthority("Ann Own Root").issueForSigner("Ann Example")), refused,
             untrusted + noChain + R"(; its issuer "Ann Own Root" is neither carried nor trusted)"},
            {"the intermediate certificate left out",
             greeter(placed()).sign(intermediate.issueForSigner("Ann Example")), refused,
             untrusted + noChain + R"(; its issuer "Intermediate" is neither carried nor trusted)"},
            {"a certificate for a web server", greeter(placed()).sign(authority.issueForServer("example.com")), refused,
             R"(The package is signed by "example.com", who is not trusted here: the certificate of "example.com" is )"
             "not meant for code signing: its extended key usage lacks codeSigning. Make it with "
             "extendedKeyUsage=codeSigning."},
            {"no signature", greeter(placed()), refused,
             "The package is not signed. The user did not accept that: sign it, with a META-INF/signatures.xml as the "
             "documentation for authors describes."},
            {"the signature file misnamed",
             greeter(placed()).file("META-INF/signature.xml", signatureXml(digestList(greeter(placed()).tree()),
                                                                           authority.issueForSigner("Ann"))),
             refused,
             R"(The package is not signed: it holds "META-INF/signature.xml", but the signature is read from )"
             R"("META-INF/signatures.xml" alone.)"},
            {"the authority's own certificate given to -signer", greeter(placed()).sign(intermediate.certificate()),
             refused,
             R"(the certificate of "Intermediate" is not meant for code signing: it is an authority's, which issues )"
             "certificates: give -signer and -inkey the certificate for code signing that it issued, and its key."},
            {"the intermediate behind the signer in the -signer file",
             greeter(placed()).sign(intermediate.issueForSigner("Ann Example")), refused,
             "; openssl cms -sign carries an intermediate certificate with -certfile, and of the -signer file only the "
             "first certificate."},
            {"an own authority made with the signer's key usage",
             greeter(placed()).sign(signersLine.issueForSigner("Ann Example")), refused,
             untrusted +
                 R"(the authority "Ann CA" cannot issue certificates: its key usage lacks keyCertSign. Make it )"
                 "with keyUsage=critical,keyCertSign,cRLSign, or without keyUsage. The user did not accept"},
            {"an own authority made as no authority", greeter(placed()).sign(noAuthority.issueForSigner("Ann Example")),
             refused,
             untrusted + R"(the authority "Ann Root" cannot issue certificates: it has no basicConstraints CA:TRUE. )"
                         "Make it with basicConstraints=critical,CA:TRUE. The user"},
            {"an own authority that takes no intermediate below it",
             greeter(placed()).sign(belowTop.issueForSigner("Ann Example"), belowTop.certificate().pem()), refused,
             untrusted + R"(the authority "Ann Top" cannot issue certificates through another authority: its )"
                         "basicConstraints pathlen is too small. Make it with a greater pathlen, or without pathlen."},
            {"the root made anew, with another key, while the old one stays trusted",
             greeter(placed()).sign(CertificateAuthority().issueForSigner("Ann Example")), refused,
             untrusted + noChain +
                 R"(; the trusted roots hold a certificate of "Test Root", but one with another key, most often the one )"
                 "made before: "},
            {"an own certificate made from a request by openssl x509 -req -signkey, which drops its extensions",
             selfSigned(false), refused,
             R"(the certificate of "Ann Request" is not meant for code signing: it has no extended key usage. Make )"
             "it with extendedKeyUsage=codeSigning (openssl x509 -req drops the extensions that the request asks for: "
             "add -copy_extensions copy, or make it at once with openssl req -x509 ... -addext "
             "extendedKeyUsage=codeSigning, as the docs do)."},
            {"an own certificate made with extensions, but without the extended key usage", selfSigned(true), refused,
             R"(the certificate of "Ann Keyed" is not meant for code signing: it has no extended key usage. Make it )"
             "with extendedKeyUsage=codeSigning."},
        },
        "n\n");
#ifndef _WIN32 // Windows reads its own store
    // A root copied into the folder of roots under its hash with the ending of its file.
    const CertificateAuthority own("Ann Own");
    char hash[16] = {};
    std::snprintf(hash, sizeof hash, "%08lx",
                  X509_NAME_hash_ex(X509_get_subject_name(own.certificate().x509.get()), nullptr, nullptr, nullptr));
    writeFile(machine.path("roots/" + std::string(hash) + ".pem"), own.certificate().pem());
    setEnvironment("SSL_CERT_DIR", platform::nativePath(machine.path("roots")));
    expectRefusal({"install", fileOf(greeter(placed()).sign(own.issueForSigner("Ann Example")))}, refused,
                  "; the folder that SSL_CERT_DIR names holds " + std::string(hash) +
                      ".pem, which is not read: a root there is named by the hash of its name and a number, as " +
                      hash + ".0, which openssl rehash FOLDER makes. The user did not accept that",
                  {}, "n\n");
    setEnvironment("SSL_CERT_DIR", "");

    // The folder of roots named as their file: the trust is not determined, as keltoctl show says after all.
    const std::string trusted = Poco::Environment::get("SSL_CERT_FILE");
    setEnvironment("SSL_CERT_FILE", platform::nativePath(machine.path("roots")));
    const std::string package = fileOf(greeter(placed()).sign(own.issueForSigner("Ann Example")));
    const std::string inFolder =
        R"(The package is signed by "Ann Example", whose trust cannot be determined here: SSL_CERT_FILE names ")" +
        platform::nativePath(machine.path("roots")) +
        R"(", which is a folder, so no root is trusted: name a file of roots in PEM in it, or name the folder in )"
        "SSL_CERT_DIR instead, after openssl rehash in it.";
    expectRefusal({"install", package}, refused, inFolder + " The user did not accept that.\n", {}, "n\n");
    EXPECT_THAT(
        run("keltoctl.exe", {"install", "--yes", package}),
        FieldsAre(0, "Installed Greeter 1.0 for Brontel 2020.\n",
                  HasSubstr("keltoctl: warning: " + inFolder +
                            " It is installed with its trust not determined because the user accepted that.\n")));
    setEnvironment("SSL_CERT_FILE", trusted);
    EXPECT_THAT(ctl({"show", "Greeter"}), HasSubstr("\nSigned by  Ann Example (trust not determined)\n"));
    ctl({"remove", "Greeter"});
    // A file of roots named by a relative path, which is read from the folder that the program runs in.
    setEnvironment("SSL_CERT_FILE", "author.pem");
    expectRefusal({"install", fileOf(greeter(placed()).sign(authority.issueForSigner("Ann Example")))}, refused,
                  R"(the file "author.pem" that SSL_CERT_FILE names does not exist (it is read from the folder that )"
                  "the program runs in, " +
                      std::filesystem::current_path().string() +
                      R"(): give its full path, as in SSL_CERT_FILE="$PWD/author.pem". The user did not accept)",
                  {}, "n\n");
    // A ~ in quotes reaches the library as it stands.
    setEnvironment("SSL_CERT_FILE", "~/roots/author.pem");
    expectRefusal({"install", fileOf(greeter(placed()).sign(authority.issueForSigner("Ann Example")))}, refused,
                  R"(the file "~/roots/author.pem" that SSL_CERT_FILE names does not exist: a ~ in quotes stays a ~, )"
                  R"(so write $HOME in its place, as in SSL_CERT_FILE="$HOME/roots/author.pem". The user did not )",
                  {}, "n\n");
    setEnvironment("SSL_CERT_FILE", trusted);
    // A folder of roots named by a relative path, which is read from the folder that the program runs in.
    setEnvironment("SSL_CERT_DIR", "no roots");
    expectRefusal({"install", fileOf(greeter(placed()).sign(own.issueForSigner("Ann Example")))}, refused,
                  R"(the folder "no roots" that SSL_CERT_DIR names does not exist (it is read from the folder that )"
                  "the program runs in, " +
                      std::filesystem::current_path().string() +
                      R"(): give its full path, as in SSL_CERT_DIR="$PWD/no roots". The user did not accept)",
                  {}, "n\n");
    // A signer trusted otherwise is not warned of it.
    EXPECT_THAT(
        run("keltoctl.exe", {"install", fileOf(greeter(placed()).sign(authority.issueForSigner("Ann Example")))}),
        FieldsAre(0, "Installed Greeter 1.0 for Brontel 2020.\n", Not(HasSubstr("SSL_CERT_DIR"))));
    ctl({"remove", "Greeter"});
    // One named in full that is not there keeps the system's roots out, as the documentation does it, and the cause
    // stays why the signer is not trusted.
    setEnvironment("SSL_CERT_DIR", "/nonexistent");
    const Outcome outside =
        run("keltoctl.exe", {"install", fileOf(greeter(placed()).sign(own.issueForSigner("Ann Example")))}, "n\n");
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_THAT(outside.errors, AllOf(HasSubstr("no chain leads"), Not(HasSubstr("does not exist"))));
    setEnvironment("SSL_CERT_DIR", "");
    // A name of letters beyond ASCII given to openssl req without -utf8, and the same name given with it.
    EXPECT_THAT(
        run("keltoctl.exe", {"install", fileOf(greeter(placed()).sign(authority.issueForSigner("JÃ¶rg MÃ¼ller")))}),
        FieldsAre(0, "Installed Greeter 1.0 for Brontel 2020.\n",
                  "keltoctl: warning: The signer's name \"JÃ¶rg MÃ¼ller\" holds letters of UTF-8 read as "
                  "Latin-1, which is how openssl req writes a name given without -utf8: make the certificate "
                  "again with openssl req -utf8 -subj '/CN=Jörg Müller' ....\n"));
    ctl({"remove", "Greeter"});
    EXPECT_THAT(
        run("keltoctl.exe", {"install", fileOf(greeter(placed()).sign(authority.issueForSigner("Jörg Müller")))}),
        FieldsAre(0, "Installed Greeter 1.0 for Brontel 2020.\n", ""));
    ctl({"remove", "Greeter"});
    // SSL_CERT_FILE set in the shell without export: the program sees neither variable.
    const std::string ownSigned = fileOf(greeter(placed()).sign(own.issueForSigner("Ann Example")));
    const std::string notSet =
        R"(; its issuer "Ann Own" is neither carried nor trusted (SSL_CERT_FILE and SSL_CERT_DIR are not set in )"
        "this program's environment, so only the system's roots are trusted: export SSL_CERT_FILE naming the "
        R"(root's certificate, as in export SSL_CERT_FILE="$PWD/root.pem"; a variable set in the shell reaches a )"
        "program only when it is exported)";
    EXPECT_THAT(run("keltoctl.exe", {"install", ownSigned}, "n\n").errors,
                AllOf(HasSubstr("(the file that SSL_CERT_FILE names holds the root's certificate"),
                      Not(HasSubstr("are not set"))));
    setEnvironment("SSL_CERT_FILE", "");
    expectRefusal({"install", ownSigned}, refused, notSet, {}, "n\n");
    // A certificate of one's own, accepted, is what the question is about: no warning follows.
    EXPECT_THAT(run("keltoctl.exe", {"install", "--yes", ownSigned}),
                FieldsAre(0, "Installed Greeter 1.0 for Brontel 2020.\n", ""));
    ctl({"remove", "Greeter"});
    // A variable of the shell that single quotes kept as written.
    setEnvironment("SSL_CERT_FILE", "$HOME/roots/author.pem");
    expectRefusal({"install", ownSigned}, refused,
                  R"(the file "$HOME/roots/author.pem" that SSL_CERT_FILE names does not exist: it holds "$HOME" as )"
                  R"(written, which single quotes kept from the shell: write it in double quotes, as in )"
                  R"(SSL_CERT_FILE="$HOME/roots/author.pem". The user did not accept)",
                  {}, "n\n");
    setEnvironment("SSL_CERT_FILE", trusted);
#endif
}

TEST_F(Authors, LearnWhichEntryOfTheArchiveIsWrong)
{
    const std::string notZip = machine.path("text.qbk");
    writeFile(notZip, "text");
    expectRefusal({"install", platform::nativePath(notZip)}, "cannot be unpacked (status -201)",
                  "The package is no sound zip archive: ");
    expectRefusals({
        {"an entry that climbs out", greeter(placed()).file("../evil.js"), "cannot be unpacked",
         R"(The entry "../evil.js" of the package cannot be unpacked: Bad path syntax: the name leaves the package's )"
         R"(folder: zip the package from inside its folder, so that no name begins with "..", "/" or a drive.)"},
        {"two entries that differ in letter case", greeter(placed()).file("Hello.js"), "cannot be unpacked",
         "another entry has this name, in the same or another letter case: rename one of them."},
        {"a name that Windows refuses", greeter(placed()).file("a?b.js"), "cannot be unpacked",
         R"(The entry "a?b.js" of the package cannot be unpacked: Windows refuses a name in it)"},
        {"a name that Windows takes for a device", greeter(placed()).file("CON.txt"), "cannot be unpacked",
         R"(The entry "CON.txt" of the package cannot be unpacked: Windows refuses a name in it, or takes it for a )"
         "device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension): rename it."},
        {"the folder zipped, not its content",
         PackageBuilder()
             .file("greeter/greeter.lbd", descriptorXml("Greeter", "1.0", placed()))
             .file("greeter/hello.js"),
         "has neither a descriptor nor a manifest (status -410)",
         R"(The package's top folder holds no descriptor, but the folder "greeter/" holds "greeter/greeter.lbd": )"
         "zip the content of the extension's folder, not the folder itself."},
        {"a descriptor whose name does not end in .lbd",
         PackageBuilder().file("greeter.xml", descriptorXml("Greeter", "1.0", placed())).file("hello.js"),
         "has neither a descriptor nor a manifest",
         R"(The package's top folder holds no descriptor (a file whose name ends in ".lbd") and no )"
         R"(HVLX/manifest.xml, only "greeter.xml", "hello.js": a descriptor's name ends in ".lbd", so if )"
         R"("greeter.xml" is the descriptor, name it "greeter.lbd".)"},
        {"no descriptor at all", PackageBuilder().file("hello.js"), "has neither a descriptor nor a manifest",
         R"(only "hello.js": add the descriptor, as in greeter.lbd, beside the folders of the files.)"},
        {"an empty archive", PackageBuilder(), "has neither a descriptor nor a manifest",
         "and no HVLX/manifest.xml, and nothing else"},
    });
    // As "zip -Z bzip2" makes it: the method of each entry, in its local header and in the central folder.
    std::string bzip2 = greeter(placed()).bytes();
    const std::pair<std::string, size_t> methods[] = {{std::string("PK\x03\x04", 4), 8},
                                                      {std::string("PK\x01\x02", 4), 10}};
    for (const auto& [signature, offset] : methods) {
        for (size_t at = bzip2.find(signature); at != std::string::npos; at = bzip2.find(signature, at + 4))
            bzip2.replace(at + offset, 2, std::string("\x0c\x00", 2));
    }
    const std::string otherMethod = machine.path("bzip2.qbk");
    writeFile(otherMethod, bzip2);
    expectRefusal({"install", platform::nativePath(otherMethod)}, "cannot be unpacked (status -201)",
                  "the compression method is unknown: entries are read stored or deflated alone, so zip it again "
                  "without -Z, as zip does by default.");
    const std::string cutOff = machine.path("cut.qbk");
    const std::string archive = greeter(placed()).bytes();
    writeFile(cutOff, archive.substr(0, archive.size() / 2));
    expectRefusal({"install", platform::nativePath(cutOff)}, "cannot be unpacked (status -201)",
                  "The package is no sound zip archive: not a zip archive, or one that is cut off. Make it again with "
                  "zip.");
    const std::string folder = greeter(placed()).writeUnpacked(machine.path("greeter"));
    expectRefusal({"install", platform::nativePath(folder)}, "cannot be read (status -151)",
                  "This is a folder. A package is a zip archive of the content of the extension's folder, whose name "
                  "ends in .qbk: zip the content, as in (cd greeter && zip -r ../greeter.qbk .), and install the "
                  "archive.");
    const std::string zipName = greeter(placed()).write(machine.path("greeter.zip"));
    EXPECT_EQ(complaint({"install", platform::nativePath(zipName)}),
              "keltoctl: " + platform::nativePath(zipName) +
                  " is no package: its name does not end in .qbk (status "
                  "-159)\n");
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
                  R"(The installed Greeter requires no extension, and this package requires the extensions "Base": )"
                  "an update has to require the same extensions.");
    ctl({"remove", "Greeter"});

    ctl({"install", "--yes", fileOf(greeter(placed() + menu(), {}, "1.0"))});
    expectRefusal({"install", "--yes", fileOf(greeter(placed(), {}, "1.1"))}, "(status -412)",
                  "The installed Greeter 1.0 is an extension with configuration changes, and this package is an "
                  "extension without configuration changes");
    ctl({"remove", "Greeter"});

    const auto plugin = [](const std::string& type, const std::string& version) {
        return PackageBuilder()
            .descriptor(descriptorXml("Greeter", version,
                                      "<products><product name='Folvane' version='8'/></products>" +
                                          fileXml("greeter.plug", "$folvane_user/Plug-ins", "file-type='plugin'"),
                                      "plugin-manager-type='" + type + "'"))
            .file("greeter.plug");
    };
    ctl({"install", "--yes", fileOf(plugin("current-user", "1.0"))});
    expectRefusal({"install", "--yes", fileOf(plugin("all-users", "1.1"))},
                  "Greeter is installed for Folvane 2020 as another kind of extension",
                  "The installed Greeter 1.0 is a plug-in for the current user, and this package is a plug-in for all "
                  "users: an update cannot change that");
    ctl({"remove", "Greeter"});

    // Versions read as decimals.
    ctl({"install", "--yes", fileOf(greeter(placed(), {}, "1.05"))});
    expectRefusal({"install", "--yes", fileOf(greeter(placed(), {}, "1.1"))}, "a newer version of Greeter",
                  "Version 1.05 of Greeter is installed, and this package is the lower version 1.1: give the package "
                  R"(a higher "version", or remove the installed one first. The parts of a version compare as )"
                  "numbers, so 05 counts as 5, and 1.05 ranks above 1.1: give the package a higher number in that "
                  "part, as in 1.6, or write that part with as many digits in every release.");
    ctl({"install", "--yes", fileOf(greeter(placed(), {}, "1.06"))});
    // A version that is lower however it is read is no news.
    const Outcome lower = run("keltoctl.exe", {"install", "--yes", fileOf(greeter(placed(), {}, "1.04"))});
    EXPECT_THAT(lower.errors, AllOf(HasSubstr("lower version 1.04"), Not(HasSubstr("compare as numbers"))));
    ctl({"remove", "Greeter"});

    // Versions that rank equal, though spelt otherwise: the package replaces the installed one as the same version.
    struct SameVersion {
        std::string installed;
        std::string package;
        std::string warning;
    };
    const SameVersion sameVersions[] = {
        {"1.1", "1.01",
         R"(Greeter 1.01 counts as the same version as the installed 1.1 (a part "01" counts as 1), so it replaces it )"
         "as the same version: give each release a higher version, as 1.2."},
        {"1.01", "1.1", R"(Greeter 1.1 counts as the same version as the installed 1.01 (a part "01" counts as 1), )"},
        {"1.1", "1.1.0",
         R"(the installed 1.1 (a part "0" at the end counts for nothing), so it replaces it as the same version: give )"
         "each release a higher version, as 1.1.1."},
        {"2.0.trial", "2.00.trial",
         R"((a part "00" counts as 0), so it replaces it as the same version: give each )"
         "release a higher version, as 2.1.trial."},
    };
    for (const auto& [installed, package, warning] : sameVersions) {
        ctl({"install", "--yes", fileOf(greeter(placed(), {}, installed))});
        EXPECT_THAT(run("keltoctl.exe", {"install", "--yes", fileOf(greeter(placed(), {}, package))}),
                    FieldsAre(0, "Installed Greeter " + package + " for Brontel 2020.\n",
                              AllOf(StartsWith("keltoctl: warning: "), HasSubstr(warning), EndsWith(".\n"))))
            << warning;
        ctl({"remove", "Greeter"});
    }
    // The same text again is told on the result's line, and a higher version is no news.
    ctl({"install", "--yes", fileOf(greeter(placed(), {}, "1.1"))});
    EXPECT_THAT(run("keltoctl.exe", {"install", "--yes", fileOf(greeter(placed(), {}, "1.1"))}),
                FieldsAre(0, "Installed Greeter 1.1 for Brontel 2020, in place of the same version.\n", ""));
    EXPECT_THAT(run("keltoctl.exe", {"install", "--yes", fileOf(greeter(placed(), {}, "1.10"))}),
                FieldsAre(0, "Installed Greeter 1.10 for Brontel 2020.\n", ""));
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
        {"a toolbar change in a toolbar file of the author's own",
         greeter(placed() + "<configuration-changes><toolbar-changes file='GreeterToolbar.xml'><toolbar-item-insert "
                            "appendTo='Toolbar_Greeter'><button id='G'/></toolbar-item-insert></toolbar-changes>"
                            "</configuration-changes>"),
         "GreeterToolbar.xml does not exist (status -160)",
         R"(The "file" of "toolbar-changes", GreeterToolbar.xml, names a toolbar file that Brontel lacks in its )"
         R"(Toolbars folder (it has toolbars.xml): leave out "file" to change toolbars.xml, or add a toolbar of your )"
         "own with toolbar-insert."},
        {"a toolbar item written before the toolbar that it goes into",
         greeter(placed() + "<configuration-changes><toolbar-changes><toolbar-item-insert appendTo='Greeter_Toolbar'>"
                            "<button id='G_B'/></toolbar-item-insert><toolbar-insert><toolbar id='Greeter_Toolbar'/>"
                            "</toolbar-insert></toolbar-changes></configuration-changes>"),
         "lacks the entry Greeter_Toolbar, which is to be changed (status -260)",
         R"(The host's file toolbars.xml has no element whose id is "Greeter_Toolbar" yet: a later "toolbar-insert" )"
         "of this package adds it, and the changes apply in the order written, so write that one first."},
        {"a data source change without its server model",
         greeter(placed() + "<configuration-changes><data-source-changes><menu-insert appendTo='DataSources'>"
                            "<menuitem id='G_D' file='ds.js'/></menu-insert></data-source-changes>"
                            "</configuration-changes>"),
         "DataSources.xml does not exist (status -160)",
         R"(The "data-source-changes" names no "servermodelfolder", and Brontel keeps DataSources.xml in a folder )"
         R"(for each server model (it has PHP): name the server model's folder, as in servermodelfolder="PHP".)"},
        {"a server behaviour change for a server model that the host lacks",
         greeter(placed() + "<configuration-changes><server-behavior-changes servermodelfolder='ASP'><menu-insert "
                            "appendTo='ServerBehaviors'><menuitem id='G_S' file='sb.js'/></menu-insert>"
                            "</server-behavior-changes></configuration-changes>"),
         "ServerBehaviors.xml does not exist (status -160)",
         R"(The "servermodelfolder" of "server-behavior-changes", "ASP", names no server model's folder that holds )"
         R"(ServerBehaviors.xml in Brontel's ServerBehaviors folder (it has PHP): name one of those, as in )"
         R"(servermodelfolder="PHP".)"},
        {"a toolbar item for a toolbar that the host lacks, without a position",
         greeter(placed() + "<configuration-changes><toolbar-changes><toolbar-item-insert toolbar='Greeter_Toolbar'>"
                            "<button id='G_B'/></toolbar-item-insert></toolbar-changes></configuration-changes>"),
         "lacks the entry Greeter_Toolbar, which is to be changed (status -260)",
         R"(The host's file toolbars.xml has no element whose id is "Greeter_Toolbar", where the change is to go)"},
        {"a menu change at the name that the host shows of an item",
         greeter(placed() + "<configuration-changes><menu-insert insertAfter='Save'><menuitem id='G'/></menu-insert>"
                            "</configuration-changes>"),
         "lacks the entry Save, which is to be changed (status -260)",
         R"(The host's file Menus.xml has no element whose id is "Save": "Save" is the name of the element whose id )"
         R"(is "File_Save", and a change names an element by its id: write insertAfter="File_Save".)"},
    });
    // Written in that order, the toolbar and its item install, and so does the change for the host's server model.
    EXPECT_THAT(warnings(greeter(placed() + "<configuration-changes><toolbar-changes><toolbar-insert><toolbar "
                                            "id='Greeter_Toolbar'/></toolbar-insert><toolbar-item-insert "
                                            "appendTo='Greeter_Toolbar'><button id='G_B'/></toolbar-item-insert>"
                                            "</toolbar-changes></configuration-changes>")),
                Not(HasSubstr("toolbar")));
    EXPECT_THAT(warnings(greeter(placed() + "<configuration-changes><data-source-changes servermodelfolder='PHP'>"
                                            "<menu-insert appendTo='DataSources'><menuitem id='G_D' file='ds.js'/>"
                                            "</menu-insert></data-source-changes></configuration-changes>")),
                Not(HasSubstr("servermodelfolder")));
}

TEST_F(Authors, LearnWhatIsWrongWithTranslationsAndManifests)
{
    const Certificate signer = CertificateAuthority().issueForSigner("Ann Example");
    const auto html = [&](const std::string& manifest) {
        return PackageBuilder().manifest(manifest).file("index.html", "<p/>").sign(signer);
    };
    const std::string hosts =
        "<ExecutionEnvironment><HostList><Host Name='BRTL' Version='20'/></HostList></ExecutionEnvironment>";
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
        {"a manifest's root in other words",
         html("<Manifest Version='4.0' ExtensionBundleId='com.example.panel' ExtensionBundleVersion='1'>" + hosts +
              "</Manifest>"),
         "the manifest in ",
         R"(The root element is "Manifest": write it so, with the capitals, as in <ExtensionManifest )"},
        {"a manifest without a bundle id",
         html("<ExtensionManifest Version='4.0' ExtensionBundleVersion='1'>" + hosts + "</ExtensionManifest>"),
         "has no usable bundle id", R"(Give ExtensionManifest its ExtensionBundleId, the extension's name, as in )"},
        {"a bundle id that is a path",
         html("<ExtensionManifest Version='4.0' ExtensionBundleId='com/example' ExtensionBundleVersion='1'>" + hosts +
              "</ExtensionManifest>"),
         "has no usable bundle id", R"(The extension's folder is named "com/example": write it without "/")"},
        {"a manifest without a bundle version",
         html("<ExtensionManifest Version='4.0' ExtensionBundleId='com.example.panel'>" + hosts +
              "</ExtensionManifest>"),
         "has no bundle version", R"(Give ExtensionManifest its ExtensionBundleVersion, as in )"},
        {"a dependency by its name",
         html(manifestXml("com.example.panel", "1.0", "BRTL",
                          "<DispatchInfoList><Extension><DependencyList><Dependency Name='Greeter'/></DependencyList>"
                          "</Extension></DispatchInfoList>")),
         "is incomplete", R"(Name the required extension in Id, as keltoctl list shows it, as in <Dependency Id=)"},
        {"a host without its versions",
         html(
             "<ExtensionManifest Version='4.0' ExtensionBundleId='com.example.panel' ExtensionBundleVersion='1'>"
             "<ExecutionEnvironment><HostList><Host Name='BRTL'/></HostList></ExecutionEnvironment></ExtensionManifest>"),
         "is incomplete", R"(Give the Host "BRTL" the versions that it takes)"},
        {"hosts without their list",
         html("<ExtensionManifest Version='4.0' ExtensionBundleId='com.example.panel' ExtensionBundleVersion='1'>"
              "<ExecutionEnvironment><Host Name='BRTL' Version='20'/></ExecutionEnvironment></ExtensionManifest>"),
         "is incomplete", R"(List the hosts as in <ExecutionEnvironment><HostList><Host Name="BRTL")"},
        {"an HTML extension unsigned",
         PackageBuilder().manifest(manifestXml("com.example.panel", "1.0", "BRTL")).file("index.html", "<p/>"),
         "has to be signed", "the package has no META-INF/signatures.xml: sign it, as with openssl cms -sign"},
        {"an HTML extension inside without its manifest",
         greeter(placed() + fileXml("in.qbk", "", "file-type='hvlx'"))
             .file("in.qbk", PackageBuilder().file("index.html", "<p/>").bytes()),
         "has no manifest",
         R"(The file "in.qbk" has file-type="hvlx", and has no HVLX/manifest.xml in its top folder)"},
        {"an HTML extension inside unsigned",
         greeter(placed() + fileXml("in.qbk", "", "file-type='hvlx'"))
             .file("in.qbk", PackageBuilder()
                                 .manifest(manifestXml("com.example.panel", "1.0", "BRTL"))
                                 .file("index.html", "<p/>")
                                 .bytes()),
         "is not signed", R"(The HTML extension "in.qbk" of the package has no META-INF/signatures.xml: sign it)"},
        {"a host's version as its year",
         html("<ExtensionManifest Version='4.0' ExtensionBundleId='com.example.panel' ExtensionBundleVersion='1'>"
              "<ExecutionEnvironment><HostList><Host Name='BRTL' Version='2020'/></HostList></ExecutionEnvironment>"
              "</ExtensionManifest>"),
         "(status -411)",
         R"(The Host Name="BRTL" of HVLX/manifest.xml is asked for in version 2020 or later, and installed is Brontel )"
         R"(2020 (version 20.1.0, 32-bit): change its Version to a range that takes the installed version, as in )"
         R"(Version="[20.0,20.9]")"},
        {"a name that cannot be a folder's, with a described page",
         PackageBuilder()
             .descriptor(
                 descriptorXml("Greeter: Hello", "1.0",
                               "<description source='about.html'/>" + fileXml("hello.js", "$userdatafolder/Greeter")))
             .file("hello.js")
             .file("about.html"),
         "the descriptor in ", R"(The name "Greeter: Hello" of the extension is also the name of its folder)"},
        {"a bare & in a translation",
         greeter(placed(), "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_DE.xml",
                   "<strings>\n<set><str name='title'><val>Suchen & Ersetzen</val></str></set></strings>"),
         "the translations in ",
         "The file extension.lbd_Resources/de_DE.xml of the translations is not well-formed XML: Invalid token in "
         R"(line 2 column 36. Its line 2 holds an "&" that begins no entity: write it as &amp;, outside a CDATA )"
         "section."},
        {"a bare & in a manifest",
         html("<ExtensionManifest Version='4.0' ExtensionBundleId='com.example.panel' ExtensionBundleVersion='1'>\n"
              "<Author>Ann & Bob</Author>" +
              hosts + "</ExtensionManifest>"),
         "the manifest in ", R"(Its line 2 holds an "&" that begins no entity: write it as &amp;)"},
        {"a translation with two dashes in a comment",
         greeter(placed(), "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_DE.xml",
                   "<strings>\n<!-- made with --all -->\n<set><str name='title'><val>G</val></str></set></strings>"),
         "the translations in ",
         R"(Its line 2 holds a comment with "--" in it, which XML allows in no comment: write it otherwise, or take )"
         "it out."},
        {"entities of HTML in a translation",
         greeter(placed(), "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_DE.xml",
                   "<strings>\n<set><str name='title'><val>Begr&uuml;&szlig;er</val></str></set></strings>"),
         "the translations in ",
         R"(Undefined entity in line 2 column 32. Its line 2 holds "&uuml;", an HTML entity, which XML does not )"
         "know: write the character itself (\xC3\xBC), saved in UTF-8, or &#252;."},
        {"a value in typographic quotes",
         PackageBuilder()
             .descriptor("<veltrane-extension name='Greeter'\nversion=\u201c1.0\u201d>" + placed() +
                         "</veltrane-extension>")
             .file("hello.js"),
         "(status -252)",
         "The descriptor extension.lbd is not well-formed XML: Invalid token in line 2 column 8. Its line 2 holds a "
         "typographic quote (\u201c) around a value, which XML does not take for a quote: write the value in "
         R"(straight quotes, as in version="1.0".)"},
        {"the translations in a sub-folder",
         greeter(placed(), "ismultilingual='true' name_resid='title'")
             .file("res/extension.lbd_Resources/de_DE.xml",
                   "<strings><set><str name='title'><val>G</val></str></set></strings>"),
         "Greeter lacks its translations (status -415)",
         R"(The descriptor has ismultilingual="true", and the package holds res/extension.lbd_Resources, but the )"
         R"(folder belongs in the package's top folder, beside extension.lbd: move it there.)"},
    });
    // A manifest beside a descriptor makes no HTML extension; one that a "file" places is the package's content.
    const std::string manifest = "<ExtensionManifest Version='4.0' ExtensionBundleId='com.example.panel' "
                                 "ExtensionBundleVersion='1.0'>" +
                                 hosts + "</ExtensionManifest>";
    const std::string both = warnings(greeter(placed()).manifest(manifest));
    EXPECT_THAT(both, HasSubstr("warning: The package holds both extension.lbd and HVLX/manifest.xml: with a "
                                "descriptor, the manifest is not read, so the package is installed as the "
                                "descriptor's extension: leave out extension.lbd for an HTML extension, or place the "
                                R"(HTML files with "file" elements.)"));
    EXPECT_THAT(both, Not(HasSubstr("no \"file\" element places")));
    EXPECT_EQ(warnings(greeter(placed() + fileXml("HVLX", "$userdatafolder/Greeter")).manifest(manifest)), "");
}

TEST_F(Authors, AreWarnedOfWhatTheInstallIgnores)
{
    // A Folvane plug-in placed at `destination`, for the users that `kind` names.
    const auto folvanePlugIn = [](const std::string& destination, const std::string& kind) {
        return PackageBuilder()
            .descriptor(descriptorXml("Greeter", "1.0",
                                      "<products><product name='Folvane' version='8'/></products>" +
                                          fileXml("greeter.plug", destination, "file-type='plugin'"),
                                      "plugin-manager-type='" + kind + "'"))
            .file("greeter.plug");
    };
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
         R"(The element "licence-agreement" is not known and is ignored, with all it holds: write )"
         R"("license-agreement".)"},
        {greeter(placed() + "<configuration-changes ><menu-insert appendTo='x'/></configuration-changes>"),
         R"(The element "configuration-changes" is ignored, with all it holds: its opening tag has to be written )"
         "exactly as <configuration-changes>"},
        {greeter(placed() + "<configuration-changes><menu-inserts/></configuration-changes>"),
         R"(The element "menu-inserts" of "configuration-changes" is not known and is ignored: write )"
         R"("menu-insert".)"},
        {greeter("<file source='hello.js' destination='$userdatafolder/G'/>" + placed()),
         R"(The element "file" outside "files" is ignored: put it inside a "files" element.)"},
        {greeter(placed("lang='fr_FR'")),
         R"(The file "hello.js" is for the locale "fr_FR", which none of the extension's hosts has, so it is placed )"
         R"(nowhere: give "lang" one of theirs (de_DE, en_US), or leave it out.)"},
        {greeter(placed("products='Brontel 2020'")),
         R"(The file "hello.js" has products="Brontel 2020", which none of the extension's hosts meets, so it is )"
         R"(placed nowhere. The hosts are Brontel 2020 (products="Brontel", version 20.1.0).)"},
        {greeter(placed("minVersion='21'")), R"(The file "hello.js" has minVersion="21", which none of the )"},
        {greeter(fileXml("hello.js", "$userdatafolder/Greeter/hello.js")),
         R"(The destination "$userdatafolder/Greeter/hello.js" of the file "hello.js" ends in the file's own name, so )"
         R"(the file goes into a folder of that name, as "$userdatafolder/Greeter/hello.js/hello.js": a destination )"
         "names the folder that the file goes into."},
        {greeter(placed() + "<dependency><extension/></dependency>"),
         R"(An "extension" of "dependency" has no "name" and is ignored)"},
        {greeter(placed()).file("other.lbd", descriptorXml("Other", "1.0")),
         R"(The package's top folder holds the descriptors "extension.lbd", "other.lbd", and only "extension.lbd" )"
         "is read: keep one."},
        {PackageBuilder()
             .descriptor(descriptorXml("Greeter", "1.0",
                                       "<products><product name='Folvane' version='8'/></products>" +
                                           fileXml("greeter.plug", "$folvane_user/Plug-ins", "file-type='plugin'") +
                                           menu(),
                                       "plugin-manager-type='current-user'"))
             .file("greeter.plug"),
         R"(The root element has "plugin-manager-type", so the "configuration-changes" are not applied: a plug-in )"
         "changes no host's files."},
        {greeter(placed(), {}, "1,5"),
         R"(The version "1,5" holds a comma: the parts of a version stand apart by points, and a part that is no )"
         "number is compared letter by letter."},
        {greeter(placed(), "ismultilingual='true'").file("extension.lbd_Resources/de-DE.xml", "<asf/>"),
         R"(The translations "extension.lbd_Resources/de-DE.xml" are for the locale "de-DE", which no host spells so: )"
         "name the file after a locale as the hosts spell it, as in de_DE.xml."},
        {greeter(placed(), "name_resid='title'").file("extension.lbd_Resources/de_DE.xml", "<asf/>"),
         R"(The package has the translations extension.lbd_Resources, but the root element has no )"
         R"(ismultilingual="true", so they are not read: add it.)"},
        {greeter(placed(), {}, "v1.0"), R"(The version "v1.0" begins with a letter, which ranks it above every )"},
        {greeter(placed("products='Brontel, Strobix'")),
         R"(The file "hello.js" names the host " Strobix" in "products" with a blank)"},
        {greeter(placed() + "<description source='docs'/>").file("docs/about.txt"),
         R"(The "source" of "description", "docs", names no file of the package)"},
        {greeter(placed() + "<update url='example.com/greeter.xml'/>"),
         R"(The "url" of "update", "example.com/greeter.xml", is no web address)"},
        {greeter(placed() + "<configuration-changes><menu-insert appendTo='Menu_File'><menuitem name='Hello'/>"
                            "</menu-insert></configuration-changes>"),
         R"(The "menuitem" in "menu-insert" has no "id", so it is merged into the host's first element without one )"},
        {greeter(placed() + "<menu-insert appendTo='Menu_File'><menuitem id='G_H'/></menu-insert>"),
         R"(The element "menu-insert" outside "configuration-changes" is ignored, with all it holds: put it inside )"},
        {greeter(placed(), "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_DE.xml", "<strings><str name='title'><val>G</val></str></strings>"),
         R"(The translations extension.lbd_Resources/de_DE.xml hold "str" elements outside a "set", which are not )"
         "read: put them inside <set>"},
        {folvanePlugIn("$folvane/Plug-ins", "current-user"),
         R"(The plug-in "greeter.plug" is for the current user, but goes to "$folvane/Plug-ins", outside the user's )"
         "folders"},
        {greeter(placed()).file("META-INF/signature.xml", "<signatures/>"),
         R"(The package is not signed: it holds "META-INF/signature.xml", but the signature is read from )"
         R"("META-INF/signatures.xml" alone.)"},
        {greeter(placed(), "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_DE.xml",
                   "<strings><set><string name='title'><val>G</val></string></set></strings>"),
         R"(The translations extension.lbd_Resources/de_DE.xml hold a "string" element in a "set", which is not )"
         R"(read: write each text as <str name="...">)"},
        {greeter(placed(), "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_DE.xml",
                   "<strings><set><str id='title'><val>G</val></str></set></strings>"),
         R"(A "str" in the translations extension.lbd_Resources/de_DE.xml has no "name", so it is not read: give it )"
         "the resid that the descriptor names"},
        {greeter(placed() + "<configuration-changes><menu-insert appendTo='Menu_File' xml:lang='de-DE'><menuitem "
                            "id='G_H' name='Hello'/></menu-insert></configuration-changes>"),
         R"(A change has xml:lang="de-DE", which is no locale of its hosts, so it changes nothing: give it one of )"
         "theirs (de_DE, en_US), spelt so, or leave it out."},
        {folvanePlugIn("$folvane_user/Plug-ins", "all-users"),
         R"(The plug-in "greeter.plug" is for all users, but goes to "$folvane_user/Plug-ins", in the user's own )"
         "folders, where the host loads no plug-in by itself"},
        {greeter(placed() + "<description href='www.example.com/greeter'/>"),
         R"(The "href" of "description", "www.example.com/greeter", is no web address, so the user interface opens )"
         R"(nothing there: write it with http:// or https://, or name a file of the package with "source".)"},
        {greeter(placed() + "<license-agreement href='license.txt'/>").file("license.txt"),
         R"(The "href" of "license-agreement", "license.txt", is no web address, so the user interface opens nothing )"
         "there: write it with http:// or https://, or put the text inside the element"},
        {greeter("<file-tokens><token name='userdatafolder' definition='$userdocumentfolder/Ann'/></file-tokens>" +
                 placed()),
         R"(The token "userdatafolder" of "file-tokens" has the name of a token that Brontel 2020 has already, which )"
         "it replaces in this package's destinations: give your token a name of its own."},
        {greeter(fileXml("hello.js", "$IconPath")),
         R"(The destination "$IconPath" of the file "hello.js" begins with $IconPath, which names the host's icon, a )"
         "file, and no folder"},
        {greeter(placed() + "<configuration-changes><menu-insert appendTo='Menu_Commands' insertAfter='File_Save'>"
                            "<menuitem id='G_H' name='Hello'/></menu-insert></configuration-changes>"),
         R"(A "menu-insert" has the positions appendTo="Menu_Commands", insertAfter="File_Save", and only the last, )"
         R"(insertAfter="File_Save", counts: keep one.)"},
        {greeter(placed(), "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_DE.xml",
                   "<strings><set><str name='title' plat='Win'><val>G</val></str></set></strings>"),
         R"(The "str" named "title" in the translations extension.lbd_Resources/de_DE.xml has plat="Win", which is )"
         R"(neither "win" nor "mac", so it is passed over: write plat="win", in lower case, or leave it out.)"},
        {greeter(placed(), "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_DE.xml",
                   "<strings><set><str name='Title'><val>G</val></str></set></strings>"),
         R"(The "str" named "Title" in the translations extension.lbd_Resources/de_DE.xml answers no resid of the )"
         R"(descriptor, which names "title": letter case counts, so write name="title".)"},
        {greeter(placed("minVersion='v20'")),
         R"(The "minVersion" of the file "hello.js", "v20", is no number: give the host's version in numbers, as in )"
         R"(minVersion="20".)"},
        {greeter(placed("win-extension='js'")),
         R"(The "win-extension" "js" of the file "hello.js" is not used: it is put only to a name without a point)"},
        {greeter(fileXml("hello", "$userdatafolder/Greeter", "win-extension='.js'")).file("hello"),
         R"(The "win-extension" ".js" of the file "hello" begins with a point, which is put in already, so the file )"
         R"(is named "hello..js": write it without, as in win-extension="js".)"},
        {greeter(placed(), {}, "1.0-beta"),
         R"(The version "1.0-beta" goes on after its number 1.0, which ranks it above 1.0, so that the release "1.0" )"
         "cannot update it: give a trial version a number of its own below the release's, in numbers alone."},
        {greeter(placed() + "<license-agreement source='license.txt'/>").file("license.txt"),
         R"(The attribute "source" of "license-agreement" is not known and is ignored: a "license-agreement" takes no )"
         R"(file of the package. Put the licence's text inside it, as in )"
         R"(<license-agreement><![CDATA[...]]></license-agreement>, or give it an "href" with an https:// address.)"},
        {greeter(placed() + "<configuration-changes><menu-insert insertAfter='File_Save' id='Greeter_Hello' "
                            "name='Say Hello' command='hello()'/></configuration-changes>"),
         R"(The "menu-insert" at insertAfter="File_Save" holds no element, so it adds nothing: "id", "name", )"
         R"("command" belong on a "menuitem" inside it, as in <menu-insert insertAfter="File_Save"><menuitem )"
         R"x(id="Greeter_Hello" name="Say Hello" command="hello()"/></menu-insert>.)x"},
        {greeter(placed() + "<configuration-changes><menu-insert appendTo='Menu_Commands'/></configuration-changes>"),
         R"(The "menu-insert" at appendTo="Menu_Commands" holds no element, so it adds nothing: write the elements )"
         "that it adds inside it."},
        {greeter(placed() + "<configuration-changes><extensions-changes><extension-insert xml:lang='de_DE' "
                            "extension='GREET' description='Greetings'/></extensions-changes></configuration-changes>"),
         R"(The xml:lang="de_DE" of "extension-insert" is ignored: a change of Extensions.txt goes into the file of )"
         R"(every locale, so leave xml:lang out. Only the changes of the hosts' XML files, such as a "menu-insert", )"
         "are made for the locale that xml:lang names."},
        {greeter(placed() + "<configuration-changes><menu-insert insertAfter='File_Save' skipseparator='true'>"
                            "<menuitem id='G_H' name='Hello'/></menu-insert></configuration-changes>"),
         R"(The attribute "skipseparator" of "menu-insert" is ignored: names count letter case, so write )"
         R"("skipSeparator".)"},
        {greeter(placed() + "<configuration-changes><toolbar-changes files='greeter.xml'><toolbar-insert>"
                            "<toolbar id='G_T'/></toolbar-insert></toolbar-changes></configuration-changes>"),
         R"(The attribute "files" of "toolbar-changes" is not known and is ignored: write "file".)"},
        {PackageBuilder()
             .descriptor(descriptorXml("Greeter", "1.0",
                                       "<products><product name='Strobix' version='12'/></products>" +
                                           fileXml("Greet.js", "$strobix/Tools") +
                                           "<configuration-changes><toolpanel-changes><toolpanel-item-insert "
                                           "name='Greet' script='Greet.js'/></toolpanel-changes>"
                                           "</configuration-changes>"))
             .file("Greet.js"),
         R"(The attribute "script" of "toolpanel-item-insert" is not known and is ignored; "toolpanel-item-insert" )"
         R"(has "name", "position", "depth", "xml:lang".)"},
        {greeter(placed("products='Brontel;Strobix'")),
         R"(The file "hello.js" has products="Brontel;Strobix", which none of the extension's hosts meets, so it is )"
         R"(placed nowhere. The hosts are Brontel 2020 (products="Brontel", version 20.1.0). A file's products stand )"
         R"(apart by commas: write products="Brontel,Strobix".)"},
        {greeter(placed() + R"(<configuration-changes><menu-insert insertAfter="File_Save"><menuitem )"
                            R"x(id="Greeter_Hello" name="Say Hello" command="count &lt; 3 &amp;&amp; hello()"/>)x"
                            "</menu-insert></configuration-changes>"),
         R"(The "command" of the "menuitem" with the id "Greeter_Hello" holds &lt; and &amp;, which the host reads )"
         "as it stands: a value in double quotes is taken as it is spelt, so write the characters themselves, as in "
         R"x(command="count < 3 && hello()".)x"},
        {greeter(placed("systemfile='true'")),
         R"(The file "hello.js" has systemfile="true" and goes to "$userdatafolder/Greeter", a folder of )"
         "the extension's own, so it stays there for good when the extension is removed: leave systemfile out, which "
         "keeps a file that the hosts or other extensions share in their folders."},
        {greeter("<file-list><file source='hello.js' destination='$userdatafolder/Greeter'/></file-list>"),
         R"(The element "file-list" is not known and is ignored, with the "file" elements it holds: write "files", )"
         R"(which holds each "file".)"},
    };
    for (const auto& [package, warning] : cases)
        EXPECT_THAT(warnings(package), AllOf(HasSubstr("keltoctl: warning: " + warning), EndsWith("\n"))) << warning;
    // A file that only the ignored element names is told of with it; one that nothing names, as before.
    EXPECT_THAT(warnings(PackageBuilder()
                             .descriptor(descriptorXml("Greeter", "1.0",
                                                       "<products><product name='Brontel' version='20'/></products>"
                                                       "<file-list><file source='scripts/hello.js' "
                                                       "destination='$userdatafolder/Greeter'/></file-list>"))
                             .file("scripts/hello.js")
                             .file("docs/readme.txt")),
                AllOf(HasSubstr(R"(The element "file-list" is not known and is ignored, with the "file" elements)"),
                      HasSubstr(R"(The package holds "docs/readme.txt", which no "file" element places)"),
                      Not(HasSubstr("scripts/hello.js"))));
    // An element that holds no "file" keeps its own words.
    EXPECT_THAT(warnings(greeter(placed() + "<file-list><note/></file-list>")),
                HasSubstr(R"(The element "file-list" is not known and is ignored, with all it holds.)"));

    // Every element and attribute of a translation file that is not read, with the name that is near.
    const auto translated = [](const std::string& file, const std::string& text) {
        return greeter(placed(), "ismultilingual='true' name_resid='title'")
            .file("extension.lbd_Resources/" + file, text);
    };
    const std::pair<PackageBuilder, std::string> translations[] = {
        {translated("de_DE.xml", "<strings><set><str name='title' platform='mac'><val>G</val></str></set></strings>"),
         R"(The attribute "platform" of a "str" in the translations extension.lbd_Resources/de_DE.xml is not known )"
         R"(and is passed over: write "plat". "str" has name, plat.)"},
        {translated("de_DE.xml", "<strings><set><str name='title'><val plat='mac'>G</val></str></set></strings>"),
         R"(The attribute "plat" of a "val" in the translations extension.lbd_Resources/de_DE.xml is not known and is )"
         R"(passed over. "val" has no attributes.)"},
        {translated("de_DE.xml", "<strings><set lang='de_DE'><str name='title'><val>G</val></str></set></strings>"),
         R"(The attribute "lang" of a "set" in the translations)"},
        {translated("de_DE.xml", "<strings><set><str name='title'><value>G</value></str></set></strings>"),
         R"(The "str" named "title" in the translations extension.lbd_Resources/de_DE.xml holds a "value" element, )"
         R"(which is not read: write each text as <val>...</val>.)"},
        {translated("de_DE.xml", "<strings><sets><str name='title'><val>G</val></str></sets></strings>"),
         R"(The translations extension.lbd_Resources/de_DE.xml hold a "sets" element outside a "set", which is not )"
         R"(read: write <strings><set>)"},
        {translated("de_DE/strings.xml", "<strings/>"),
         R"(The translations extension.lbd_Resources hold the folder "de_DE", which is not read: put each locale's )"
         "file, as de_DE.xml, in extension.lbd_Resources itself."},
        {greeter(placed() + "<description resid='desc'/>", "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_DE.xml",
                   "<strings><set><str name='title'><val>Hallo</val></str></set></strings>"),
         R"(The resid "desc" of the descriptor has no "str" in the translations extension.lbd_Resources, so every )"
         R"(locale shows the descriptor's own text: add <str name="desc"><val>...</val></str> to them.)"},
        {translated("de_DE.xml", "<?xml version='1.0' encoding='ISO-8859-1'?>\n<strings><set>\n<str name='title'>"
                                 "<val>Begr\u00fc\u00dfer</val></str></set></strings>"),
         R"(The file extension.lbd_Resources/de_DE.xml of the translations declares encoding="ISO-8859-1", but is )"
         R"(saved in UTF-8 (its line 3 holds letters beyond ASCII), so its texts are read wrong: write )"
         R"(encoding="UTF-8", or leave the declaration out.)"},
        {PackageBuilder()
             .descriptor("<?xml version='1.0' encoding='windows-1252'?>" +
                         descriptorXml("Greeter", "1.0", "<author name='J\u00fcrgen'/>" + placed()))
             .file("hello.js"),
         R"(The descriptor extension.lbd declares encoding="windows-1252", but is saved in UTF-8 (its line 1 holds )"},
        {greeter(fileXml("hello.js ", "$userdatafolder/Greeter")),
         R"(The source "hello.js " ends in a blank, which Windows drops: write source="hello.js".)"},
        {greeter(placed() + "<dependency><product name='Base'/></dependency>"),
         R"(The element "product" of "dependency" names no required extension, and is read as a host of the )"
         R"(extension, as in "products": a "dependency" names an extension as <extension name="Base"/>.)"},
        {translated("de_DE.xml", "<strings><set><str name='title'><val>Sagt <b>Hallo</b></val></str></set></strings>"),
         R"(The "val" of the "str" named "title" in the translations extension.lbd_Resources/de_DE.xml holds the )"
         R"(element "b", which is not read, and only its text is kept: a "val" holds text alone, so write markup )"
         R"(inside CDATA, as in <val><![CDATA[Sagt <b>Hallo</b>]]></val>.)"},
        {greeter(fileXml("hello.js", "$brontel/Configuration/en_US/Commands")),
         R"(The destination "$brontel/Configuration/en_US/Commands" of the file "hello.js" names the locale en_US )"
         R"(after $brontel/Configuration, which stands for the folder of each locale already, so the file goes to )"},
        {greeter(placed() + "<description resid='desc'/>", "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_DE.xml", "<strings><set><str name='title'><val>Hallo</val></str><str "
                                                        "name='title'><val>Sagt Hallo.</val></str></set></strings>"),
         R"(The translations extension.lbd_Resources/de_DE.xml hold more than one "str" named "title", and only the )"
         R"(last is read: name each "str" after the resid of its own text, as the resid "desc" of the descriptor has )"
         "none in this file."},
        {translated("de_DE.xml", "<strings><set><str name='title'><val>Gr\u00fc\u00dfer</val><val>Hallo-Sager</val>"
                                 "</str></set></strings>"),
         R"(The "str" named "title" in the translations extension.lbd_Resources/de_DE.xml has 2 "val" elements, and )"
         R"(only the last is read: keep one, or give the other text a "str" of its own.)"},
        {translated("de_DE.xml", "<strings><set><str name='title' plat='mac'><val>G</val></str></set></strings>"),
         R"(The translations extension.lbd_Resources/de_DE.xml hold the "str" named "title" only with plat="mac", )"
         R"(which this platform passes over, so the locale shows the descriptor's own text: leave plat out, or add )"
         R"(<str name="title" plat="win"><val>...</val></str> beside it.)"},
    };
    for (const auto& [package, warning] : translations)
        EXPECT_THAT(warnings(package), HasSubstr("keltoctl: warning: " + warning)) << warning;
    // The drive is the machine's: C: on Linux, another under Wine.
    EXPECT_THAT(warnings(greeter(fileXml("hello.js", "$brontel/Configuration/en_US/Commands"))),
                HasSubstr(R"(\Users\ann\AppData\Roaming\Corvane\Brontel 2020\de_DE\Configuration\en_US\Commands\)"
                          R"(hello.js: write $brontel/Configuration/Commands, with lang="en_US" on the file for one )"
                          "locale alone.\n"));
    // A folder named like a locale below a token for one folder of all locales is the author's own.
    EXPECT_EQ(warnings(greeter(fileXml("hello.js", "$userdatafolder/en_US"))), "");
    // One text for Windows and one for the Mac share a name, as meant.
    EXPECT_EQ(warnings(translated("de_DE.xml", "<strings><set><str name='title'><val>G</val></str><str name='title' "
                                               "plat='mac'><val>M</val></str></set></strings>")),
              "");
    // Markup inside CDATA is the text of a "val", as meant.
    EXPECT_EQ(warnings(translated("de_DE.xml", "<strings><set><str name='title'><val><![CDATA[Sagt <b>Hallo</b>]]>"
                                               "</val></str></set></strings>")),
              "");
    // A source with a blank at its end is placed, as Windows reads it, so it is not also reported as left out.
    EXPECT_THAT(warnings(greeter(fileXml("hello.js ", "$userdatafolder/Greeter"))), Not(HasSubstr("no \"file\"")));
    // A system file in a folder that the hosts share is as meant.
    EXPECT_EQ(warnings(greeter(fileXml("hello.js", "$sharedextensionfolder", "systemfile='true'"))), "");
    // A reference in single quotes or in a text is read as XML, and so is no news.
    EXPECT_EQ(warnings(greeter(placed() + "<configuration-changes><menu-insert insertAfter='File_Save'><menuitem "
                                          "id='Greeter_Hello' name='Say Hello' command='count &lt; 3 &amp;&amp; "
                                          "hello()'>A &amp; B</menuitem></menu-insert></configuration-changes>")),
              "");
    // A file saved in the encoding that it declares is no news.
    EXPECT_THAT(warnings(translated("de_DE.xml", "<?xml version='1.0' encoding='ISO-8859-1'?><strings><set><str "
                                                 "name='title'><val>Begr\xfc\xdf"
                                                 "er</val></str></set></strings>")),
                Not(HasSubstr("encoding")));
    // Translations that answer every resid, in one locale or another, are no news.
    EXPECT_EQ(warnings(greeter(placed() + "<description resid='desc'><![CDATA[Says hello.]]></description>",
                               "ismultilingual='true' name_resid='title'")
                           .file("extension.lbd_Resources/de_DE.xml",
                                 "<strings><set><str name='title'><val>Hallo</val></str></set></strings>")
                           .file("extension.lbd_Resources/fr_FR.xml",
                                 "<strings><set><str name='desc'><val>Bonjour</val></str></set></strings>")),
              "");
    // An item without an id is not also reported as merged into an element of the id "".
    EXPECT_THAT(warnings(greeter(placed() + "<configuration-changes><menu-insert appendTo='Menu_File'><menuitem "
                                            "name='Hello'/></menu-insert></configuration-changes>")),
                Not(HasSubstr(R"(with the id "")")));
    // A descriptor that is right is no news.
    EXPECT_EQ(warnings(greeter(placed() + "<description><![CDATA[Says hello.]]></description>", "force-quit='false'")),
              ""); // An extension asked for by an attribute of "dependency" is sent to an element of its own.
    EXPECT_THAT(warnings(greeter(placed() + "<dependency extension='Base'/>")),
                HasSubstr(R"(keltoctl: warning: The attribute "extension" of "dependency" is not known and is )"
                          R"(ignored: a "dependency" names each extension in an element of its own, as in )"
                          R"(<dependency><extension name="Base"/></dependency>.)"));
    // Co-authors who write one "author" each would see one of them alone; one "author" naming both is meant.
    EXPECT_THAT(warnings(greeter(placed() + "<author name='Ann Example'/><author name='Bob Example'/>")),
                HasSubstr(R"(keltoctl: warning: The descriptor has more than one "author", and only the last )"
                          R"(("Bob Example") is kept: name them all in one, as in <author name="Ann Example, Bob )"
                          R"(Example"/>.)"));
    EXPECT_EQ(warnings(greeter(placed() + "<author name='Ann Example, Bob Example'/>")), "");
    // A description by its resid alone is empty where no translation is; one with a text of its own is meant.
    const auto describedIn = [](const std::string& description) {
        return greeter(placed() + description, "ismultilingual='true'")
            .file("extension.lbd_Resources/de_DE.xml",
                  "<strings><set><str name='text'><val>Sagt Hallo.</val></str></set></strings>");
    };
    EXPECT_THAT(warnings(describedIn("<description resid='text'/>")),
                HasSubstr(R"(keltoctl: warning: The "description" has a resid and no text of its own, so the locales )"
                          R"(without a translation (en_US) show none: write its text inside it as well, as in )"
                          R"(<description resid="text"><![CDATA[...]]></description>, or add en_US.xml to the )"
                          "translations.\n"));
    EXPECT_EQ(warnings(describedIn("<description resid='text'><![CDATA[Says hello.]]></description>")), "");
    // The Windows extension is added only to a file for every platform.
    const PackageBuilder forWindows =
        PackageBuilder()
            .descriptor(descriptorXml(
                "Greeter", "1.0", fileXml("greet", "$userdatafolder/Greeter", "platform='win' win-extension='.cmd'")))
            .file("greet");
    EXPECT_THAT(warnings(forWindows),
                HasSubstr(R"(keltoctl: warning: The "win-extension" ".cmd" of the file "greet" is not used: it is )"
                          R"(added only to a file without "platform", so leave out platform="win", or name the file )"
                          "greet.cmd.\n"));
    EXPECT_EQ(warnings(PackageBuilder()
                           .descriptor(descriptorXml(
                               "Greeter", "1.0", fileXml("greet", "$userdatafolder/Greeter", "win-extension='cmd'")))
                           .file("greet")),
              "");
    // An editor's backup beside a translation file is passed over, even when it holds what no longer parses.
    const auto withBackups = [](const std::vector<std::string>& backups) {
        PackageBuilder package = greeter(placed(), "ismultilingual='true' name_resid='title'")
                                     .file("extension.lbd_Resources/de_DE.xml",
                                           "<strings><set><str name='title'><val>Gruss</val></str></set></strings>");
        for (const std::string& backup : backups)
            package.file("extension.lbd_Resources/" + backup, "<strings>");
        return package;
    };
    for (const auto& [backup, original] :
         std::vector<std::pair<std::string, std::string>>{{"de_DE.xml~", "de_DE.xml"},
                                                          {"de_DE.xml.bak", "de_DE.xml"},
                                                          {"fr_FR.xml.ORIG", "fr_FR.xml"},
                                                          {".de_DE.xml.swp", "de_DE.xml"},
                                                          {"#de_DE.xml#", "de_DE.xml"},
                                                          {"de_DE~", "de_DE"}}) {
        SCOPED_TRACE(backup);
        EXPECT_THAT(warnings(withBackups({backup})),
                    HasSubstr("keltoctl: warning: The translations extension.lbd_Resources hold \"" + backup +
                              "\", a backup of " + original +
                              " and no translation file (LOCALE.xml), which is not read: leave it out of the "
                              "package.\n"));
    }
    EXPECT_EQ(warnings(withBackups({})), "");
}

TEST_F(Authors, AreWarnedOfValuesThatTakeNoEffect)
{
    // A description whose address the German translation gives.
    const auto describedAt = [](const std::string& address) {
        return greeter(placed() + "<description href='https://example.com/greeter' href_resid='link'/>",
                       "ismultilingual='true'")
            .file("extension.lbd_Resources/de_DE.xml",
                  "<strings><set><str name='link'><val>" + address + "</val></str></set></strings>");
    };
    // A plug-in whose group makes plug-ins of the files that have no type of their own, beside `more` of them.
    const auto sharpenWith = [](const std::string& more) {
        return PackageBuilder()
            .descriptor(descriptorXml("Greeter", "1.0",
                                      "<products><product name='Folvane' version='8'/></products><files "
                                      "default-file-type='plugin'><file source='sharpen.plug' "
                                      "destination='$folvane_user/Plug-ins'/>" +
                                          more + "</files>",
                                      "plugin-manager-type='current-user'"))
            .file("sharpen.plug");
    };
    const std::pair<PackageBuilder, std::string> cases[] = {
        {greeter(placed(), "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_de.xml", "<strings><set/></strings>"),
         R"(The translations "extension.lbd_Resources/de_de.xml" are for the locale "de_de", which no host spells so: )"
         "name the file after a locale as the hosts spell it, as in de_DE.xml."},
        {greeter(placed(), "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_DE.xml", "<strings><set><str name='title'>G</str></set></strings>"),
         R"(The "str" named "title" in the translations extension.lbd_Resources/de_DE.xml holds its text outside a )"
         R"("val", which is not read: write it as <str name="title"><val>...</val></str>.)"},
        {greeter(placed() + "<description><![CDATA[Says hello.]]></description>"
                            "<description><![CDATA[Says hello loudly.]]></description>"),
         R"(The descriptor has more than one "description", and their texts are joined into one: keep one.)"},
        {PackageBuilder()
             .descriptor(descriptorXml("Greeter", "1.0",
                                       "<products version='20'><product name='Brontel'/></products>" + placed()))
             .file("hello.js"),
         R"(The attribute "version" of "products" is not known and is ignored; "products" has none. "version" is an )"
         R"(attribute of "product", "veltrane-extension": write it there.)"},
        {greeter(fileXml("hello.js", "$userdatafolder/\n    Greeter")),
         R"(The destination "$userdatafolder/     Greeter" of the file "hello.js" names a folder whose name begins with )"
         "a blank, which Windows keeps; a line break inside a value counts as a blank."},
        {greeter(placed() + menu("File_Save")),
         R"(The "menuitem" with the id "File_Save" is merged into the element of that id that the host's file has )"
         "already, and adds nothing: give it an id of your own."},
        {PackageBuilder()
             .descriptor(descriptorXml(
                 "Greeter", "1.0",
                 "<products><product name='Strobix' version='12'/></products>" + fileXml("Greet.js", "$strobix/Tools") +
                     "<configuration-changes><toolpanel-changes><toolpanel-item-insert "
                     "name='Greet' position='first'/></toolpanel-changes></configuration-changes>"))
             .file("Greet.js"),
         R"(The "position" of "toolpanel-item-insert", "first", is no number and counts as absent, so the tool goes )"
         "last: give a number, the group counted from 0."},
        {greeter(placed(), "ismultilingual='true' name_resid='title'")
             .file("extension.lbd_Resources/de_DE.xml",
                   "<strings><set><str name='title'><val></val></str></set></strings>"),
         R"(The "str" named "title" in the translations extension.lbd_Resources/de_DE.xml has an empty "val", so the )"
         R"(locale shows the descriptor's own text: write the text inside the "val", as in <str name="title"><val>)"
         "...</val></str>."},
        {greeter(placed() + R"(<configuration-changes><menu-insert insertAfter="File_Save"><menuitem )"
                            R"(id="Greeter_Hello" name="Say Hello" command="hello(&quot;World&quot;) &amp;&amp; 1"/>)"
                            "</menu-insert></configuration-changes>"),
         R"(The "command" of the "menuitem" with the id "Greeter_Hello" holds &amp; and &quot;, which the host reads )"
         "as it stands: a value in double quotes is taken as it is spelt and cannot hold a quote, so write the value "
         R"(in single quotes, as in command='hello("World") &amp;&amp; 1'.)"},
        {greeter(placed() + "<configuration-changes><menu-insert prependTo='File_Save'><menuitem id='Greeter_Hello' "
                            "name='Say Hello'/></menu-insert></configuration-changes>"),
         R"(The "menu-insert" with prependTo="File_Save" puts its "menuitem" inside "File_Save", a "menuitem", which )"
         R"(holds no items: to put it before, write insertBefore="File_Save".)"},
        {greeter(placed() + "<configuration-changes><extensions-changes><extension-insert extension='GRT, GRX' "
                            "description='Greetings'/></extensions-changes></configuration-changes>"),
         R"(The extension " GRX" of the "extension-insert" "GRT, GRX" begins with a blank, which is kept as part of )"
         R"(it: write the extensions apart by commas alone, as in extension="GRT,GRX".)"},
        {greeter(placed() + "<configuration-changes><menu-insert insertBefore='File_Save' skipSeparator='true'>"
                            "<menuitem id='Greeter_Hello' name='Say Hello'/></menu-insert></configuration-changes>"),
         R"(The "menu-insert" with insertBefore="File_Save" has skipSeparator="true", which counts only with )"
         R"("insertAfter": leave it out, or use insertAfter.)"},
        {greeter(placed() + "<configuration-changes><menu-insert insertAfter='File_Save'><menuitem id='Greeter_Hello' "
                            "name='Say Hello' file='$brontel/Configuration/Commands/hello.js'/></menu-insert>"
                            "</configuration-changes>"),
         R"(The attribute "file" of "menuitem" holds $brontel, which is not put in there: a token is put into )"
         R"(destinations alone, and the host reads this value as it is spelt: write it without the token, as the host's )"
         R"(own files give such a value.)"},
        {greeter(placed() + "<configuration-changes><menu-insert insertAfter='File_Save'><menuitem id='Greeter_Hello' "
                            "command='hello()'>Say Hello</menuitem></menu-insert></configuration-changes>"),
         R"(The "menuitem" "Greeter_Hello" has no "name", and the host shows no text of an element: write )"
         R"(name="Say Hello" (its text).)"},
        {describedAt("example.com/de/greeter"),
         R"(The "str" named "link" in the translations extension.lbd_Resources/de_DE.xml gives the "href" of )"
         R"("description" the value "example.com/de/greeter", which is no web address, so the user interface opens )"
         "nothing there for that locale: write it with http:// or https://, as in "
         R"(<val>https://example.com/de/greeter</val>, or name a file of the package with "source_resid".)"},
        {sharpenWith("<file source='readme.txt' destination='$folvane_user/Plug-ins'/>").file("readme.txt"),
         R"(The file "readme.txt" takes the default-file-type="plugin" of its "files", so it is placed and listed as )"
         R"(a native plug-in, which a .txt file is not: give it file-type="ordinary".)"},
    };
    for (const auto& [package, warning] : cases)
        EXPECT_THAT(warnings(package), AllOf(HasSubstr("keltoctl: warning: " + warning), EndsWith("\n"))) << warning;
    // A translated web address, a group of plug-ins alone, and a readme marked as an ordinary file are as meant.
    EXPECT_EQ(warnings(describedAt("https://example.com/de/greeter")), "");
    EXPECT_EQ(warnings(sharpenWith("")), "");
    EXPECT_EQ(warnings(sharpenWith("<file source='readme.txt' destination='$folvane_user/Plug-ins' "
                                   "file-type='ordinary'/>")
                           .file("readme.txt")),
              "");
    // A quote in a value in single quotes is as meant.
    EXPECT_EQ(warnings(greeter(placed() + "<configuration-changes><menu-insert insertAfter='File_Save'><menuitem "
                                          "id='Greeter_Hello' name='Say Hello' command='hello(\"World\")'/>"
                                          "</menu-insert></configuration-changes>")),
              "");
    // A translation left empty is not also reported as missing.
    EXPECT_THAT(warnings(greeter(placed(), "ismultilingual='true' name_resid='title'")
                             .file("extension.lbd_Resources/de_DE.xml",
                                   "<strings><set><str name='title'><val></val></str></set></strings>")),
                Not(HasSubstr("has no \"str\"")));
    // A merge that brings children, and a place that is a number, are no news.
    EXPECT_EQ(warnings(greeter(placed() + "<configuration-changes><menu-insert appendTo='Menu_File'><menu "
                                          "id='Menu_File'><menuitem id='G_H' name='H'/></menu></menu-insert>"
                                          "</configuration-changes>")),
              "");
    // Extensions apart by commas alone, and a blank inside one, are as meant.
    EXPECT_EQ(warnings(greeter(placed() + "<configuration-changes><extensions-changes><extension-insert "
                                          "extension='GRT,GR X' description='Greetings'/></extensions-changes>"
                                          "</configuration-changes>")),
              "");
    // An item put first into a menu, or before an item, is where it was meant.
    for (const char* position : {"prependTo='Menu_File'", "insertBefore='File_Save'"})
        EXPECT_EQ(warnings(greeter(placed() + "<configuration-changes><menu-insert " + position +
                                   "><menuitem id='Greeter_Hello' name='Say Hello'/></menu-insert>"
                                   "</configuration-changes>")),
                  "")
            << position;
    // Passing a separator after an item, a value that begins with "$" but names no token, and a named item with a
    // text are as meant.
    EXPECT_EQ(warnings(greeter(placed() + "<configuration-changes><menu-insert insertAfter='File_Save' "
                                          "skipSeparator='true'><menuitem id='Greeter_Hello' name='Say Hello' "
                                          "command='$price()' file='Commands/hello.js'>Say Hello</menuitem>"
                                          "</menu-insert></configuration-changes>")),
              "");
    expectRefusals({
        {"a colon in a file's name", greeter(fileXml("a:b.js", "$userdatafolder/Greeter")).file("a:b.js"),
         "cannot be unpacked (status -201)",
         R"(The entry "a:b.js" of the package cannot be unpacked: Bad path syntax: the name holds a colon, which )"
         "Windows takes for a drive or refuses in a name: rename it."},
        {"a word for the host's version",
         PackageBuilder()
             .descriptor(descriptorXml("Greeter", "1.0",
                                       "<products><product name='Brontel' version='twenty'/></products>" + placed()))
             .file("hello.js"),
         "(status -411)", "asked for in version twenty or later",
         R"(The "version" of the product "Brontel", "twenty", is no number: give the host's version in numbers, as )"
         R"(in version="20".)"},
        {"an unescaped & in a value", greeter(placed() + "<author name='Ann & Bob'/>"), "is invalid (status -252)",
         R"(holds an "&" that begins no entity: write it as &amp;, outside a CDATA section.)"},
        {"an unescaped & below the changes",
         greeter(placed() + "<configuration-changes>\n<menu-insert appendTo='Menu_File'>\n<menuitem id='G_H'/>\n"
                            "</menu-insert>\n</configuration-changes>\n<author name='A & B'/>"),
         "is invalid (status -252)", "Invalid token in line 6 column"},
        {"a name that ends in a dot",
         greeter(fileXml("hello.", "$userdatafolder/Greeter"))
             .file("hello.")
             .sign(CertificateAuthority().issueForSigner("Ann Example")),
         "(status -402)",
         R"("hello" is not in the signed listing, which names it "hello.": Windows drops a dot or blank at the end )"
         "of a name, so rename that file."},
        {"a transfer mapping without its type",
         greeter(placed() + "<configuration-changes><ftp-extension-map-changes><ftp-extension-insert "
                            "extension='GREET'/></ftp-extension-map-changes></configuration-changes>"),
         "is invalid (status -252)",
         R"(The "ftp-extension-insert" of the configuration changes has no "type": give both the extension and its )"
         R"(transfer type, each one word, as in extension="GREET" type="ascii".)"},
    });
}

TEST_F(Authors, LearnWhereAPieceThatIsOutOfPlaceBelongs)
{
    expectRefusals({
        {"the manifest beside the files, not in HVLX",
         PackageBuilder().file("manifest.xml", manifestXml("com.example.panel", "1.0", "BRTL")).file("index.html"),
         "has neither a descriptor nor a manifest (status -410)",
         R"(only "index.html", "manifest.xml": the manifest of an HTML extension is read from HVLX/manifest.xml )"
         R"(alone, so move "manifest.xml" into the folder HVLX.)"},
        {"one of two extensions that require each other", greeter(placed() + requiring({"Base"})),
         "Greeter needs Base to be installed first (status -407)",
         R"(Greeter requires "Base", which is not installed: install Base first. A requirement goes one way only: if )"
         "Base requires Greeter back, neither can be installed first, so take the requirement out of one of the two."},
        {"the other of them", tool("Base", forHosts({"Brontel"}) + requiring({"Greeter", "Tools"})),
         "Base needs Greeter, Tools to be installed first (status -407)",
         R"(Base requires "Greeter", "Tools", which are not installed: install them first. A requirement goes one way )"
         "only: if one of them requires Base back"},
    });
    const std::string twoFiles = "<products><product name='Brontel' version='20'/></products>" +
                                 fileXml("a/hello.js", "$userdatafolder/Greeter") +
                                 fileXml("b/Hello.js", "$userdatafolder/Greeter");
    // A Folvane plug-in for the current user whose `source` places `file`.
    const auto sharpenIn = [](const std::string& source, const std::string& file) {
        return PackageBuilder()
            .descriptor(descriptorXml("Greeter", "1.0",
                                      "<products><product name='Folvane' version='8'/></products>" +
                                          fileXml(source, "$folvane_user/Plug-ins", "file-type='plugin'"),
                                      "plugin-manager-type='current-user'"))
            .file(file);
    };
    const std::pair<PackageBuilder, std::string> cases[] = {
        {greeter(placed()).file("signatures.xml", "<signatures/>"),
         R"(The package is not signed: it holds "signatures.xml", but the signature is read from )"
         R"("META-INF/signatures.xml" alone.)"},
        {PackageBuilder().descriptor(descriptorXml("Greeter", "1.0", twoFiles)).file("a/hello.js").file("b/Hello.js"),
         R"(The files "a/hello.js" and "b/Hello.js" of the package both go to )"},
        {greeter(placed() + "<configuration-changes><documenttype-insert><documenttype id='Greeter_Doc'/>"
                            "</documenttype-insert></configuration-changes>"),
         R"(The element "documenttype-insert" inside "configuration-changes" is ignored there: it belongs inside )"
         R"("documenttype-changes", so move it there.)"},
        {sharpenIn("Sharpen.plugin/", "Sharpen.plugin/Contents/sharpen.bin"),
         R"(The source "Sharpen.plugin/" of a plug-in ends in "/", so its content goes into Plug-ins without the )"
         R"(folder, and the plug-in list names Plug-ins\Contents: write source="Sharpen.plugin" to place the folder )"
         "itself."},
    };
    for (const auto& [package, warning] : cases)
        EXPECT_THAT(warnings(package), AllOf(HasSubstr("keltoctl: warning: " + warning), EndsWith("\n"))) << warning;
    // A bundle placed as a folder, and a plain folder of plug-ins placed by its content, are meant.
    EXPECT_EQ(warnings(sharpenIn("Sharpen.plugin", "Sharpen.plugin/Contents/sharpen.bin")), "");
    EXPECT_EQ(warnings(sharpenIn("plugins/", "plugins/sharpen.plug")), "");
    // One file placed by two elements loses nothing.
    EXPECT_THAT(warnings(greeter(placed() + placed())), Not(HasSubstr("both go to")));

    const std::string package = fileOf(greeter(placed()));
    expectRefusal({"show", package}, "is not installed (status -406)",
                  "\" is a package: this command takes the name of an installed extension, as keltoctl list shows "
                  "it, and none is installed.");
    ctl({"install", "--yes", package});
    expectRefusal({"remove", package}, "is not installed (status -406)", R"(as keltoctl list shows it: "Greeter".)");
    ctl({"remove", "Greeter"});
    // The text of a description is its content, not an attribute.
    EXPECT_THAT(warnings(greeter(placed() + "<description text='Says hello.'/>")),
                HasSubstr(R"(keltoctl: warning: The attribute "text" of "description" is not known and is ignored: )"
                          R"(the text of a "description" goes inside the element, as in )"
                          "<description><![CDATA[Says hello.]]></description>.\n"));
    EXPECT_THAT(warnings(greeter(placed() + "<license-agreement value='Use it.'/>")),
                HasSubstr("as in <license-agreement><![CDATA[Use it.]]></license-agreement>.\n"));
    EXPECT_THAT(warnings(greeter(placed() + "<description><![CDATA[Says hello.]]></description>")),
                Not(HasSubstr("description")));

    ctl({"install", "--yes", fileOf(tool("Greeter Base", forHosts({"Brontel"})))});
    ctl({"disable", "Greeter Base"});
    expectRefusal({"install", "--yes", fileOf(tool("Hello", forHosts({"Brontel"}) + requiring({"Greeter Base"})))},
                  "Hello needs Greeter Base to be enabled first (status -408)",
                  R"(Greeter Base is installed, and disabled: enable it, as in keltoctl enable "Greeter Base", then )"
                  "install again.");
}

TEST_F(Authors, AreWarnedWhenAnUpdateThatTheyInstallChangesTheSigner)
{
    const CertificateAuthority authority;
    const TrustedRoots roots(machine, authority);
    const Certificate ann = authority.issueForSigner("Ann Example");
    ctl({"install", fileOf(greeter(placed(), {}, "1.0").sign(ann))});
    const std::pair<PackageBuilder, std::string> cases[] = {
        {greeter(placed(), {}, "1.1").sign(authority.issueForSigner("Bob Other")),
         R"(The installed Greeter 1.0 is signed by "Ann Example" (trusted), and this package by "Bob Other" )"
         "(trusted): it replaces the installed version because it is installed by hand, and from now on an update "
         R"(that is downloaded has to be signed by "Bob Other" (trusted). If this is another extension, not a new )"
         R"(version of the installed one, give it a "name" of its own; if you did not mean to change the signer, )"
         "sign the package as the installed version was signed."},
        {greeter(placed(), {}, "1.2").sign(CertificateAuthority().issueForSigner("Ann Example")),
         R"(The installed Greeter 1.1 is signed by "Bob Other" (trusted), and this package by "Ann Example" (not )"
         "trusted)"},
        {greeter(placed(), {}, "1.3"), R"(this package by nobody: it replaces the installed version because it is )"
                                       "installed by hand, and from now on an update that is downloaded is held to no "
                                       "signer."},
    };
    for (const auto& [package, warning] : cases) {
        const Outcome outcome = run("keltoctl.exe", {"install", "--yes", fileOf(package)});
        EXPECT_THAT(outcome, FieldsAre(0, StartsWith("Installed Greeter"),
                                       AllOf(StartsWith("keltoctl: warning: "), HasSubstr(warning), EndsWith(".\n"))))
            << warning;
    }
    // The same signer again is no news, nor is a first signature.
    EXPECT_EQ(ctl({"install", "--yes", fileOf(greeter(placed(), {}, "1.4").sign(ann))}),
              "Installed Greeter 1.4 for Brontel 2020.\n");
    EXPECT_EQ(ctl({"install", "--yes", fileOf(greeter(placed(), {}, "1.5").sign(ann))}),
              "Installed Greeter 1.5 for Brontel 2020.\n");
}

TEST_F(Authors, LearnThatAnUpdateThatIsDownloadedKeepsTheSigner)
{
    const CertificateAuthority authority;
    const TrustedRoots roots(machine, authority);
    LoopbackServer server;
    const std::string updateElement = "<update url='" + server.address("/news.xml") + "'/>";
    server.serve("/news.xml", "<ExtensionUpdateInformation><version>2.0</version><download>" +
                                  server.address("/tool.qbk") + "</download></ExtensionUpdateInformation>");
    server.serve("/tool.qbk", tool("Tool", updateElement, "", "2.0").sign(authority.issueForSigner("Bob")).bytes());
    ctl({"install", fileOf(tool("Tool", updateElement).sign(authority.issueForSigner("Ann Example")))});

    expectRefusal({"update", "Tool"}, "is broken, revoked or not its publisher's (status -402)",
                  R"(The update of Tool is not signed as the installed version is, by "Ann Example" with a trusted )"
                  "certificate: sign it as the installed version was signed.");
    EXPECT_THAT(ctl({"show", "Tool"}), HasSubstr("\nVersion    1.0\n"));
}

TEST_F(Authors, LearnWhatCannotBeInstalledForAllUsers)
{
    const std::string forAll = "cannot be installed for each user in turn; leave out --all-users (status -424)";
    const std::string userFolders =
        "For each user in turn, every file has to go into that user's own folders, and this package places files "
        "outside them: give each destination a token of the user's own, such as $userdatafolder, or install it "
        "without the form for all users.";
    const PackageBuilder plugin =
        PackageBuilder()
            .descriptor(descriptorXml("Greeter", "1.0",
                                      "<products><product name='Folvane' version='8'/></products>" +
                                          fileXml("greeter.plug", "$folvane_user/Plug-ins", "file-type='plugin'"),
                                      "plugin-manager-type='current-user'"))
            .file("greeter.plug");
    ctl({"install", "--yes", fileOf(tool("Base"))});
    const Refusal refusals[] = {
        {"a plug-in", plugin, forAll,
         "A plug-in is installed once for the machine's hosts, not for each user in turn: install it without the form "
         "for all users. A plug-in reaches every user as plugin-manager-type=\"all-users\", with its files where the "
         "host loads plug-ins by itself, such as $folvane/Plug-ins: Kelto then enables it for every user."},
        {"a file in the host's program folder", greeter(fileXml("hello.js", "$brontel/Commands")), forAll, userFolders},
        {"a file in the machine's shared data", greeter(fileXml("hello.js", "$shareddatafolder/Greeter")), forAll,
         userFolders},
        {"a requirement installed for one user alone", greeter(placed() + requiring({"Base"})),
         "Greeter needs Base to be installed first (status -407)",
         R"(An extension that is installed for all users can only require extensions that are installed for all )"
         R"(users too, and "Base" is not: install it for all users first, or install Greeter without the form for )"
         "all users."},
        // One that reaches every user already is told no more.
        {"a plug-in for all users",
         PackageBuilder()
             .descriptor(descriptorXml("Greeter", "1.0",
                                       "<products><product name='Folvane' version='8'/></products>" +
                                           fileXml("greeter.plug", "$folvane/Plug-ins", "file-type='plugin'"),
                                       "plugin-manager-type='all-users'"))
             .file("greeter.plug"),
         forAll,
         "A plug-in is installed once for the machine's hosts, not for each user in turn: install it without the form "
         "for all users.\n"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.mistake);
        expectRefusal({"install", "--all-users", "--yes", fileOf(refusal.package)}, refusal.status, refusal.cause);
    }
    // Files for every user that rest on what this user alone has.
    expectRefusal(
        {"install", "--yes",
         fileOf(PackageBuilder()
                    .descriptor(descriptorXml("Greeter", "1.0",
                                              fileXml("hello.js", "$shareddatafolder/Greeter") + requiring({"Base"})))
                    .file("hello.js"))},
        "(status -417)",
        "Greeter places files for every user of the machine, outside the home folder, and requires Base, "
        "which has all its files in this user's home folder, which the other users lack: place the files of "
        "Greeter in the user's own folders too, or take Base out of its \"dependency\".");
    EXPECT_EQ(ctl({"list"}), "Base  1.0  enabled  Others\n");

    // A disable is one user's, also of what was installed for all users.
    const std::string bobs = platform::nativePath(machine.path("Users/bob"));
    Poco::File(bobs).createDirectories();
    ctl({"install", "--all-users", "--yes", fileOf(greeter(placed()))});
    const Outcome disabled = run("keltoctl.exe", {"disable", "Greeter"});
    EXPECT_EQ(disabled.output, "Disabled Greeter.\n");
    EXPECT_THAT(disabled.errors, StartsWith("keltoctl: warning: Greeter stays enabled for the users bob: disable works "
                                            "for this user's copy alone, so each of them disables it as that user"));
    machine.logOn("bob");
    // Nobody else has it enabled now.
    EXPECT_EQ(ctl({"disable", "Greeter"}), "Disabled Greeter.\n");
    ctl({"remove", "--all-users", "Greeter"});
    // The user that a command runs as is not the one who installed it.
    machine.logOn("ann");
    ctl({"install", "--yes", fileOf(greeter(placed()))});
    machine.logOn("bob");
    expectRefusal({"remove", "Greeter"}, "Greeter is not installed (status -406)",
                  "Greeter is not installed for the user bob, but for the users ann: run it as one of them.");
    machine.logOn("ann");
    // A user who came after an install for all users has no copy of that install.
    ctl({"install", "--all-users", "--yes", fileOf(greeter(placed()))});
    machine.logOn("carol");
    expectRefusal({"show", "Greeter"}, "Greeter is not installed (status -406)",
                  "Greeter is installed for every other user of the machine, ann, bob, who were there before carol: an "
                  "install for all users reaches only the users that the machine has then, so install it again with "
                  "--all-users, which reaches carol too.");
    machine.logOn("ann");
    Poco::File(platform::nativePath(machine.path("Users/carol"))).remove(true);
    Poco::File(bobs).remove(true);
}

/// Mistakes that passed without a word, or were refused with too little of what to change: one or two of each kind.
TEST_F(Authors, LearnWhatToChangeOfValuesFilesSignaturesAnswersAndSettings)
{
    // Greeter 1.0 installed, whose update address announces `announced` with the package of 1.1.
    const auto installWithUpdate = [&](LoopbackServer& server, const std::string& announced) {
        const std::string update = "<update url='" + server.address("/greeter.xml") + "'/>";
        server.serve("/greeter.qbk", greeter(placed() + update, {}, "1.1").bytes());
        server.serve("/greeter.xml", "<ExtensionUpdateInformation><version>" + announced + "</version><download>" +
                                         server.address("/greeter.qbk") + "</download></ExtensionUpdateInformation>");
        ctl({"install", "--yes", fileOf(greeter(placed() + update))});
    };
    const CertificateAuthority authority;
    const TrustedRoots roots(machine, authority);
    const Certificate ann = authority.issueForSigner("Ann Example");
    // As "openssl cms -sign" makes it without -nodetach: the listing stays outside.
    PackageBuilder detached = greeter(placed()).sign(ann);
    const std::string der = fromBase64(cmsOf(detached));
    const auto* start = reinterpret_cast<const unsigned char*>(der.data());
    const std::unique_ptr<CMS_ContentInfo, void (*)(CMS_ContentInfo*)> cms(
        d2i_CMS_ContentInfo(nullptr, &start, static_cast<long>(der.size())), CMS_ContentInfo_free);
    ASSERT_TRUE(cms && CMS_set_detached(cms.get(), 1) == 1);
    std::string withoutContent(static_cast<size_t>(i2d_CMS_ContentInfo(cms.get(), nullptr)), '\0');
    auto* next = reinterpret_cast<unsigned char*>(withoutContent.data());
    i2d_CMS_ContentInfo(cms.get(), &next);
    detached.file("META-INF/signatures.xml", "<signatures><cms>" + toBase64(withoutContent) + "</cms></signatures>");
    const std::string latin1 = "<description><![CDATA[Caf\xE9]]></description>";
    const std::string typedRoot = Poco::Environment::get("KELTO_ROOT");
    const std::string misspeltRoot = platform::nativePath(machine.path("machien"));

    // Without `typed`, with --yes; else keltoctl asks, and reads what was typed until the input ends.
    const auto install = [&](const PackageBuilder& package, const char* typed = nullptr) {
        return [&, package, typed] {
            return run("keltoctl.exe",
                       typed ? Texts{"install", fileOf(package)} : Texts{"install", "--yes", fileOf(package)},
                       typed ? typed : "");
        };
    };
    // With the installed Greeter 1.0 signed by Ann.
    const auto over = [&](const PackageBuilder& package, const char* typed = nullptr) {
        return [&, package, typed] {
            ctl({"install", fileOf(greeter(placed(), {}, "1.0").sign(ann))});
            return install(package, typed)();
        };
    };
    const std::string strobixTool =
        "<products><product name='Strobix' version='12'/></products>" + fileXml("hello.js", "$strobix/Tools") +
        "<configuration-changes><toolpanel-changes><toolpanel-item-insert name='Greet'/></toolpanel-changes>"
        "</configuration-changes>";
#ifndef _WIN32
    // With SSL_CERT_FILE naming `file`, in place of the file of the trusted authority.
    const auto withRootsIn = [&](const std::string& file, const PackageBuilder& package) {
        return [&, file, package] {
            const std::string trusted = Poco::Environment::get("SSL_CERT_FILE");
            setEnvironment("SSL_CERT_FILE", file);
            const Outcome outcome = install(package)();
            setEnvironment("SSL_CERT_FILE", trusted);
            return outcome;
        };
    };
    unsigned char* derRoot = nullptr;
    const int derSize = i2d_X509(authority.certificate().x509.get(), &derRoot);
    writeFile(machine.path("root.der"), std::string(reinterpret_cast<const char*>(derRoot), derSize));
    OPENSSL_free(derRoot);
    const std::string bareRoot = platform::nativePath(machine.path("bare"));
#endif
    // As "openssl cms -sign -nocerts" makes it: the signer's certificate stays outside.
    PackageBuilder withoutCertificate = greeter(placed());
    {
        const std::string listing = digestList(withoutCertificate.tree());
        const std::unique_ptr<BIO, decltype(&BIO_free)> input(
            BIO_new_mem_buf(listing.data(), static_cast<int>(listing.size())), BIO_free);
        const std::unique_ptr<CMS_ContentInfo, void (*)(CMS_ContentInfo*)> signature(
            CMS_sign(ann.x509.get(), ann.key.get(), nullptr, input.get(), CMS_BINARY | CMS_NOCERTS),
            CMS_ContentInfo_free);
        ASSERT_TRUE(signature);
        std::string noCerts(static_cast<size_t>(i2d_CMS_ContentInfo(signature.get(), nullptr)), '\0');
        auto* end = reinterpret_cast<unsigned char*>(noCerts.data());
        i2d_CMS_ContentInfo(signature.get(), &end);
        withoutCertificate.file("META-INF/signatures.xml",
                                "<signatures><cms>" + toBase64(noCerts) + "</cms></signatures>");
    }
    const std::string lowerCaseAnchor = "<configuration-changes><menu-insert appendTo='menu_file'><menuitem "
                                        "id='Greeter_Hello' name='Hello'/></menu-insert></configuration-changes>";
    const auto withSetting = [&](const char* name, const std::string& value, const std::string& restored) {
        return [&, name, value, restored] {
            setEnvironment(name, value);
            const Outcome outcome = run("keltoctl.exe", {"list"});
            setEnvironment(name, restored);
            return outcome;
        };
    };
    const struct {
        const char* mistake;
        std::function<Outcome()> act;
        /// What stands on the standard error: the cause of a refusal, or a warning after "Installed".
        std::string said;
    } cases[] = {
        {"a version with a blank", install(greeter(placed(), {}, "1.0 2")),
         R"(warning: The version "1.0 2" holds a blank: the parts of a version stand apart by points)"},
        {"an icon that the package lacks", install(greeter(placed(), "icon='icon.png'")),
         R"(warning: The "icon", "icon.png", names no file of the package, so the extension has no icon)"},
        {"a file that no file element places", install(greeter(placed()).file("docs/notes.txt")),
         R"(warning: The package holds "docs/notes.txt", which no "file" element places, so the install leaves it )"
         R"(out: place it with a "file" element, or take it out of the package.)"},
        {"a path longer than Windows takes",
         install(greeter(fileXml("hello.js", "$userdatafolder/" + std::string(250, 'g')))),
         R"(characters long: Windows programs take paths of at most 259, so its hosts cannot open it on Windows. )"
         "Shorten the destination"},
        {"a descriptor in Latin-1",
         install(PackageBuilder().descriptor(descriptorXml("Greeter", "1.0", latin1 + placed())).file("hello.js")),
         "is not well-formed XML: Invalid token in line 1 column 75. Its line 1 holds bytes that are no UTF-8: save "
         "it in UTF-8."},
        {"a token of another host", install(greeter(fileXml("hello.js", "$strobix/Tools"))),
         R"(Brontel 2020 has no folder of the token "$strobix", which is a token of Strobix 2020: a file goes there )"
         R"(only for a host that the package names, so name it among the "products" and give the file )"
         R"(products="Strobix", or use a token of Brontel 2020.)"},
        {"a signature without its content", install(detached),
         "the signature carries no content: it was made without -nodetach, so the listing of the files is not in it. "
         "Make META-INF/signatures.xml again"},
        {"a certificate that is not valid yet",
         install(greeter(placed()).sign(authority.issueForSigner("Ann Example", Validity::NotYet)), "n\n"),
         R"(who is not trusted here: the certificate of "Ann Example" is not valid yet: its validity begins later )"
         "than the machine's clock."},
        {"the name of an installed extension of another signer",
         over(greeter(placed(), {}, "1.1").sign(authority.issueForSigner("Bob Other"))),
         R"(If this is another extension, not a new version of the installed one, give it a "name" of its own)"},
        {"a signer out of date, accepted with --yes",
         install(greeter(placed()).sign(authority.issueForSigner("Ann Example", Validity::Expired))),
         R"(warning: The package is signed by "Ann Example", who is not trusted here: the certificate of "Ann )"
         R"(Example" is out of date. It is installed as not trusted because the user accepted that)"},
        {"an update asked about with no input", over(greeter(placed(), {}, "1.1").sign(ann), ""),
         "Greeter is installed already, and the user did not accept that this package replaces it: answer yes to "
         "replace it, or remove Greeter first."},
        {"a requirement in another letter case",
         [&, package = greeter(placed() + requiring({"base"}))] {
             ctl({"install", "--yes", fileOf(tool("Base", forHosts({"Brontel"})))});
             return install(package)();
         },
         R"(An extension is required by its name as it is spelt, letter case included, and installed is "Base")"},
        {"a version asked of a requirement",
         [&, package = greeter(placed() + "<dependency><extension name='Base' version='1.0'/></dependency>")] {
             ctl({"install", "--yes", fileOf(tool("Base", forHosts({"Brontel"})))});
             return install(package)();
         },
         R"(warning: The attribute "version" of "extension" is not known and is ignored: a "dependency" names an )"
         R"(extension by its "name" alone, and any installed version of it counts, so leave "version" out.)"},
        {"a requirement marked as required",
         [&, package = greeter(placed() + "<dependency><extension name='Base' required='true'/></dependency>")] {
             return install(package)();
         },
         R"(warning: The attribute "required" of "extension" is not known and is ignored: every extension that a )"
         R"("dependency" names is required, so leave "required" out.)"},
        {"a removal for oneself of what was installed for all users",
         [&] {
             const std::string bobs = platform::nativePath(machine.path("Users/bob"));
             Poco::File(bobs).createDirectories();
             ctl({"install", "--all-users", "--yes", fileOf(greeter(placed()))});
             const Outcome outcome = run("keltoctl.exe", {"remove", "Greeter"});
             ctl({"remove", "--all-users", "Greeter"});
             Poco::File(bobs).remove(true);
             return outcome;
         },
         "keltoctl: warning: Greeter stays installed for the users bob: remove --all-users removes it for every "
         "user.\n"},
        {"an update whose name is spelt in another letter case",
         [&] {
             ctl({"install", "--yes", fileOf(greeter(placed()))});
             const Outcome outcome =
                 install(PackageBuilder().descriptor(descriptorXml("greeter", "1.1", placed())).file("hello.js"))();
             run("keltoctl.exe", {"remove", "greeter"});
             return outcome;
         },
         R"(warning: "Greeter" is installed too, with a name that differs from "greeter" only in letter case: a name )"
         R"(counts as it is spelt, so this package is no update of it but another extension. For an update, give )"
         R"(the descriptor's "name" as "Greeter", and remove the one that you do not want.)"},
        {"an extension named with its version, as keltoctl list shows it",
         [&] {
             ctl({"install", "--yes", fileOf(greeter(placed()))});
             return run("keltoctl.exe", {"remove", "Greeter 1.0"});
         },
         "keltoctl: Greeter 1.0 is not installed (status -406)\nkeltoctl: An extension is named without its version: "
         "give \"Greeter\".\n"},
        {"a translation file in Latin-1",
         install(greeter(placed(), "ismultilingual='true' name_resid='title'")
                     .file("extension.lbd_Resources/de_DE.xml", "<strings><set><str name='title'><val>Begr\xFC\xDF"
                                                                "er</val></str></set></strings>")),
         "of the translations is not well-formed XML: Invalid token in line 1 column 41. Its line 1 holds bytes that "
         "are no UTF-8: save it in UTF-8."},
        {"a token of one's own in the definition of another",
         install(greeter("<file-tokens><token name='base' definition='$userdocumentfolder/Ann'/><token name='tools' "
                         "definition='$base/Tools'/></file-tokens>" +
                         fileXml("hello.js", "$tools/Greeter"))),
         R"(The token "$base" of "file-tokens" stands in the definition of another token of your own, where it is )"
         R"(not put in: begin each "definition" with a token of the host or the machine)"},
        {"the requirements in a group of their own",
         install(greeter(placed() + "<dependencies><extension "
                                    "name='Base'/></dependencies>")),
         R"(The element "dependencies" is not known and is ignored, with all it holds: write "dependency".)"},
        {"a test version installed before its release",
         [&] {
             // Installed with a warning of it.
             run("keltoctl.exe", {"install", "--yes", fileOf(greeter(placed(), {}, "1.0-beta"))});
             return install(greeter(placed(), {}, "1.0"))();
         },
         "A version that goes on after 1.0, as 1.0-beta does, ranks above it: what follows a part's number is "
         "compared letter by letter, after it."},
        {"a plug-in for a host that loads none",
         install(greeter(fileXml("hello.js", "$userdatafolder/Greeter", "file-type='plugin'"),
                         "plugin-manager-type='current-user'")),
         R"(warning: The root element has "plugin-manager-type", but Brontel 2020 has no list of plug-ins, so no host )"
         R"(loads the files of file-type="plugin" as plug-ins)"},
        {"a tool whose script has another name",
         install(PackageBuilder().descriptor(descriptorXml("Greeter", "1.0", strobixTool)).file("hello.js")),
         R"(warning: The tool "Greet" of the tool panel has no script of its name in "$strobix/Tools", where Strobix )"
         "looks for it: place the tool's script there, named after the tool, as Greet.js."},
        {"a certificate without a common name",
         install(greeter(placed()).sign(authority.issueForSigner("", Validity::Current, "Ann Example"))),
         "warning: The certificate that signed the package has no common name in its subject (OU=Ann Example), so "
         "the signer is shown without a name: make it with one, as with -subj '/CN=Ann Example'."},
        {"a certificate without an extended key usage",
         install(greeter(placed()).sign(
                     authority.issueForSigner("Ann Example", Validity::Current, {}, "critical,digitalSignature", "")),
                 "n\n"),
         R"(the certificate of "Ann Example" is not meant for code signing: it has no extended key usage. Make it )"
         "with extendedKeyUsage=codeSigning (an authority that issues it from a request with openssl x509 -req keeps "
         "the request's extensions only with -copy_extensions copy)."},
        {"the command of another package manager",
         [&] {
             return run("keltoctl.exe", {"uninstall", "Greeter"});
         },
         "keltoctl: there is no command \"uninstall\": write remove\n"},
        {"a command in capitals", [&] { return run("keltoctl.exe", {"List"}); },
         "keltoctl: there is no command \"List\": write list\n"},
        {"a key usage without signing",
         install(greeter(placed()).sign(
             authority.issueForSigner("Ann Example", Validity::Current, {}, "critical,keyEncipherment"))),
         R"(the certificate of "Ann Example" is not meant for code signing: its key usage lacks digitalSignature. Make it )"
         "with keyUsage=digitalSignature, or without keyUsage."},
#ifndef _WIN32 // Windows reads its own store of roots, and KELTO_ROOT is Linux's
        {"a machine without hosts",
         [&] {
             const std::string package = fileOf(greeter(placed()));
             Poco::File(bareRoot).createDirectories();
             setEnvironment("KELTO_ROOT", bareRoot);
             const Outcome outcome = run("keltoctl.exe", {"install", "--yes", package});
             setEnvironment("KELTO_ROOT", typedRoot);
             return outcome;
         },
         R"(this machine has no host installed: a host counts once its installer has listed it in Program Files )"
         R"((x86)\Common Files\Corvane\Corvane RQX\rqx.db)"},
        {"a file of roots that does not exist",
         withRootsIn(platform::nativePath(machine.path("autor.pem")), greeter(placed()).sign(ann)),
         "autor.pem\" that SSL_CERT_FILE names does not exist: correct SSL_CERT_FILE"},
        {"a file of roots in DER",
         withRootsIn(platform::nativePath(machine.path("root.der")), greeter(placed()).sign(ann)),
         "root.der\" that SSL_CERT_FILE names cannot be read, or holds no certificate in PEM"},
#endif
        {"a version that ends in a point", install(greeter(placed(), {}, "1.0.")),
         R"(warning: The version "1.0." has an empty part between its points or after the last one, which the user )"
         R"(is shown as it stands: write it without, as in version="1.0".)"},
        {"a source with a wildcard", install(greeter(fileXml("*.js", "$userdatafolder/Greeter"))),
         R"(A source takes no wildcards: end the path of a folder in "/" to place all that it holds, as in )"
         R"(source="scripts/", or give each file a "file" element.)"},
        {"an id in another letter case", install(greeter(placed() + lowerCaseAnchor)),
         R"(The host's file Menus.xml has no element whose id is "menu_file", but one whose id is "Menu_File": ids )"
         "count letter case, so write it so."},
        {"a host code in lower case",
         install(PackageBuilder()
                     .manifest(manifestXml("com.example.panel", "1.0", "brtl"))
                     .file("index.html", "<p/>")
                     .sign(ann)),
         R"(warning: The Host "brtl" differs in letter case alone from BRTL, the code of )"},
        {"a signature without its signer's certificate", install(withoutCertificate),
         "the signature carries no certificate of its signer: it was made with -nocerts; make it without."},
        {"an option of another package manager",
         [&] {
             return run("keltoctl.exe", {"install", "--force", fileOf(greeter(placed()))});
         },
         "keltoctl: there is no option --force: install replaces an installed version without one, the same version "
         "too, once its question is answered yes, as --yes answers it\n"},
        {"the user as an option",
         [&] {
             return run("keltoctl.exe", {"install", "--user=bob", "greeter.qbk"});
         },
         "keltoctl: there is no option --user=bob: on Linux, KELTO_USER names the user, as in KELTO_USER=bob keltoctl "
         "install FILE, and --all-users installs for every user\n"},
        {"an update for oneself of what was installed for all users",
         [&] {
             const std::string bobs = platform::nativePath(machine.path("Users/bob"));
             Poco::File(bobs).createDirectories();
             ctl({"install", "--all-users", "--yes", fileOf(greeter(placed()))});
             const Outcome outcome = install(greeter(placed(), {}, "1.1"))();
             ctl({"remove", "--all-users", "Greeter"});
             Poco::File(bobs).remove(true);
             return outcome;
         },
         "keltoctl: warning: Other users keep their versions of Greeter: bob (1.0). An install for one user changes "
         "only that user's; to update it for every user, install the package for all users.\n"},
        {"a list for all users",
         [&] {
             return run("keltoctl.exe", {"list", "--all-users"});
         },
         "keltoctl: list cannot be done for all users: it tells of the user that KELTO_USER names, you when it is "
         "unset; run it with KELTO_USER=NAME for another user\n"},
        {"a destination that names the file anew", install(greeter(fileXml("hello.js", "$userdatafolder/G/greet.js"))),
         R"(warning: The destination "$userdatafolder/G/greet.js" of the file "hello.js" ends in "greet.js", a file's )"
         R"(name, so the file goes into a folder of that name, as "$userdatafolder/G/greet.js/hello.js": a )"
         "destination names the folder that the file goes into, and a file keeps its name, so name it greet.js in the "
         "package to place it so."},
        {"a host's token for every host of the package",
         install(PackageBuilder()
                     .descriptor(descriptorXml("Greeter", "1.0",
                                               "<products><product name='Brontel' version='20'/><product "
                                               "name='Strobix' version='12'/></products>" +
                                                   fileXml("hello.js", "$brontel/Configuration/Commands")))
                     .file("hello.js")),
         R"(Strobix 2020 has no folder of the token "$brontel/Configuration", which is a token of Brontel 2020: a )"
         R"(file goes to every host of the package unless its "products" names some, so give it products="Brontel", )"
         "and a file for Strobix 2020 a destination of its own."},
        {"a tool named with its script's extension",
         install(PackageBuilder()
                     .descriptor(descriptorXml("Greeter", "1.0",
                                               "<products><product name='Strobix' version='12'/></products>" +
                                                   fileXml("Greet.js", "$strobix/Tools") +
                                                   "<configuration-changes><toolpanel-changes><toolpanel-item-insert "
                                                   "name='Greet.js'/></toolpanel-changes></configuration-changes>"))
                     .file("Greet.js")),
         R"(warning: The tool "Greet.js" of the tool panel is named with its script's extension, and Strobix adds )"
         R"(".js" to the tool's name to find its script in "$strobix/Tools": name the tool "Greet".)"},
        {"a translation named after no resid",
         install(greeter(placed() + "<description resid='desc'><![CDATA[Says hello.]]></description>",
                         "ismultilingual='true'")
                     .file("extension.lbd_Resources/de_DE.xml",
                           "<strings><set><str name='description'><val>Sagt Hallo.</val></str></set></strings>")),
         R"(warning: The "str" named "description" in the translations extension.lbd_Resources/de_DE.xml answers )"
         R"(no resid of the descriptor, whose resids are "desc": a "str" is named after the resid of its text)"},
        {"changes in a group of one's own",
         install(greeter(placed() + "<configuration-changes><menu-changes><menu-insert appendTo='Menu_File'>"
                                    "<menuitem id='Greeter_Hello' name='Hello'/></menu-insert></menu-changes>"
                                    "</configuration-changes>")),
         R"(warning: The element "menu-changes" of "configuration-changes" is not known and is ignored, with the )"
         R"("menu-insert" that it holds: a "menu-insert" goes right inside "configuration-changes", so take it out )"
         R"(of "menu-changes".)"},
        {"a requirement installed for another host",
         [&] {
             // Not as an update of the Base for Brontel that the cases above leave.
             run("keltoctl.exe", {"remove", "Base"});
             ctl({"install", "--yes", fileOf(tool("Base", forHosts({"Strobix"})))});
             const Outcome outcome = install(greeter(placed() + requiring({"Base"})))();
             ctl({"remove", "Base"});
             return outcome;
         },
         "Base is installed, but not for Brontel 2020, which Greeter is for: a required extension has to be "
         "installed for each host of the extension that requires it, so install Base for that host too, or take the "
         R"(host out of the "products" of Greeter.)"},
        {"a requirement by a name that no extension has",
         [&] {
             ctl({"install", "--yes", fileOf(tool("Base", forHosts({"Brontel"})))});
             const Outcome outcome = install(greeter(placed() + requiring({"Panel"})))();
             ctl({"remove", "Base"});
             return outcome;
         },
         R"(This user has no extension named "Panel", and has "Base": a dependency names an extension as keltoctl )"
         "list shows it, an HTML extension by its bundle id."},
        {"an update of a disabled extension",
         [&] {
             ctl({"install", "--yes", fileOf(greeter(placed()))});
             ctl({"disable", "Greeter"});
             return install(greeter(placed(), {}, "1.1"))();
         },
         "keltoctl: warning: Greeter stays disabled, as it was before this install: keltoctl enable Greeter puts its "
         "files in place.\n"},
        {"a package named without its .qbk",
         [&] {
             std::string package = fileOf(greeter(placed()));
             package.erase(package.size() - 4);
             return run("keltoctl.exe", {"install", "--yes", package});
         },
         "The package beside it is "},
        {"an install for all users that one user refuses",
         [&] {
             const std::string bobs = platform::nativePath(machine.path("Users/bob"));
             Poco::File(bobs).createDirectories();
             ctl({"install", "--yes", fileOf(greeter(placed(), {}, "1.1"))});
             const Outcome outcome =
                 run("keltoctl.exe", {"install", "--all-users", "--yes", fileOf(greeter(placed()))});
             ctl({"remove", "--all-users", "Greeter"});
             Poco::File(bobs).remove(true);
             return outcome;
         },
         "The refusal is another user's: for the users bob the package was installed all the same.\n"},
        {"a user in other letter case", withSetting("KELTO_USER", "Ann", "ann"),
         "keltoctl: KELTO_USER names Ann, and the machine spells that user ann: the catalogue knows a user by his "
         "name as it is spelt, letter case included, so write KELTO_USER=ann\n"},
#ifndef _WIN32
        {"the signer's certificate as the trusted root",
         [&] {
             writeFile(machine.path("ann.pem"), ann.pem());
             const std::string trusted = Poco::Environment::get("SSL_CERT_FILE");
             setEnvironment("SSL_CERT_FILE", platform::nativePath(machine.path("ann.pem")));
             const Outcome outcome = install(greeter(placed()).sign(ann), "n\n")();
             setEnvironment("SSL_CERT_FILE", trusted);
             return outcome;
         },
         R"(; its issuer "Test Root" is neither carried nor trusted (the file that SSL_CERT_FILE names holds the )"
         "root's certificate, not the signer's, and the folder that SSL_CERT_DIR names holds it under its hash name, "
         "which openssl rehash makes)."},
        {"the server of the configuration with its scheme",
         [&] {
             setEnvironment("KELTO_CONFIG_HOST", "http://127.0.0.1:1/");
             const Outcome outcome = run("keltoctl.exe", {"list"});
             unsetenv("KELTO_CONFIG_HOST");
             return outcome;
         },
         "keltoctl: KELTO_CONFIG_HOST is http://127.0.0.1:1/, but it names the server of the product configuration as "
         "host[:port] alone, without a scheme or a path, and is asked over HTTPS: write it as 127.0.0.1:1\n"},
#endif
        {"a machine that does not exist", withSetting("KELTO_ROOT", misspeltRoot, typedRoot),
         "KELTO_ROOT names does not exist: correct KELTO_ROOT, or make the folder for a new machine"},
        {"the translated name of an extension",
         [&] {
             ctl({"install", "--yes",
                  fileOf(greeter(placed(), "ismultilingual='true' name_resid='title'")
                             .file("extension.lbd_Resources/en_US.xml",
                                   "<strings><set><str name='title'><val>Hello Tool</val></str></set></strings>"))});
             return run("keltoctl.exe", {"disable", "Hello Tool"});
         },
         R"(keltoctl: "Hello Tool" is the translated name that the hosts show: give the name of the descriptor, )"
         "\"Greeter\".\n"},
        {"a misspelt name of an extension",
         [&] {
             ctl({"install", "--yes", fileOf(greeter(placed()))});
             return run("keltoctl.exe", {"show", "Greter"});
         },
         "keltoctl: Greter is not installed (status -406)\nkeltoctl: The extensions of this user are \""},
        {"a misspelt command",
         [&] {
             return run("keltoctl.exe", {"instal", "greeter.qbk"});
         },
         "keltoctl: there is no command \"instal\": write install\n"},
        {"a misspelt option",
         [&] {
             return run("keltoctl.exe", {"remove", "--all-user", "Greeter"});
         },
         "keltoctl: there is no option --all-user: write --all-users\n"},
        {"another manager's option to answer yes",
         [&] {
             return run("keltoctl.exe", {"install", "--assume-yes", "x"});
         },
         "keltoctl: there is no option --assume-yes: write --yes\n"},
        {"a setting under another name", withSetting("KELTO_USERNAME", "bob", ""),
         "keltoctl: warning: KELTO_USERNAME is set, but keltoctl reads no setting of that name: write KELTO_USER\n"},
        {"a user who does not exist", withSetting("KELTO_USER", "anne", "ann"),
         "keltoctl: the machine has no user anne that KELTO_USER names, only ann: correct KELTO_USER, or make the "
         "folder Users/anne in KELTO_ROOT for a new user\n"},
        {"the next release under another name",
         [&] {
             ctl({"install", "--yes", fileOf(greeter(placed()))});
             const Outcome outcome =
                 install(PackageBuilder().descriptor(descriptorXml("Greeter Pro", "1.1", placed())).file("hello.js"))();
             run("keltoctl.exe", {"remove", "Greeter Pro"});
             return outcome;
         },
         R"(, which the installed Greeter places too: a package with another name is no update but another )"
         R"(extension, which installs beside it. If this is a new version of Greeter, keep its name, name="Greeter", )"
         R"(and remove "Greeter Pro".)"},
        {"the package itself at the update address",
         [&] {
             LoopbackServer server;
             server.serve("/greeter.qbk", greeter(placed(), {}, "1.1").bytes());
             ctl({"install", "--yes",
                  fileOf(greeter(placed() + "<update url='" + server.address("/greeter.qbk") +
                                 "' method='directlink'/>"))});
             return run("keltoctl.exe", {"updates"});
         },
         R"(/greeter.qbk, answered no update information: it answered a zip archive, such as a package, which is no )"
         "XML. It has to answer an XML document"},
        {"update information of another root element",
         [&] {
             LoopbackServer server;
             server.serve("/news.xml", "<update><version>1.1</version></update>");
             ctl({"install", "--yes",
                  fileOf(greeter(placed() + "<update url='" + server.address("/news.xml") + "'/>"))});
             return run("keltoctl.exe", {"update", "Greeter"});
         },
         R"(/news.xml, answered no update information: it answered an XML document whose root element is "update", )"
         R"(not "ExtensionUpdateInformation". It has to answer an XML document that names the newer version and its )"
         "package, as in <ExtensionUpdateInformation><version>1.1</version><download>https://.../greeter.qbk"
         "</download></ExtensionUpdateInformation>.\n"},
        {"an update address that the server does not have",
         [&] {
             LoopbackServer server;
             ctl({"install", "--yes",
                  fileOf(greeter(placed() + "<update url='" + server.address("/greeter.xml") + "'/>"))});
             return run("keltoctl.exe", {"updates"});
         },
         "/greeter.xml, could not be read (HTTP Exception: 404"},
        // The two below are updated through the update information that they announce.
        {"the package of an update named without its web address",
         [&] {
             LoopbackServer server;
             server.serve("/greeter.xml", "<ExtensionUpdateInformation><version>1.1</version><download>greeter.qbk"
                                          "</download></ExtensionUpdateInformation>");
             ctl({"install", "--yes",
                  fileOf(greeter(placed() + "<update url='" + server.address("/greeter.xml") + "'/>"))});
             return run("keltoctl.exe", {"update", "Greeter"});
         },
         R"(The update information names the package "greeter.qbk" in its "download", which is no web address: )"
         "write it in full, as in <download>https://example.com/greeter-1.1.qbk</download>."},
        {"update information that announces another version than its package's",
         [&] {
             LoopbackServer server;
             installWithUpdate(server, "1.2");
             return run("keltoctl.exe", {"update", "Greeter"});
         },
         R"(/greeter.qbk, is version 1.1: write the package's version in its <version>, as in <version>1.1</version>.)"},
        {"the update check's off switch left in place",
         [&] {
             LoopbackServer server;
             installWithUpdate(server, "1.1");
             const std::string marker = machine.userData("Corvane/Addonry ZQ/Configuration/NoCheckUpdate");
             writeFile(marker, "");
             const Outcome outcome = run("keltoctl.exe", {"updates"});
             Poco::File(platform::nativePath(marker)).remove();
             return outcome;
         },
         R"(\Users\ann\AppData\Roaming\Corvane\Addonry ZQ\Configuration turns the update check off: delete it, )"
         "and the next start looks again."},
#ifndef _WIN32 // KELTO_ROOT is Linux's
        {"a list of the hosts whose tabs an editor turned into blanks",
         [&] {
             const std::string list = "Program Files (x86)/Common Files/Corvane/Corvane RQX/rqx.db";
             std::string hosts = readFile(machine.path(list));
             std::replace(hosts.begin(), hosts.end(), '\t', ' ');
             const std::string root = platform::nativePath(machine.path("tabless"));
             writeFile(machine.path("tabless/" + list), hosts);
             const std::string package = fileOf(greeter(placed()));
             setEnvironment("KELTO_ROOT", root);
             Outcome outcome = run("keltoctl.exe", {"products"});
             const Outcome refused = run("keltoctl.exe", {"install", "--yes", package});
             setEnvironment("KELTO_ROOT", typedRoot);
             EXPECT_THAT(refused.errors,
                         HasSubstr("The product name=\"Brontel\" is asked for, and this machine has no host installed: "
                                   "Program Files (x86)\\Common Files\\Corvane\\Corvane RQX\\rqx.db holds 4 lines "
                                   "with no tab, which name no host: a line is the host's name, a tab,"));
             return outcome;
         },
         R"(warning: This machine has no host but Others, which stands for no host: Program Files (x86)\Common )"
         R"(Files\Corvane\Corvane RQX\rqx.db holds 4 lines with no tab, which name no host: a line is the host's )"
         "name, a tab, the path of its program, a tab and its locales joined by commas, as in brontel-2020-32<TAB>"},
#endif
        {"an https update address whose server's certificate no trusted root signs",
         [&] {
             LoopbackServer server(CertificateAuthority("Stranger").issueForServer());
             ctl({"install", "--yes",
                  fileOf(greeter(placed() + "<update url='" + server.address("/greeter.xml") + "'/>"))});
             const Outcome outcome = run("keltoctl.exe", {"updates"});
             EXPECT_THAT(outcome.errors, Not(HasSubstr("It has to answer")));
             return outcome;
         },
#ifdef _WIN32
         "): put its root among the machine's trusted root certificates.\n"},
#else
         "/greeter.xml, could not be read: the server's certificate is not trusted (SSL Exception: "},
        {"an update address whose server's certificate no trusted root signs, on Linux",
         [&] {
             LoopbackServer server(CertificateAuthority("Stranger").issueForServer());
             ctl({"install", "--yes",
                  fileOf(greeter(placed() + "<update url='" + server.address("/greeter.xml") + "'/>"))});
             return run("keltoctl.exe", {"update", "Greeter"});
         },
         "certificate verify failed): put its root in SSL_CERT_FILE, or in SSL_CERT_DIR and run openssl rehash "
         "there.\n"},
#endif
        {"a translation's text on a line of its own",
         [&] {
             const auto translated = [&](const std::string& val) {
                 return fileOf(greeter(placed(), "ismultilingual='true' name_resid='title'")
                                   .file("extension.lbd_Resources/de_DE.xml",
                                         "<strings><set><str name='title'>" + val + "</str></set></strings>"));
             };
             // A line break inside the text is the author's.
             EXPECT_THAT(run("keltoctl.exe", {"install", "--yes", translated("<val>Sagt\n  Hallo</val>")}).errors,
                         Not(HasSubstr("line break")));
             run("keltoctl.exe", {"remove", "Greeter"});
             return run("keltoctl.exe", {"install", "--yes",
                                         translated("\n      <val>\n        Begr\xC3\xBC\xC3\x9F"
                                                    "er\n      </val>\n")});
         },
         R"(warning: The "val" of the "str" named "title" in the translations extension.lbd_Resources/de_DE.xml )"
         "begins or ends with a line break and blanks, which the text keeps: write it as <val>Begr\xC3\xBC\xC3\x9F"
         "er</val>, without a line break after <val> or before </val>.\n"},
        {"a package made of a folder named with a \"/\" at its end",
         [&] {
             // A file of that name that the signature lists is the author's own.
             EXPECT_THAT(run("keltoctl.exe", {"install", fileOf(greeter(placed()).file(".txt").sign(ann))}),
                         FieldsAre(0, StartsWith("Installed "), Not(HasSubstr("at its end"))));
             run("keltoctl.exe", {"remove", "Greeter"});
             return install(greeter(placed()).file(".txt").sign(ann).file(".cms"))();
         },
         R"(the package holds ".cms" and ".txt" at its top: the folder's name was given with a "/" at its end, so )"
         "the listing, the signature and the package were written into the folder as .txt, .cms and .qbk. Delete "
         "these three from the folder, and give the folder's name without the \"/\". Sign the package again"},
        {"a requirement that another user installed for himself",
         [&, package = greeter(placed() + requiring({"Base"}))] {
             const std::string user = Poco::Environment::get("KELTO_USER");
             const std::string bobs = platform::nativePath(machine.path("Users/bob"));
             Poco::File(bobs).createDirectories();
             const auto asBob = [&](const Texts& arguments) {
                 setEnvironment("KELTO_USER", "bob");
                 run("keltoctl.exe", arguments);
                 setEnvironment("KELTO_USER", user);
             };
             asBob({"install", "--yes", fileOf(tool("Base", forHosts({"Brontel"})))});
             const Outcome outcome = install(package)();
             asBob({"remove", "Base"});
             // Where nobody has it, nobody else is named.
             EXPECT_THAT(install(package)().errors, AllOf(HasSubstr("\"Base\", which is not installed: install Base "
                                                                    "first"),
                                                          Not(HasSubstr("bob"))));
             Poco::File(bobs).remove(true);
             return outcome;
         },
         "Base is installed for bob alone: install it as ann, or for all users with --all-users.\n"},
        {"a configuration server that speaks plain HTTP",
         [&] {
             // A server of another protocol is not taken for one of plain HTTP.
             LoopbackServer other;
             other.answerEveryConnection("SSH-2.0-Other\r\n");
             EXPECT_THAT(
                 configurationWarning(other.host()),
                 AllOf(HasSubstr("the server there does not speak TLS (SSL Exception: "), Not(HasSubstr("HTTP"))));
             LoopbackServer plain;
             plain.answerEveryConnection("HTTP/1.0 400 Bad request\r\n\r\n");
             return Outcome{0, "", configurationWarning(plain.host())};
         },
         "which KELTO_CONFIG_HOST names: the server there answers in plain HTTP, without TLS, as a server of http:// "
         "addresses does, and the configuration is downloaded over https alone, so the configuration that the "
         "machine has is used: name a server of https in KELTO_CONFIG_HOST, or leave it out.\n"},
    };
    for (const auto& [mistake, act, said] : cases) {
        SCOPED_TRACE(mistake);
        const Outcome outcome = act();
        EXPECT_THAT(outcome.errors, HasSubstr(said));
        // A refusal leaves the standard output clean; what was installed goes again.
        if (outcome.exitCode != 0) {
            EXPECT_EQ(outcome.output, "");
        }
        run("keltoctl.exe", {"remove", "Greeter"});
    }
    // Neither refusal made what the setting named.
    EXPECT_FALSE(Poco::File(misspeltRoot).exists());
    EXPECT_FALSE(exists(machine.path("Users/anne")));
#ifndef _WIN32
    // LC_ALL comes before LANG, as for every program of the system.
    setEnvironment("LC_ALL", "de_DE.UTF-8");
    ctl({"install", "--yes",
         fileOf(greeter(placed(), "ismultilingual='true' name_resid='title'")
                    .file("extension.lbd_Resources/de_DE.xml",
                          "<strings><set><str name='title'><val>Hallo</val></str></set></strings>"))});
    EXPECT_THAT(ctl({"show", "Greeter"}), StartsWith("Name       Hallo\n"));
    unsetenv("LC_ALL");
#endif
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
    const std::string below = platform::nativePath(machine.path("work/sub"));
    const std::string made = platform::nativePath(machine.path("work/machien"));
    setEnvironment("KELTO_ROOT", typo);
    EXPECT_THAT(run("keltoctl.exe", {"list"}),
                FieldsAre(1, "",
                          "keltoctl: the machine " + typo +
                              " that KELTO_ROOT names does not exist: correct KELTO_ROOT, or make the folder for a new "
                              "machine\n"));
    EXPECT_FALSE(Poco::File(typo).exists());
    // A relative one is read from the folder that keltoctl runs in: from a folder below it, the machine is not found.
    Poco::File(below).createDirectories();
    Poco::File(made).createDirectories();
    setEnvironment("KELTO_ROOT", "machien");
    EXPECT_THAT(
        runIn(below, "keltoctl.exe", {"list"}),
        FieldsAre(1, "",
                  "keltoctl: the machine machien that KELTO_ROOT names does not exist: correct KELTO_ROOT, or "
                  "make the folder for a new machine (it is a relative path, read from the folder that keltoctl "
                  "runs in, " +
                      below +
                      ", and names a machine there only from a folder above: give its full path, as "
                      "in export KELTO_ROOT=\"" +
                      made + "\")\n"));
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
