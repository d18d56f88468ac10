// What is refused, what the caller is asked, and what it is told.
#include "Extension/LifeTest.h"

using namespace kelto_test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using Validation = LifeTest;

namespace {

// The products are the only thing that matters here: the package places no files.
PackageBuilder forProducts(const std::string& products, const std::string& name = "A")
{
    return PackageBuilder().descriptor(descriptorXml(name, "1", "<products>" + products + "</products><files/>"));
}

} // namespace

TEST_F(Validation, SaysWhichHostIsMissing)
{
    // The tag is left open, so that each use can add required='true' or close it as it is. No
    // Brontel of the sample machine is within 21 to 22.
    const std::string tooNew = "<product name='Brontel' version='21' maxversion='22' platform='win' bit='32'";
    expectRefused(forProducts(tooNew + " required='true'/>"), KELTO_E_REQUIRED_PRODUCT_VERSION);
    Texts details;
    for (const char* key : {"Name", "Version", "MaxVersion", "VersionLeftOpen", "VersionRightOpen", "Platform", "Bit"})
        details.push_back(returnData(std::string("product") + key));
    // The platform and the bits come back as the library's numbers: "win" as 2 and "32" as 1.
    // Neither end of the range is open.
    EXPECT_THAT(details, ElementsAre("Brontel", "21", "22", "0", "0", "2", "1"));

    // When no product fits, the first one listed is reported, not the Brontel of the wrong
    // version.
    expectRefused(forProducts("<product familyname='None'/>" + tooNew + "/>"), KELTO_E_NO_SUPPORTED_PRODUCT);
    EXPECT_EQ(returnData("productName"), "None");
    expectRefused(forProducts("<product name='Strobix'/><product name='None' required='true'/>"),
                  KELTO_E_REQUIRED_PRODUCT_MISSING);
    // Here the name of the extension is what is refused: the same product is accepted for other
    // names.
    expectRefused(forProducts("<product name='Brontel'/>", "Brontel Legacy Sync"), KELTO_E_BLOCKED);
    EXPECT_EQ(returnData("productDisplayName"), "Brontel 2020");

    // A product that is not required may be missing as long as another one fits. With no files to
    // place, the stored package is the only change.
    installed(forProducts(tooNew + "/><product familyname='Layout'/>"));
    EXPECT_EQ(changes(), (Tree{{kMachineStore + "Shared/*.qbk", "1"}}));
}

TEST_F(Validation, RefusesWhatIsNoPackage)
{
    const auto installPath = [](const std::string& path) {
        return KeltoInstallExtension(path.c_str(), nullptr, nullptr);
    };
    EXPECT_EQ(installPath(machine.path("none.qbk")), KELTO_E_FILE_NOT_FOUND);
    EXPECT_EQ(returnData("msgfilepathsource"), machine.path("none.qbk"));
    EXPECT_EQ(installPath(machine.path("Users")), KELTO_E_PACKAGE_UNREADABLE);
    // The same package is refused as .zip and accepted as .QBK: the suffix counts, its case does
    // not.
    EXPECT_EQ(installPath(requiring("A").write(machine.path("a.zip"))), KELTO_E_NOT_A_PACKAGE);
    EXPECT_EQ(installPath(requiring("A").write(machine.path("a.QBK"))), KELTO_OK);

    expectRefused(PackageBuilder().file("a.txt"), KELTO_E_NO_DESCRIPTOR);
    expectRefused(forBrontel("B", "1", "<files/>", "ismultilingual='true'"), KELTO_E_RESOURCES_MISSING);
    // Signed first and altered afterwards. Without the signature file it counts as unsigned, while
    // a file added after signing makes the signature a bad one.
    const PackageBuilder html = htmlPackage("panel", "1", {});
    expectRefused(PackageBuilder(html).without("META-INF/signatures.xml"), KELTO_E_HTML_EXTENSION_UNSIGNED);
    expectRefused(PackageBuilder(html).file("added"), KELTO_E_BAD_SIGNATURE);
    // A stray part of a counter-signature takes nothing away: the package keeps its own signature.
    EXPECT_EQ(install(PackageBuilder(html).file("META-INF_Bazlo/")), KELTO_OK);
}

// What a package names can end a line of the log, forge the next one or steer the terminal that shows it.
TEST_F(Validation, WritesOutInTheLogWhatCannotBeSeenOfWhatAPackageNames)
{
    // The name holds an escape sequence, a line break and a byte that is not valid UTF-8.
    // Unpacking fails on it, and the log has to name the file all the same.
    expectRefused(requiring("A").file("\x1b[2J\r\n[Error] forged\xff"), KELTO_E_UNPACK_FAILED);
    // U+202E turns the direction of the text that follows. The name is allowed, so the install
    // succeeds and only the log writes the character out.
    installed(requiring("B\u202etxt.exe"));
    const std::string log = logText();
    EXPECT_THAT(log, HasSubstr("decompressing file: \\x1b[2J\\r\\n[Error] forged\\xff: "));
    EXPECT_THAT(log, HasSubstr("B\\u202etxt.exe"));
    EXPECT_THAT(log, Not(HasSubstr("\u202e")));
    // Each line ends as the system ends lines, with a carriage return before the line feed on Windows, and no other.
    std::string lines = log;
    // Takes the carriage return out of each CR LF pair. One that stands alone stays and fails the
    // check below.
    for (size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at))
        lines.erase(at, 1);
    EXPECT_EQ(lines.find_first_of("\x1b\r"), std::string::npos);
    EXPECT_THAT(log, Not(HasSubstr("\n[Error] forged")));
}

TEST_F(Validation, WantsRequiredExtensionsPresentEnabledAndAsWidelyInstalled)
{
    const int required = installed(requiring("R"));
    // R is there, so only X and Y are reported, numbered from 0 in the order of the descriptor.
    expectRefused(requiring("A", {"X", "R", "Y"}), KELTO_E_REQUIRED_MISSING);
    EXPECT_EQ(returnData("toBeProcessedExtensionName0") + returnData("toBeProcessedExtensionName1"), "XY");
    // A file in $installfolder makes this an extension for the whole machine, and R is installed
    // for one user only.
    const std::string perMachine = fileXml("a", "$installfolder") + "<dependency><extension name='R'/></dependency>";
    expectRefused(forBrontel("A", "1", perMachine).file("a"), KELTO_E_DEPENDENCY_SCOPE);
    // Naming a requirement twice is no error.
    installed(requiring("Twice", {"R", "R"}));
    ASSERT_EQ(disable(required), KELTO_OK);
    expectRefused(requiring("A", {"R"}), KELTO_E_REQUIRED_DISABLED);
    EXPECT_EQ(returnData("toBeProcessedExtensionName0"), "R");
}

TEST_F(Validation, AnUpdateKeepsItsKindAndRequirementsAndIsNotOlder)
{
    installed(requiring("R"));
    installed(requiring("A"));
    // Three updates of A 1.0, each refused for one reason: a lower version, an added requirement,
    // and another kind of extension under the same name. The last has a higher version, which does
    // not help it.
    expectRefused(forBrontel("A", "0.9", "<files/>"), KELTO_E_DOWNGRADE);
    expectRefused(requiring("A", {"R"}), KELTO_E_REQUIREMENTS_CHANGED);
    expectRefused(forBrontel("A", "2", "<files/>", "plugin-manager-type='current-user'"), KELTO_E_NAME_CONFLICT);
    EXPECT_EQ(returnData("productDisplayName0"), "Brontel 2020");
}

TEST_F(Validation, AsksInOrderAndARefusalChangesNothing)
{
    const PackageBuilder package =
        forBrontel("A", "1", "<license-agreement><![CDATA[Terms]]></license-agreement><files/>", "force-quit='true'");
    installed(package);
    // Other values may come in between; these must be among them.
    EXPECT_THAT(caller.progress[KELTO_PHASE_INSTALL], testing::IsSupersetOf({30, 37, 40, 44, 47, 93, 96, 100}));

    // The host runs until the pointer is reset.
    auto host = machine.run(kBrontel);
    expectRefused(package, KELTO_E_HOST_RUNNING);
    caller.questions.clear();
    // Closes the host at the second question. The library looks again after each answer, so
    // "running" stands twice in the list below.
    caller.onRunningHosts = [&, asked = 0]() mutable {
        if (++asked == 2)
            host.reset();
        return 0;
    };
    installed(package);
    // The conflict comes last, and it is asked because the package is already installed.
    EXPECT_THAT(caller.questions, ElementsAre("license A", "signature 4", "running 0 Brontel 2020",
                                              "running 0 Brontel 2020", "conflict A"));

    // The answers are turned to no from the last question to the first, and the earlier ones stay
    // refused. The status thus shows each time that the earliest refusal decides.
    caller.acceptsConflict = false;
    expectRefused(package, KELTO_E_OVERWRITE_REFUSED);
    caller.acceptsSignature = false;
    expectRefused(package, KELTO_E_SIGNATURE_REFUSED);
    caller.acceptsLicense = false;
    expectRefused(package, KELTO_E_LICENSE_REFUSED);
}

TEST_F(Validation, ARunningHostHoldsUpEveryChangeOfState)
{
    const int handle = installed(forBrontel("A", "1", "<files/>", "requires-restart='true'"));
    auto host = machine.run(kBrontel);
    EXPECT_EQ(disable(handle), KELTO_E_HOST_RUNNING);
    EXPECT_EQ(KeltoRemoveExtension(handle, nullptr), KELTO_E_HOST_RUNNING);
    host.reset();
    ASSERT_EQ(disable(handle), KELTO_OK);

    // The host is started while the files are being placed.
    caller.onProgress = [&](int, int percent) {
        // The check for a running host has passed by then. The test of `host` keeps it from being
        // started again at every later report.
        if (percent > 80 && !host)
            host = machine.run(kBrontel);
        return false;
    };
    // The enable is carried out and asks for a restart: the extension counts as enabled, but no
    // handle is reported.
    EXPECT_EQ(enable(handle), KELTO_RESTART_NEEDED);
    EXPECT_THAT(handled(), IsEmpty());
    EXPECT_EQ(enabledState(handle), 1);
}

TEST_F(Validation, ShowsTheTextsOfTheLibrarysLocale)
{
    restartAs("ann", "de_DE");
    // The licence has both a resource and a text of its own; the description has only its text.
    const std::string texts = "<description href='h'><![CDATA[plain]]></description>"
                              "<license-agreement resid='l' href='lh'><![CDATA[terms]]></license-agreement><files/>";
    const PackageBuilder package =
        forBrontel("A", "1", texts, "ismultilingual='true' name_resid='n'")
            .file("extension.lbd_Resources/de_DE.xml",
                  "<r><set><str name='n'><val>Werkzeug</val></str><str name='l'><val>AGB</val></str></set></r>");
    installed(package);
    // The German text of the resource replaces "terms", and the name is the translated one. The
    // description keeps "plain", as it names no resource.
    EXPECT_THAT(caller.license, ElementsAre("AGB", "lh", "Werkzeug", "h", "", "plain"));
    installed(package);
    EXPECT_EQ(caller.questions.back(), "conflict Werkzeug");
}

TEST_F(Validation, AsksAboutALicenceOnlyWhenThePackageHasOne)
{
    // A link alone makes a licence too, and a description does not.
    const std::map<std::string, bool> asked = {
        {"", false},
        {"<description><![CDATA[About]]></description>", false},
        {"<license-agreement><![CDATA[Terms]]></license-agreement>", true},
        {"<license-agreement href='https://example.invalid/terms'/>", true},
    };
    // Turns the question into a refusal, so the status shows whether it was asked.
    caller.acceptsLicense = false;
    for (const auto& [body, refused] : asked) {
        caller.questions.clear();
        EXPECT_EQ(install(forBrontel("A", "1", body + "<files/>")), refused ? KELTO_E_LICENSE_REFUSED : KELTO_OK)
            << body;
        EXPECT_EQ(caller.questions.empty() || caller.questions.front() != "license A", !refused) << body;
        // The accepted cases leave A installed. It is removed so that the next case is a first
        // install again.
        if (const int handle = handleOf("A")) {
            ASSERT_EQ(remove(handle), KELTO_OK);
        }
    }
}

TEST_F(Validation, AsksAboutEverySignerThatIsNotKnownToBeTrusted)
{
    const CertificateAuthority authority;
    const PackageBuilder signedPackage = requiring("A").file("mimetype", "m").sign(authority.issueForSigner("Vendor"));
    // Without these two callbacks only questions about the signature are recorded, though A is
    // installed over itself several times.
    caller.callbacks.confirmLicense = nullptr;
    caller.callbacks.confirmConflict = nullptr;
    const auto outcome = [&](const PackageBuilder& package) {
        caller.questions.clear();
        // No status has this value, so it would show if the call left the variable alone.
        int32_t type = 99;
        KeltoGetExtensionSignatureStatus(installed(package), &type);
        return std::pair(type, caller.questions);
    };

    // The authority is trusted from here on, so its signer needs no question.
    const TrustedRoots roots(machine, authority);
    EXPECT_EQ(outcome(signedPackage), std::pair(1, Texts{}));
    // Builds a complete counter-signature: the package's own signature and mimetype move to the
    // names with _Bazlo, and others take their place. The verdict still comes from the signature
    // that was moved.
    const PackageBuilder counterSigned =
        PackageBuilder(signedPackage)
            .file("META-INF_Bazlo/signatures.xml", signedPackage.tree().at("META-INF/signatures.xml"))
            .files({{"mimetype_Bazlo", "m"}, {"mimetype", "store"}, {"META-INF/signatures.xml", "store"}});
    EXPECT_EQ(outcome(counterSigned), std::pair(1, Texts{}));
    // Without the rest of a counter-signature the package is judged by its own, which stays where it is.
    for (const Tree& stray : {Tree{{"META-INF_Bazlo/signatures.xml", "store"}},
                              Tree{{"META-INF_Bazlo/other.xml", "store"}, {"mimetype_Bazlo", "m"}}})
        EXPECT_EQ(outcome(requiring("A").file("mimetype", "m").files(stray).sign(authority.issueForSigner("Vendor"))),
                  std::pair(1, Texts{}));

    // OpenSSL takes its trusted roots from this file, and nothing has written it. When trust
    // cannot be established the user is asked, and the extension is not taken for trusted.
    setEnvironment("SSL_CERT_FILE", machine.path("unreadable.pem"));
    EXPECT_EQ(outcome(signedPackage), std::pair(-1, Texts{"signature 2 Vendor"}));
}
