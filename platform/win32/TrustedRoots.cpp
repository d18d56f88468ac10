// OpenSSL does not read Windows' certificate store by itself.
#include "platform/Machine.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Sandbox.h"
#include "platform/win32/Shell.h"

#include <wincrypt.h>

// After wincrypt.h, some of whose macros it has to take back.
#include <openssl/err.h>
#include <openssl/x509.h>

#include <memory>

namespace platform {
namespace {

void addCertificates(HCERTSTORE roots, X509_STORE* store)
{
    for (PCCERT_CONTEXT entry = nullptr; (entry = ::CertEnumCertificatesInStore(roots, entry));) {
        const unsigned char* encoded = entry->pbCertEncoded;
        const std::unique_ptr<X509, decltype(&X509_free)> certificate(
            d2i_X509(nullptr, &encoded, static_cast<long>(entry->cbCertEncoded)), X509_free);
        if (certificate)
            X509_STORE_add_cert(store, certificate.get());
    }
}

void addRevocationLists(HCERTSTORE roots, X509_STORE* store)
{
    for (PCCRL_CONTEXT entry = nullptr; (entry = ::CertEnumCRLsInStore(roots, entry));) {
        const unsigned char* encoded = entry->pbCrlEncoded;
        const std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)> list(
            d2i_X509_CRL(nullptr, &encoded, static_cast<long>(entry->cbCrlEncoded)), X509_CRL_free);
        if (list)
            X509_STORE_add_crl(store, list.get());
    }
}

bool addSystemRoots(X509_STORE* store)
{
    // The user's store takes in the machine's.
    const HCERTSTORE roots = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                             CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG, L"ROOT");
    if (!roots)
        return false;
    addCertificates(roots, store);
    addRevocationLists(roots, store);
    ::CertCloseStore(roots, 0);
    return true;
}

/// A sandbox trusts what $SSL_CERT_FILE holds, and nothing else.
bool addSandboxRoots(X509_STORE* store)
{
    const auto file = environmentVariable("SSL_CERT_FILE");
    if (!file)
        return true;
    const bool isReadable =
        std::unique_ptr<BIO, decltype(&BIO_free)>(BIO_new_file(file->c_str(), "r"), BIO_free) != nullptr;
    X509_STORE_load_file(store, file->c_str());
    ERR_clear_error();
    return isReadable;
}

} // namespace

std::string placeForTrustedRoots()
{
    return "among the machine's trusted root certificates";
}

// OpenSSL's folder of roots is not read here.
std::vector<std::string> unreadTrustedRootFiles()
{
    return {};
}

bool addTrustedRoots(x509_store_st* store)
{
    return win32::sandbox() ? addSandboxRoots(store) : win32::withRedirection([&] { return addSystemRoots(store); });
}

} // namespace platform
