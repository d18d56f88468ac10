#include "Package/SignatureFixture.h"

#include <openssl/x509.h>

namespace kelto_test {
namespace {

using namespace CORVANE_KELTO;
using testing::FieldsAre;
using testing::HasSubstr;
using testing::Not;

const std::string kSignatureFile = "META-INF/signatures.xml";

const Outcome kUntrusted{kOk, KELTO_SIGNATURE_UNTRUSTED};
const Outcome kRevoked{kBadSignature, KELTO_SIGNATURE_REVOKED};

TEST_F(SignatureTest, AcceptsAnUnsignedPackageAsSuch)
{
    EXPECT_EQ(verify(sample().file("META-INF/other.xml")), Outcome(kOk, KELTO_SIGNATURE_NONE));
    EXPECT_THAT(signer, FieldsAre("old", "old", "old", ""));
}

TEST_F(SignatureTest, GivesTheNamesOfATrustedSigner)
{
    const Certificate certificate = authority.issueForSigner("Åsa, Ltd", Validity::Current, "Tools");
    EXPECT_EQ(verify(sample().file("large", std::string(512 * 1024, 'x')).sign(certificate)), kTrusted);
    EXPECT_THAT(signer, FieldsAre("CN=Åsa\\, Ltd,OU=Tools", "Åsa, Ltd", "Tools", ""));
    EXPECT_THAT(logText(), HasSubstr("CSignatureValidator::verifySignature: no timestamp is present!"));

    EXPECT_EQ(verify(sample().sign(ann)), kTrusted);
    EXPECT_THAT(signer, FieldsAre("CN=Ann", "Ann", "", ""));
}

// A host's program checks packages for as long as it runs, and may check thousands of them.
TEST_F(SignatureTest, ChecksAsOftenAsAProgramAsks)
{
    const std::string folder = unpack(sample().sign(ann));
    for (int check = 0; check < 1500; ++check)
        ASSERT_EQ(verifyFolder(folder), kTrusted) << "check " << check;
}

TEST_F(SignatureTest, TrustsOnlyACurrentCodeSigningChainToATrustedRoot)
{
    const CertificateAuthority intermediate("Intermediate", authority);
    const CertificateAuthority namesake;
    const Certificate bob = intermediate.issueForSigner("Bob");

    EXPECT_EQ(verify(sample().sign(bob, intermediate.certificate().pem())), kTrusted);
    EXPECT_THAT(logged(), Not(HasSubstr("not trusted")));
    EXPECT_EQ(verify(sample().sign(bob)), kUntrusted);
    EXPECT_EQ(signer.cn, "Bob");

    const std::string noChain = "not trusted: no chain leads from \"Bob\" to a trusted root";
    const std::pair<PackageBuilder, std::string> untrusted[] = {
        {sample().sign(bob), noChain},
        {sample().sign(namesake.issueForSigner("Bob"), namesake.certificate().pem()), noChain},
        {sample().sign(authority.issueForSigner("Bob", Validity::Expired)),
         "not trusted: the certificate of \"Bob\" is out of date"},
        {sample().sign(authority.issueForServer()), "is not meant for code signing"},
        {sample().sign(authority.certificate()), "is not meant for code signing"},
    };
    for (const auto& [package, reason] : untrusted) {
        EXPECT_EQ(verify(package), kUntrusted) << reason;
        EXPECT_THAT(logged(), HasSubstr("[Warning]")) << reason;
        EXPECT_THAT(logged(), HasSubstr(reason));
    }
}

TEST_F(SignatureTest, KnowsTheMakerByATrustedCertificateAlone)
{
    EXPECT_EQ(verify(sample().sign(authority.issueForSigner("Corvane Software"))), Outcome(kOk, KELTO_SIGNATURE_MAKER));
    EXPECT_EQ(verify(sample().sign(authority.issueForSigner("corvane software"))), kTrusted);
    EXPECT_EQ(verify(sample().sign(CertificateAuthority("Stranger").issueForSigner("Corvane Software"))),
              Outcome(kBadSignature, KELTO_SIGNATURE_UNDETERMINED));

    const Certificate impostor = authority.issueForSigner("");
    const unsigned char name[] = "Corvane Software\0.example";
    X509_NAME_add_entry_by_NID(X509_get_subject_name(impostor.x509.get()), NID_commonName, V_ASN1_UTF8STRING, name,
                               sizeof name - 1, -1, 0);
    X509_sign(impostor.x509.get(), authority.certificate().key.get(), EVP_sha256());
    EXPECT_EQ(verify(sample().sign(impostor)), kInvalid);
}

TEST_F(SignatureTest, RefusesARevokedCertificate)
{
    const CertificateAuthority intermediate("Intermediate", authority);
    const PackageBuilder byBob = sample().sign(intermediate.issueForSigner("Bob"), intermediate.certificate().pem());
    const Certificate expired = authority.issueForSigner("Cid", Validity::Expired);

    EXPECT_EQ(verify(sample().sign(ann, authority.revoke(ann).pem())), kRevoked);
    EXPECT_THAT(signer, FieldsAre("old", "old", "old", ""));
    EXPECT_THAT(logged(), HasSubstr("CSignatureValidator::verifySignature: the certificate of \"Ann\" is revoked"));
    EXPECT_EQ(verify(sample().sign(ann, authority.revoke(expired).pem())), kTrusted);
    EXPECT_EQ(verify(sample().sign(ann, CertificateAuthority().revoke(ann).pem())), kTrusted) << "a forged list";

    roots.add(authority.revoke(expired).pem());
    EXPECT_EQ(verify(sample().sign(expired)), kRevoked);
    EXPECT_EQ(verify(byBob), kTrusted);
    roots.add(authority.revoke(intermediate.certificate()).pem());
    EXPECT_EQ(verify(byBob), kRevoked);
    EXPECT_THAT(logged(), HasSubstr("the certificate of \"Intermediate\" is revoked"));
}

TEST_F(SignatureTest, LeavesTheTypeOpenWhenTheRootsCannotBeRead)
{
    setEnvironment("SSL_CERT_FILE", machine.path("missing.pem"));
    EXPECT_EQ(verify(sample().sign(ann)), Outcome(kOk, KELTO_SIGNATURE_UNDETERMINED));
    EXPECT_EQ(signer.cn, "Ann");
}

TEST_F(SignatureTest, FindsEveryChangeToTheFiles)
{
    const auto signedSample = [&] { return sample().sign(ann); };
    // A file that the listing lacks may be one that zip kept of an earlier package.
    const std::string kept = ", though it names other files of the package: if this file is gone from the package's "
                             "folder, zip kept it from the earlier package, so delete the package's .qbk before you "
                             "zip again (zip adds to an archive that exists)";
    const std::pair<PackageBuilder, std::string> packages[] = {
        {signedSample().file("lib/å b.txt", "B"), "\"lib/å b.txt\" was changed after it was signed"},
        {signedSample().file("lib/new"), "\"lib/new\" is not in the signed listing" + kept},
        {signedSample().file("META-INF/new"), "\"META-INF/new\" is not in the signed listing" + kept},
        {signedSample().file("lib/" + kSignatureFile),
         "\"lib/META-INF/signatures.xml\" is not in the signed listing" + kept},
        {signedSample().without("empty"), "\"empty\" is in the signed listing, but not in the package"},
        {signedSample().without("empty").file("empty/"), "\"empty\" is in the signed listing, but not in the package"},
        {signedSample().without("empty").file("Empty"),
         "\"Empty\" is not in the signed listing, which spells it \"empty\""},
    };
    for (const auto& [package, difference] : packages) {
        EXPECT_EQ(verify(package), kInvalid) << difference;
        EXPECT_THAT(logged(), HasSubstr("sign_status is 4!")) << difference;
        EXPECT_THAT(logged(),
                    HasSubstr("sign_status 4 means that the package's files are not those that were signed: " +
                              difference + "\n"));
    }
    EXPECT_THAT(signer, FieldsAre("old", "old", "old", ""));
}

TEST_F(SignatureTest, FindsTheSignatureInAnyLetterCase)
{
    PackageBuilder package = sample().file("meta-inf/Signatures.XML", signatureXml(digestList(sample().tree()), ann));
    EXPECT_EQ(verify(package), kTrusted);
    EXPECT_EQ(verify(package.file("new")), kInvalid);
}

TEST_F(SignatureTest, TakesAListOnlyAsSha256sumPrintsIt)
{
    const std::string digest = digestList({{"a", "A"}}).substr(0, 64);
    const auto withList = [&](const std::string& list) {
        return verify(PackageBuilder().file("a", "A").file(kSignatureFile, signatureXml(list, ann)));
    };
    for (const char* rest : {"  a", " *a\n", "  ./a\n"})
        EXPECT_EQ(withList(digest + rest), kTrusted) << rest;
    const std::pair<std::string, std::string> refused[] = {
        {digest + " a\n", "line 1 of the signed listing is not a digest, two blanks and a path"},
        {digest + "  b/../a\n", "\"a\" is not in the signed listing"},
        {digest + "  a\n" + digest + "  ./a\n", "the signed listing names \"a\" twice"},
        {digest + "  a\r\n", "line 1 of the signed listing ends in CR LF"},
        {digest + "  a\n" + digest + "  ./" + kSignatureFile,
         "line 2 of the signed listing names the signature file \"META-INF/signatures.xml\""},
        {"short", "line 1 of the signed listing is not a digest"},
    };
    for (const auto& [list, reason] : refused) {
        EXPECT_EQ(withList(list), kInvalid) << list;
        EXPECT_THAT(logged(), HasSubstr(reason)) << list;
    }
}

TEST_F(SignatureTest, RefusesASignatureFileThatIsNone)
{
    const std::string good = sample().sign(ann).tree().at(kSignatureFile);
    const size_t start = good.find("<cms>");
    const std::string element = good.substr(start, good.find("</signatures>") - start);
    // Near the end stands the signature value.
    std::string forged = good;
    const size_t letter = forged.find_last_not_of("\r\n", good.find("</cms>") - 16);
    forged[letter] = forged[letter] == 'A' ? 'B' : 'A';

    const std::string texts[] = {"",
                                 "<signatures/>",
                                 "<signatures><cms/></signatures>",
                                 "<signatures><cms>?!</cms></signatures>",
                                 "<signatures><cms>AAAA</cms></signatures>",
                                 "<other>" + element + "</other>",
                                 "<signatures>" + element + element + "</signatures>",
                                 forged};
    for (const std::string& text : texts)
        EXPECT_EQ(verify(sample().file(kSignatureFile, text)), kInvalid) << text;
    EXPECT_THAT(logged(), HasSubstr("sign_status 3 means that the signature file holds no valid signature: the "
                                    "signature does not match its content, or is damaged"));
    EXPECT_EQ(verify(sample().file(kSignatureFile, "<signatures><cms>")), kInvalid);
    EXPECT_THAT(logged(), HasSubstr("the signature file is not XML: SAXParseException: No element found in line 1"));
    EXPECT_EQ(verify(sample().file(kSignatureFile + '/')), kInvalid);
    EXPECT_EQ(verifyFolder(machine.path("missing")), kInvalid);
}

} // namespace
} // namespace kelto_test
