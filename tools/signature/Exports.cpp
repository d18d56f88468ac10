// KeltoQbkSign: checks an unpacked package against its signature. docs/packages.md describes the format.
#include "Package/QbkSign.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "tools/signature/FileList.h"
#include "tools/signature/Trust.h"

#include <kelto/kelto.h>

#include <Poco/Exception.h>

#include <openssl/err.h>

extern "C" {
// QbkSignVerifyFn and QbkSignReleaseFn are function types, so these lines declare the two
// functions, and the definitions below take their C linkage from here.
KELTO_API QbkSignVerifyFn KeltoQbkSignVerify;
KELTO_API QbkSignReleaseFn KeltoQbkSignRelease;
}

namespace qbksign {
namespace {

/// OpenSSL may be shared with the caller, who must not find errors of ours in the thread's queue.
class COpenSslUse {
public:
    // Keeps OpenSSL's automatic start from loading its configuration file, so it has to run before
    // the other OpenSSL calls.
    COpenSslUse() { OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr); }
    ~COpenSslUse() { ERR_clear_error(); }
};

char* copyForCaller(const std::string& name)
{
    if (name.empty())
        return nullptr;
    // The parentheses zero the array, and that is the terminator, since std::string::copy writes
    // none: "abc" gets 4 bytes, the last one 0.
    char* copy = new char[name.size() + 1]();
    name.copy(copy, name.size());
    return copy;
}

// Checks the signature, then the files, then the signer. The names and the trust are filled in
// only once the first two have passed; an earlier return sets the problem at most.
QBKSIGN_STATUS verify(const std::string& folder, QCertificateInfo& info)
{
    const std::string signaturePath = platform::joinPath(folder, kSignatureFile);
    if (platform::fileSystem().status(folder).kind != platform::EntryKind::Folder) {
        info.problem = copyForCaller("the package's folder cannot be found");
        return QBKSIGN_BAD_ARGUMENT;
    }
    if (!platform::fileSystem().status(signaturePath).exists())
        return QBKSIGN_NOT_SIGNED;

    // Declared before the signature so that it is destroyed after it, also when an exception
    // leaves this function.
    const COpenSslUse openSsl;
    const CSignature signature(signaturePath);
    const SSignerNames names = signature.signerNames();
    std::string difference;
    try {
        difference = compareWithFileList(folder, signature.content());
    } catch (const Poco::DataException& error) {
        // Caught here to tell a malformed listing from a malformed signature, whose DataException
        // goes on to KeltoQbkSignVerify and becomes QBKSIGN_BAD_SIGNATURE.
        info.problem = copyForCaller(error.message());
        return QBKSIGN_BAD_LISTING;
    }
    if (!difference.empty()) {
        info.problem = copyForCaller(difference);
        return QBKSIGN_FILES_DIFFER;
    }

    const SVerdict verdict = judgeSigner(signature);
    info.distinguishedName = copyForCaller(names.distinguishedName);
    info.commonName = copyForCaller(names.commonName);
    info.organisationalUnit = copyForCaller(names.organisationalUnit);
    info.trust = verdict.trust;
    info.revoked = verdict.isRevoked ? 1 : 0;
    info.timestampStatus = QBKSIGN_NO_TIMESTAMP;
    info.problem = copyForCaller(verdict.problem);
    // Returned whatever the verdict is: the caller has to read trust and revoked as well.
    return QBKSIGN_VERIFIED;
}

/// The exception's own words, and those of the one that it was raised for.
std::string describe(const Poco::Exception& error)
{
    return error.nested() ? error.message() + ": " + error.nested()->displayText() : error.message();
}

} // namespace
} // namespace qbksign

// The unnamed parameters are ignored. Pointers in info are overwritten without being freed, so a
// filled one has to go through KeltoQbkSignRelease before it is used again.
QBKSIGN_STATUS KeltoQbkSignVerify(const char* path, const char**, int32_t, QCertificateInfo* info, bool)
{
    if (!path || !info)
        return QBKSIGN_BAD_ARGUMENT;
    // Stays as it is for every exception but a DataException, which has to be caught before its
    // base class Poco::Exception.
    QBKSIGN_STATUS status = QBKSIGN_SYSTEM_ERROR;
    std::string problem;
    try {
        return qbksign::verify(path, *info);
    } catch (const Poco::DataException& error) {
        status = QBKSIGN_BAD_SIGNATURE;
        problem = qbksign::describe(error);
    } catch (const Poco::Exception& error) {
        problem = error.displayText();
    } catch (const std::bad_alloc&) {
        problem = "memory ran out";
    } catch (const std::exception& error) {
        problem = error.what();
    }
    try {
        // This copy may run out of memory too. No exception may reach a C caller, so the status
        // then goes back without a text.
        info->problem = qbksign::copyForCaller(problem);
    } catch (const std::bad_alloc&) {
    }
    return status;
}

QBKSIGN_STATUS KeltoQbkSignRelease(QCertificateInfo* info)
{
    if (!info)
        return QBKSIGN_BAD_ARGUMENT;
    // The strings came from new[] in copyForCaller. Those left null are skipped by delete[], and
    // the reset below makes a second release do nothing.
    delete[] info->distinguishedName;
    delete[] info->commonName;
    delete[] info->organisationalUnit;
    delete[] info->problem;
    *info = {};
    return QBKSIGN_VERIFIED;
}
