#include "tools/signature/Trust.h"

#include "platform/FileSystem.h"
#include "platform/Machine.h"

#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace qbksign {
namespace {

/// The certificate's common name, or else its whole name, in quotes.
std::string nameOf(X509* certificate)
{
    const X509_NAME* name = X509_get_subject_name(certificate);
    char text[256] = {};
    if (X509_NAME_get_text_by_NID(name, NID_commonName, text, sizeof text) <= 0)
        X509_NAME_oneline(name, text, sizeof text);
    return '"' + std::string(text) + '"';
}

/// The signer has to be named for the purpose. An authority only must not be limited to others. Empty when it is.
std::string checkCodeSigning(STACK_OF(X509) * chain)
{
    X509* signer = sk_X509_value(chain, 0);
    // An authority's own certificate, given to -signer in place of the one that it issued.
    if (X509_check_ca(signer) > 0 && (X509_get_key_usage(signer) & KU_KEY_CERT_SIGN) &&
        !(X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE))
        return "the certificate of " + nameOf(signer) +
               " is not meant for code signing: it is an authority's, which issues certificates: give -signer and "
               "-inkey the "
               "certificate for code signing that it issued, and its key";
    if (!(X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE))
        return "the certificate of " + nameOf(signer) +
               " is not meant for code signing: its key usage lacks digitalSignature. Make it with "
               "keyUsage=digitalSignature, or without keyUsage";
    if (!(X509_get_extension_flags(signer) & EXFLAG_XKUSAGE))
        return "the certificate of " + nameOf(signer) +
               " is not meant for code signing: it has no extended key usage. Make it with "
               "extendedKeyUsage=codeSigning" +
               // openssl x509 -req leaves out the extensions that the request asks for.
               (X509_check_issued(signer, signer) != X509_V_OK
                    ? std::string(" (an authority that issues it from a request with openssl x509 -req keeps the "
                                  "request's extensions only with -copy_extensions copy)")
                // openssl req -x509 always adds some; none at all is what x509 -req -signkey leaves.
                : X509_get_ext_count(signer) > 0
                    ? std::string()
                    : std::string(" (openssl x509 -req drops the extensions that the request asks for: add "
                                  "-copy_extensions copy, or make it at once with openssl req -x509 ... -addext "
                                  "extendedKeyUsage=codeSigning, as the docs do)"));
    for (int i = 0; i < sk_X509_num(chain); ++i) {
        if (!(X509_get_extended_key_usage(sk_X509_value(chain, i)) & (XKU_CODE_SIGN | (i > 0 ? XKU_ANYEKU : 0))))
            return "the certificate of " + nameOf(sk_X509_value(chain, i)) +
                   " is not meant for code signing: its extended key usage lacks codeSigning. Make it with "
                   "extendedKeyUsage=codeSigning" +
                   (i > 0 ? ", or without extendedKeyUsage, as an authority above the signer" : "");
    }
    return {};
}

/// For a chain that ends short of a root: which certificate it lacks, and on Linux where a root is looked up.
std::string missingIssuer(int error, X509* certificate, bool trustedItself)
{
    // Of another authority of the trusted one's name, the name says nothing.
    if (!certificate || error == X509_V_ERR_CERT_SIGNATURE_FAILURE)
        return {};
    std::string missing;
    bool isRootMisnamed = false;
    const X509_NAME* issuer = X509_get_issuer_name(certificate);
    if (X509_NAME_cmp(issuer, X509_get_subject_name(certificate)) == 0)
        missing = "; " + nameOf(certificate) + " signed itself, and is no trusted root";
    else {
        char text[256] = {};
        if (X509_NAME_get_text_by_NID(issuer, NID_commonName, text, sizeof text) <= 0)
            X509_NAME_oneline(issuer, text, sizeof text);
        missing = "; its issuer \"" + std::string(text) + "\" is neither carried nor trusted";
    }
#ifndef _WIN32 // Windows reads its own store
    // A variable set in the shell without export never reaches the program, and the advice would speak of a file
    // that it does not read.
    if (!platform::environmentVariable("SSL_CERT_FILE") && !platform::environmentVariable("SSL_CERT_DIR"))
        missing += " (SSL_CERT_FILE and SSL_CERT_DIR are not set in this program's environment, so only the system's "
                   "roots are trusted: export SSL_CERT_FILE naming the root's certificate, as in export "
                   "SSL_CERT_FILE=\"$PWD/root.pem\"; a variable set in the shell reaches a program only when it is "
                   "exported)";
    else
        // OpenSSL finds a root in a folder by the hash of its name alone.
        missing += " (the file that SSL_CERT_FILE names holds the root's certificate, not the signer's, and the "
                   "folder that SSL_CERT_DIR names holds it under its hash name, which openssl rehash makes)";
    // A root copied in under another name, which OpenSSL never opens.
    if (const std::vector<std::string> unread = platform::unreadTrustedRootFiles(); !unread.empty()) {
        char hash[16] = {};
        std::snprintf(hash, sizeof hash, "%08lx", X509_NAME_hash_ex(issuer, nullptr, nullptr, nullptr));
        missing += "; the folder that SSL_CERT_DIR names holds " + unread.front() +
                   (unread.size() > 1 ? " and " + std::to_string(unread.size() - 1) + " more files, which are"
                                      : std::string(", which is")) +
                   " not read: a root there is named by the hash of its name and a number, as " + hash +
                   ".0, which openssl rehash FOLDER makes";
        isRootMisnamed =
            std::any_of(unread.begin(), unread.end(), [&](const std::string& file) { return file.starts_with(hash); });
    }
#endif
    // The issuer's own file lies there, so nothing is to be carried.
    if (X509_NAME_cmp(issuer, X509_get_subject_name(certificate)) != 0 && !trustedItself && !isRootMisnamed)
        missing += "; openssl cms -sign carries an intermediate certificate with -certfile, and of the -signer file "
                   "only the first certificate";
    return missing;
}

/// A certificate of that name among the trusted roots: the certificate itself, not its issuer, was made trusted.
bool trustsItsName(X509_STORE_CTX* search, X509* certificate)
{
    const Owned<STACK_OF(X509)> named(X509_STORE_CTX_get1_certs(search, X509_get_subject_name(certificate)));
    return named && sk_X509_num(named.get()) > 0;
}

/// A trusted certificate of the name that the chain ends in, the signer's own or its issuer's, but of another key: most
/// often the one made before, when the certificate was made anew. Empty when there is none.
std::string remadeCertificate(X509_STORE_CTX* search, X509* certificate)
{
    if (!certificate)
        return {};
    const bool isSelfSigned = X509_NAME_cmp(X509_get_issuer_name(certificate), X509_get_subject_name(certificate)) == 0;
    const Owned<STACK_OF(X509)> named(X509_STORE_CTX_get1_certs(
        search, isSelfSigned ? X509_get_subject_name(certificate) : X509_get_issuer_name(certificate)));
    if (!named || sk_X509_num(named.get()) == 0)
        return {};
    for (int i = 0; i < sk_X509_num(named.get()); ++i) {
        EVP_PKEY* key = X509_get0_pubkey(sk_X509_value(named.get(), i));
        if (!key ||
            (isSelfSigned ? EVP_PKEY_eq(key, X509_get0_pubkey(certificate)) == 1 : X509_verify(certificate, key) == 1))
            return {};
    }
#ifdef _WIN32
    const std::string place = "put this one among the machine's trusted roots";
#else
    const std::string place =
        "put this one in the file that SSL_CERT_FILE names, or in the folder that SSL_CERT_DIR names (and run openssl "
        "rehash there)";
#endif
    const std::string trusted = nameOf(sk_X509_value(named.get(), 0));
    return "; the trusted roots hold a certificate of " + trusted +
           ", but one with another key, most often the one made before: " + place + ", or sign with " +
           (isSelfSigned ? "the trusted one" : "a certificate that the trusted one issued");
}

/// Why OpenSSL found no chain that holds, in the words of an author who has to mend it.
std::string explainChainFailure(X509_STORE_CTX* search)
{
    const int error = X509_STORE_CTX_get_error(search);
    X509* certificate = X509_STORE_CTX_get_current_cert(search);
    const std::string name = certificate ? nameOf(certificate) : "the signer";
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return "the certificate of " + name + " is out of date";
    // A clock that is behind, or a certificate dated ahead.
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        return "the certificate of " + name + " is not valid yet: its validity begins later than the machine's clock";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    // An authority of the same name as a trusted one issued it.
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return "no chain leads from " + name +
               " to a trusted root: the signature has to carry the intermediate certificates, and the root has to be "
               "trusted" +
               (remadeCertificate(search, certificate).empty()
                    ? missingIssuer(error, certificate, certificate && trustsItsName(search, certificate))
                    : remadeCertificate(search, certificate));
    // An authority made with the signer's line, or a signer's certificate that issued another.
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
        if (certificate && (X509_get_extension_flags(certificate) & EXFLAG_KUSAGE) &&
            !(X509_get_key_usage(certificate) & KU_KEY_CERT_SIGN))
            return "the authority " + name +
                   " cannot issue certificates: its key usage lacks keyCertSign. Make it with "
                   "keyUsage=critical,keyCertSign,cRLSign, or without keyUsage";
        if (certificate && !(X509_get_extension_flags(certificate) & EXFLAG_CA))
            return "the authority " + name +
                   " cannot issue certificates: it has no basicConstraints CA:TRUE. Make it with "
                   "basicConstraints=critical,CA:TRUE";
        return "the chain of certificates does not hold at " + name + ": " + X509_verify_cert_error_string(error);
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return "the authority " + name +
               " cannot issue certificates through another authority: its basicConstraints pathlen is too small. Make "
               "it with a greater pathlen, or without pathlen";
    default:
        return "the chain of certificates does not hold at " + name + ": " + X509_verify_cert_error_string(error);
    }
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
/// The revoked certificate, or null.
X509* findRevoked(STACK_OF(X509) * chain, const CSignature& signature, const X509_STORE_CTX* search)
{
    const auto carried = signature.revocationLists();
    for (int i = 0; i + 1 < sk_X509_num(chain); ++i) {
        X509* certificate = sk_X509_value(chain, i);
        X509* issuer = sk_X509_value(chain, i + 1);
        const Owned<STACK_OF(X509_CRL)> known(X509_STORE_CTX_get1_crls(search, X509_get_issuer_name(certificate)));
        if (isNamedIn(carried, certificate, issuer) || isNamedIn(known, certificate, issuer))
            return certificate;
    }
    return nullptr;
}

#ifndef _WIN32
/// Whether a setting that names a file of roots names a folder of them, which is the other setting's.
bool namesFolder(const std::string& path)
{
    try {
        return platform::nativeFileSystem().status(path).kind == platform::EntryKind::Folder;
    } catch (const std::exception&) {
        return false;
    }
}
#endif

/// OpenSSL reads a relative SSL_CERT_FILE or SSL_CERT_DIR from the folder that the program runs in, which is seldom
/// the one of the roots. What `variable` names that does not exist, or empty; on Windows, which reads its own store,
/// always empty.
std::string missingRoots(const char* variable, std::string_view kind)
{
#ifndef _WIN32
    const std::string places = platform::environmentVariable(variable).value_or("");
    // SSL_CERT_DIR may list several folders, parted by ":".
    for (size_t begin = 0; begin < places.size();) {
        const size_t end = kind == "file" ? places.size() : std::min(places.find(':', begin), places.size());
        const std::string place = places.substr(begin, end - begin);
        begin = end + 1;
        std::error_code error;
        if (place.empty() || std::filesystem::exists(place, error) || error)
            continue;
        const std::string named =
            "the " + std::string(kind) + " \"" + place + "\" that " + variable + " names does not exist";
        // A folder named in full that is not there is how the documentation keeps the system's roots out.
        if (place.starts_with('/') && kind == "folder")
            continue;
        if (place.starts_with('/'))
            return named + ": correct " + variable;
        // A shell puts the home folder in place of a leading ~ only where it stands outside quotes.
        if (place.starts_with("~/"))
            return named + ": a ~ in quotes stays a ~, so write $HOME in its place, as in " + variable + "=\"$HOME" +
                   place.substr(1) + "\"";
        // Single quotes keep a shell from putting a variable's value in place of its name.
        if (const size_t name = place.starts_with("${")  ? 2
                                : place.starts_with('$') ? 1
                                                         : 0;
            name > 0 && name < place.size() &&
            (std::isalpha(static_cast<unsigned char>(place[name])) || place[name] == '_')) {
            size_t after = name;
            while (after < place.size() &&
                   (std::isalnum(static_cast<unsigned char>(place[after])) || place[after] == '_'))
                ++after;
            if (name == 1 || (after < place.size() && place[after] == '}'))
                return named + ": it holds \"" + place.substr(0, after + (name == 2 ? 1 : 0)) +
                       "\" as written, which single quotes kept from the shell: write it in double quotes, as in " +
                       variable + "=\"" + place + "\"";
        }
        const std::filesystem::path folder = std::filesystem::current_path(error);
        return named + " (it is read from the folder that the program runs in, " + folder.string() +
               "): give its full path, as in " + variable + "=\"$PWD/" + place + "\"";
    }
#else
    (void)variable;
    (void)kind;
#endif
    return "";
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

    SVerdict verdict{QBKSIGN_TRUST_UNREADABLE, false,
                     "the trusted root certificates cannot be read (on Linux, "
                     "the file that SSL_CERT_FILE names and the folder that "
                     "SSL_CERT_DIR names, or OpenSSL's own)"};
#ifndef _WIN32 // Windows reads its own store
    if (const auto file = platform::environmentVariable("SSL_CERT_FILE"); !hasRoots && file)
        verdict.problem = namesFolder(*file)
                              ? "SSL_CERT_FILE names \"" + *file +
                                    "\", which is a folder, so no root is trusted: name a file of roots in PEM in it, "
                                    "or name the folder in SSL_CERT_DIR instead, after openssl rehash in it"
                              : "the file \"" + *file +
                                    "\" that SSL_CERT_FILE names cannot be read, or holds no certificate in PEM, so no "
                                    "root is trusted: correct SSL_CERT_FILE, or convert the file with openssl x509 "
                                    "-outform PEM";
#endif
    if (hasRoots) {
        verdict.problem = holds ? checkCodeSigning(chain) : explainChainFailure(search.get());
        verdict.trust = verdict.problem.empty() ? QBKSIGN_TRUSTED : QBKSIGN_UNTRUSTED;
    }
    if (const std::string missing = missingRoots("SSL_CERT_FILE", "file"); !hasRoots && !missing.empty())
        verdict.problem = missing;
    // No chain leads to a trusted root, which the folder that is not there may have held.
    if (const int error = X509_STORE_CTX_get_error(search.get());
        hasRoots && !holds &&
        (error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT || error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
         error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY || error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT)) {
        if (const std::string missing = missingRoots("SSL_CERT_DIR", "folder"); !missing.empty())
            verdict.problem = missing;
    }
    if (X509* revoked = findRevoked(chain, signature, search.get())) {
        verdict.isRevoked = true;
        verdict.problem = "the certificate of " + nameOf(revoked) + " is revoked";
    }
    return verdict;
}

} // namespace qbksign
