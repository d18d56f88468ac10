#include "tools/signature/Trust.h"

#include "platform/Machine.h"

#include <openssl/x509v3.h>

namespace qbksign {
namespace {

/// The signer has to be named for the purpose. An authority only must not be limited to others.
bool isForCodeSigning(STACK_OF(X509) * chain)
{
    X509* signer = sk_X509_value(chain, 0);
    if (!(X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) || !(X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE))
        return false;
    for (int i = 0; i < sk_X509_num(chain); ++i) {
        if (!(X509_get_extended_key_usage(sk_X509_value(chain, i)) & (XKU_CODE_SIGN | (i > 0 ? XKU_ANYEKU : 0))))
            return false;
    }
    return true;
}

/// The age of a list does not matter: what was revoked stays revoked.
bool isNamedIn(const Owned<STACK_OF(X509_CRL)>& lists, X509* certificate, X509* issuer)
{
    for (int i = 0; i < sk_X509_CRL_num(lists.get()); ++i) {
        X509_CRL* list = sk_X509_CRL_value(lists.get(), i);
        X509_REVOKED* entry = nullptr;
        if (X509_CRL_get0_by_cert(list, &entry, certificate) == 1 &&
            X509_CRL_verify(list, X509_get0_pubkey(issuer)) == 1)
            return true;
    }
    return false;
}

/// OpenSSL's own check would demand a current list from every authority, and would not run for a chain with faults.
bool isRevoked(STACK_OF(X509) * chain, const CSignature& signature, const X509_STORE_CTX* search)
{
    const auto carried = signature.revocationLists();
    for (int i = 0; i + 1 < sk_X509_num(chain); ++i) {
        X509* certificate = sk_X509_value(chain, i);
        X509* issuer = sk_X509_value(chain, i + 1);
        const Owned<STACK_OF(X509_CRL)> known(X509_STORE_CTX_get1_crls(search, X509_get_issuer_name(certificate)));
        if (isNamedIn(carried, certificate, issuer) || isNamedIn(known, certificate, issuer))
            return true;
    }
    return false;
}

} // namespace

SVerdict judgeSigner(const CSignature& signature)
{
    const auto roots = made(X509_STORE_new());
    const bool hasRoots = platform::addTrustedRoots(roots.get());

    const auto carried = signature.certificates();
    const auto search = made(X509_STORE_CTX_new());
    succeed(X509_STORE_CTX_init(search.get(), roots.get(), signature.signer(), carried.get()));
    X509_VERIFY_PARAM_set_trust(X509_STORE_CTX_get0_param(search.get()), X509_TRUST_OBJECT_SIGN);
    const bool holds = X509_verify_cert(search.get()) == 1;
    // As far as it could be built, whether it holds or not.
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(search.get());

    SVerdict verdict{QBKSIGN_TRUST_UNREADABLE, isRevoked(chain, signature, search.get())};
    if (hasRoots)
        verdict.trust = holds && isForCodeSigning(chain) ? QBKSIGN_TRUSTED : QBKSIGN_UNTRUSTED;
    return verdict;
}

} // namespace qbksign
