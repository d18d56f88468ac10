/*
 * Ties OpenSSL's objects to unique_ptr, with one deleter that picks the release function by
 * pointer type, and turns failed calls into std::bad_alloc.
 */
#pragma once

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <new>

namespace qbksign {

struct SRelease {
    void operator()(BIO* object) const { BIO_free(object); }
    void operator()(CMS_ContentInfo* object) const { CMS_ContentInfo_free(object); }
    void operator()(EVP_MD* object) const { EVP_MD_free(object); }
    void operator()(EVP_MD_CTX* object) const { EVP_MD_CTX_free(object); }
    void operator()(X509_STORE* object) const { X509_STORE_free(object); }
    void operator()(X509_STORE_CTX* object) const { X509_STORE_CTX_free(object); }
    // Frees the elements with the stack, so it suits stacks whose elements the caller owns, as
    // CMS_get1_certs returns them.
    void operator()(STACK_OF(X509) * objects) const { sk_X509_pop_free(objects, X509_free); }
    void operator()(STACK_OF(X509_CRL) * objects) const { sk_X509_CRL_pop_free(objects, X509_CRL_free); }
    void operator()(unsigned char* bytes) const { OPENSSL_free(bytes); }
};

template <class T>
using Owned = std::unique_ptr<T, SRelease>;

/// For the calls that fail only when memory runs out.
inline void succeed(int result)
{
    // OpenSSL reports failure as 0 or, in some calls, as a negative number.
    if (result <= 0)
        throw std::bad_alloc();
}

template <class T>
Owned<T> made(T* object)
{
    // A null pointer becomes 0 here and throws before anything is owned.
    succeed(object != nullptr);
    return Owned<T>(object);
}

} // namespace qbksign
