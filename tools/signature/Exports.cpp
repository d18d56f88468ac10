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
KELTO_API QbkSignVerifyFn KeltoQbkSignVerify;
KELTO_API QbkSignReleaseFn KeltoQbkSignRelease;
}

namespace qbksign {
namespace {

/// OpenSSL may be shared with the caller, who must not find errors of ours in the thread's queue.
class COpenSslUse {
public:
    COpenSslUse() { OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr); }
    ~COpenSslUse() { ERR_clear_error(); }
};

char* copyForCaller(const std::string& name)
{
    if (name.empty())
        return nullptr;
    char* copy = new char[name.size() + 1]();
    name.copy(copy, name.size());
    return copy;
}

QBKSIGN_STATUS verify(const std::string& folder, QCertificateInfo& info)
{
    const std::string signaturePath = platform::joinPath(folder, kSignatureFile);
    if (platform::fileSystem().status(folder).kind != platform::EntryKind::Folder)
        return QBKSIGN_BAD_ARGUMENT;
    if (!platform::fileSystem().status(signaturePath).exists())
        return QBKSIGN_NOT_SIGNED;

    const COpenSslUse openSsl;
    const CSignature signature(signaturePath);
    const SSignerNames names = signature.signerNames();
    if (!matchesFileList(folder, signature.content()))
        return QBKSIGN_FILES_DIFFER;

    const SVerdict verdict = judgeSigner(signature);
    info.distinguishedName = copyForCaller(names.distinguishedName);
    info.commonName = copyForCaller(names.commonName);
    info.organisationalUnit = copyForCaller(names.organisationalUnit);
    info.trust = verdict.trust;
    info.revoked = verdict.isRevoked ? 1 : 0;
    info.timestampStatus = QBKSIGN_NO_TIMESTAMP;
    return QBKSIGN_VERIFIED;
}

} // namespace
} // namespace qbksign

QBKSIGN_STATUS KeltoQbkSignVerify(const char* path, const char**, int32_t, QCertificateInfo* info, bool)
{
    if (!path || !info)
        return QBKSIGN_BAD_ARGUMENT;
    try {
        return qbksign::verify(path, *info);
    } catch (const Poco::DataException&) {
        return QBKSIGN_BAD_SIGNATURE;
    } catch (const std::exception&) {
        return QBKSIGN_SYSTEM_ERROR;
    }
}

QBKSIGN_STATUS KeltoQbkSignRelease(QCertificateInfo* info)
{
    if (!info)
        return QBKSIGN_BAD_ARGUMENT;
    delete[] info->distinguishedName;
    delete[] info->commonName;
    delete[] info->organisationalUnit;
    *info = {};
    return QBKSIGN_VERIFIED;
}
