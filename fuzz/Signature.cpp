// The input is a signature file, the DER inside one, or a file list, which is signed here so that it gets read. The
// package is the one that the seeds were signed for.
#include "Package/QbkSign.h"
#include "fuzz/Harness.h"
#include "support/PackageBuilder.h"

#include <Poco/Base64Encoder.h>

#include <sstream>

// Verifies a fixed, unpacked package against a signature file made from the input, and checks what
// a verified result may claim. The input's first bytes decide whether it is used as it is, wrapped
// as DER, or signed as a file list. The authority, signer and package are built once, and just the
// signature file changes between inputs.
extern "C" QbkSignVerifyFn KeltoQbkSignVerify;
extern "C" QbkSignReleaseFn KeltoQbkSignRelease;

using namespace kelto_test;

namespace {

struct Fixture : FuzzFixture<> {
    const CertificateAuthority authority;
    const TrustedRoots roots{machine, authority};
    const Certificate signer = authority.issueForSigner("Ann");
    const PackageBuilder package = PackageBuilder().file("a.txt", "A").file("lib/b.txt", "B");
    const std::string folder = package.writeUnpacked(machine.path("package"));
};

std::string wrapped(const std::string& der)
{
    std::ostringstream text;
    Poco::Base64Encoder encoder(text);
    encoder << der;
    // Closing writes out the last, incomplete group with its padding; without it the end of the
    // DER could be lacking.
    encoder.close();
    return "<signatures><cms>" + text.str() + "</cms></signatures>";
}

} // namespace

void fuzzOne(const std::string& input)
{
    static const Fixture fixture;
    const bool isDer = input.starts_with("\x30\x82");
    // Whatever starts neither as DER nor with '<' is a list, an empty input included.
    const bool isList = !isDer && !input.starts_with('<');
    writeFile(fixture.folder + "\\META-INF\\signatures.xml", isList  ? signatureXml(input, fixture.signer)
                                                             : isDer ? wrapped(input)
                                                                     : input);

    QCertificateInfo info{};
    const QBKSIGN_STATUS status = KeltoQbkSignVerify(fixture.folder.c_str(), nullptr, 0, &info, true);
    // The signature file was written just above, so even an unreadable one has to count as
    // present.
    holds(status != QBKSIGN_NOT_SIGNED, "a bad signature is not taken for none");
    if (status == QBKSIGN_VERIFIED) {
        holds((info.trust == QBKSIGN_TRUSTED) == isList, "only the authority's own signer is trusted");
        for (const auto& [name, content] : fixture.package.tree()) {
            // The leading 64 characters of a list with one entry are that file's digest. A
            // verified list without the digest of lib/b.txt would leave that file uncovered.
            const std::string digest = digestList({{name, content}}).substr(0, 64);
            holds(!isList || input.find(digest) != std::string::npos, "each file's digest is listed");
        }
    }
    KeltoQbkSignRelease(&info);
}
