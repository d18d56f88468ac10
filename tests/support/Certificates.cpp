#include "support/Certificates.h"

#include "platform/FileSystem.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace kelto_test {
namespace {

constexpr long kDay = 24 * 60 * 60;

using Extensions = std::vector<std::pair<int, std::string>>;

void require(bool succeeded)
{
    if (!succeeded)
        throw std::runtime_error("OpenSSL cannot make a test certificate");
}

template <class Write, class Object>
std::string toPem(Write write, Object* object)
{
    const std::shared_ptr<BIO> memory(BIO_new(BIO_s_mem()), BIO_free);
    require(write(memory.get(), object));
    char* text = nullptr;
    const long size = BIO_get_mem_data(memory.get(), &text);
    return std::string(text, size);
}

std::shared_ptr<ASN1_TIME> daysFromNow(long days)
{
    return {X509_gmtime_adj(nullptr, days * kDay), ASN1_TIME_free};
}

void addToSubject(X509* x509, const char* field, const std::string& value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.c_str());
    require(value.empty() ||
            X509_NAME_add_entry_by_txt(X509_get_subject_name(x509), field, MBSTRING_UTF8, bytes, -1, -1, 0));
}

/// Without an issuer the certificate signs itself. An elliptic-curve key takes no time to make.
Certificate issue(const Certificate* issuer, const std::string& commonName, const std::string& unit, Validity validity,
                  const Extensions& extensions)
{
    static std::atomic<long> nextSerial = 1;

    const Certificate made{{X509_new(), X509_free}, {EVP_EC_gen("P-256"), EVP_PKEY_free}};
    const Certificate& signer = issuer ? *issuer : made;
    X509* x509 = made.x509.get();
    X509_set_version(x509, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), nextSerial++);
    X509_set1_notBefore(x509, daysFromNow(validity == Validity::NotYet ? 1 : -10).get());
    X509_set1_notAfter(x509, daysFromNow(validity == Validity::Expired ? -1 : 10).get());
    addToSubject(x509, "OU", unit);
    addToSubject(x509, "CN", commonName);
    X509_set_issuer_name(x509, X509_get_subject_name(signer.x509.get()));
    require(X509_set_pubkey(x509, made.key.get()));

    X509V3_CTX context = {};
    X509V3_set_ctx(&context, signer.x509.get(), x509, nullptr, nullptr, 0);
    for (const auto& [id, value] : extensions) {
        const std::shared_ptr<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &context, id, value.c_str()),
                                                        X509_EXTENSION_free);
        require(extension && X509_add_ext(x509, extension.get(), -1));
    }
    require(X509_sign(x509, signer.key.get(), EVP_sha256()));
    return made;
}

Certificate issueForAuthority(const Certificate* issuer, const std::string& name,
                              const std::string& keyUsage = "critical,keyCertSign,cRLSign",
                              const std::string& basicConstraints = "critical,CA:TRUE")
{
    Extensions extensions;
    if (!basicConstraints.empty())
        extensions.emplace_back(NID_basic_constraints, basicConstraints);
    if (!keyUsage.empty())
        extensions.emplace_back(NID_key_usage, keyUsage);
    extensions.emplace_back(NID_subject_key_identifier, "hash");
    return issue(issuer, name, {}, Validity::Current, extensions);
}

} // namespace

std::string Certificate::pem() const
{
    return toPem(PEM_write_bio_X509, x509.get());
}

std::string RevocationList::pem() const
{
    return toPem(PEM_write_bio_X509_CRL, crl.get());
}

CertificateAuthority::CertificateAuthority(const std::string& name) : m_certificate(issueForAuthority(nullptr, name)) {}

CertificateAuthority::CertificateAuthority(const std::string& name, const CertificateAuthority& issuer)
    : m_certificate(issueForAuthority(&issuer.m_certificate, name))
{}

CertificateAuthority::CertificateAuthority(const std::string& name, const std::string& keyUsage,
                                           const std::string& basicConstraints)
    : m_certificate(issueForAuthority(nullptr, name, keyUsage, basicConstraints))
{}

Certificate CertificateAuthority::issueForServer(const std::string& host, Validity validity) const
{
    const bool isAddress = host.find_first_not_of("0123456789.") == std::string::npos;
    return issue(&m_certificate, host, {}, validity,
                 {{NID_ext_key_usage, "serverAuth"}, {NID_subject_alt_name, (isAddress ? "IP:" : "DNS:") + host}});
}

Certificate CertificateAuthority::issueForSigner(const std::string& commonName, Validity validity,
                                                 const std::string& unit, const std::string& keyUsage,
                                                 const std::string& extendedKeyUsage) const
{
    if (extendedKeyUsage.empty())
        return issue(&m_certificate, commonName, unit, validity, {{NID_key_usage, keyUsage}});
    return issue(&m_certificate, commonName, unit, validity,
                 {{NID_key_usage, keyUsage}, {NID_ext_key_usage, extendedKeyUsage}});
}

RevocationList CertificateAuthority::revoke(const Certificate& certificate) const
{
    const RevocationList list{{X509_CRL_new(), X509_CRL_free}};
    X509_CRL* crl = list.crl.get();
    X509_CRL_set_version(crl, X509_CRL_VERSION_2);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(m_certificate.x509.get()));
    X509_CRL_set1_lastUpdate(crl, daysFromNow(-1).get());
    X509_CRL_set1_nextUpdate(crl, daysFromNow(10).get());

    X509_REVOKED* entry = X509_REVOKED_new();
    X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(certificate.x509.get()));
    X509_REVOKED_set_revocationDate(entry, daysFromNow(-1).get());
    require(X509_CRL_add0_revoked(crl, entry) && X509_CRL_sign(crl, m_certificate.key.get(), EVP_sha256()));
    return list;
}

TrustedRoots::TrustedRoots(const TestMachine& machine, const CertificateAuthority& authority)
    : m_path(machine.path("roots.pem"))
{
    add(authority.certificate().pem());
    setEnvironment("SSL_CERT_FILE", platform::nativePath(m_path));
}

TrustedRoots::~TrustedRoots()
{
    setEnvironment("SSL_CERT_FILE", "");
}

void TrustedRoots::add(const std::string& pem)
{
    m_pem += pem;
    writeFile(m_path, m_pem);
}

} // namespace kelto_test
