#pragma once

#include "Package/SignatureValidator.h"
#include "Records/Status.h"
#include "support/PackageBuilder.h"

namespace kelto_test {

/// The status and the signature type.
using Outcome = std::pair<int, int>;

inline const Outcome kTrusted{CORVANE_KELTO::kOk, KELTO_SIGNATURE_TRUSTED};
inline const Outcome kInvalid{CORVANE_KELTO::kBadSignature, KELTO_SIGNATURE_INVALID};

class SignatureTest : public ContextTest {
protected:
    static PackageBuilder sample()
    {
        return PackageBuilder().descriptor(descriptorXml("Tool", "1.0")).file("lib/å b.txt", "A").file("empty");
    }

    std::string unpack(const PackageBuilder& package)
    {
        return package.writeUnpacked(machine.path("package" + std::to_string(++m_count)));
    }

    Outcome verifyFolder(const std::string& folder)
    {
        m_logged = logText().size();
        signer = {"old", "old", "old"};
        int type = 99;
        const int status = CORVANE_KELTO::CSignatureValidator::verifySignature(folder, signer, type);
        return {status, type};
    }

    Outcome verify(const PackageBuilder& package) { return verifyFolder(unpack(package)); }

    /// What the last check logged.
    std::string logged() const { return logText().substr(m_logged); }

    const CertificateAuthority authority;
    TrustedRoots roots{machine, authority};
    const Certificate ann = authority.issueForSigner("Ann");
    CORVANE_KELTO::SSignerCertInfo signer;

private:
    int m_count = 0;
    size_t m_logged = 0;
};

} // namespace kelto_test
