// Throw-away certificates, made when a test asks for them.
#pragma once

#include "support/TestMachine.h"

#include <openssl/types.h>

#include <memory>
#include <string>

namespace kelto_test {

struct Certificate {
    std::shared_ptr<X509> x509;
    std::shared_ptr<EVP_PKEY> key;

    std::string pem() const;
};

struct RevocationList {
    std::shared_ptr<X509_CRL> crl;

    std::string pem() const;
};

enum class Validity { Current, Expired, NotYet };

class CertificateAuthority {
public:
    /// A root, which nobody trusts until a TrustedRoots names it.
    explicit CertificateAuthority(const std::string& name = "Test Root");
    /// An intermediate.
    CertificateAuthority(const std::string& name, const CertificateAuthority& issuer);
    /// A root with these extensions, as an author may make one by mistake. An empty one is left out.
    CertificateAuthority(const std::string& name, const std::string& keyUsage, const std::string& basicConstraints);

    const Certificate& certificate() const { return m_certificate; }

    /// For a TLS server. `host` is a name or an IPv4 address.
    Certificate issueForServer(const std::string& host = "127.0.0.1", Validity validity = Validity::Current) const;
    /// For code signing. The subject is the organisational unit, when there is one, and the common name, when there
    /// is one. An empty `extendedKeyUsage` leaves that extension out.
    Certificate issueForSigner(const std::string& commonName, Validity validity = Validity::Current,
                               const std::string& unit = {}, const std::string& keyUsage = "critical,digitalSignature",
                               const std::string& extendedKeyUsage = "codeSigning") const;
    /// A current list, signed by this authority, that names the certificate.
    RevocationList revoke(const Certificate& certificate) const;

private:
    Certificate m_certificate;
};

/// While it lives, platform::addTrustedRoots gives this authority in place of the system's file of roots.
class TrustedRoots {
public:
    TrustedRoots(const TestMachine& machine, const CertificateAuthority& authority);
    ~TrustedRoots();
    TrustedRoots(const TrustedRoots&) = delete;
    TrustedRoots& operator=(const TrustedRoots&) = delete;

    /// Adds a further root or a revocation list.
    void add(const std::string& pem);

private:
    std::string m_path;
    std::string m_pem;
};

} // namespace kelto_test
