/*
 * Judges whether an unpacked package carries a signature that holds and who made it, and turns the
 * library's answer into a signature type, the signer's names and a result code. The entry point
 * builds one verification object, whose constructor calls the signature library and whose
 * destructor gives the answer back, and lets the judging step read it in between. The library
 * handle is shared by all checks and guarded by one mutex; it is loaded on first use and freed by
 * the explicit unload. The result code and the signature type must be read together, since an
 * unsigned package also gives kOk.
 */
#include "Package/SignatureValidator.h"

#include "Package/QbkSign.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Program.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <iterator>
#include <mutex>
#include <utility>

namespace CORVANE_KELTO {
namespace {

// Guards the pointer g_library, both when it is first set and when it is cleared.
std::mutex g_libraryMutex;
/// Deliberately without a destructor: a static one would run from the system loader's callback when this library is
/// unloaded or the process ends, and Windows forbids freeing a library there.
platform::SharedLibrary* g_library = nullptr;

/// The signature library, loaded at the first check and kept until the library's end gives it back. The Windows build
/// of it takes one of the process's few thread-local slots each time it is loaded and gives none back when it is
/// unloaded, so loading it for each check ended the host's process after about a thousand checks. Throws a
/// Poco::Exception when the library cannot be loaded, and then tries again at the next check.
const platform::SharedLibrary& signatureLibrary()
{
    const std::lock_guard lock(g_libraryMutex);
    // The pointer is assigned only after the constructor has succeeded. If loading throws, it
    // stays null, which is what makes the next check try again.
    if (!g_library)
        g_library = new platform::SharedLibrary(platform::besideOwnModule("KeltoQbkSign.dll"));
    // The lock ends here, while the caller goes on using the reference. It protects the pointer
    // and not the use of the library, so no verification may be alive when unloadLibrary runs.
    return *g_library;
}

/// One call of the signature library, and its answer for as long as the object lives.
class CVerification {
public:
    /// Throws a Poco::Exception when the library cannot be loaded.
    explicit CVerification(const std::string& folder)
        : m_release(signatureLibrary().function<QbkSignReleaseFn>("KeltoQbkSignRelease"))
    {
        // The release function is already held in m_release by now, so nothing has to be looked up
        // once the library has filled the record.
        const auto verify = signatureLibrary().function<QbkSignVerifyFn>("KeltoQbkSignVerify");
        const bool offline = !context().canAccessInternet();
        KELTO_DEBUG("CSignatureValidator::verifySignature: Begin to validate signature %s", folder);
        // The strings that this puts into the record belong to the library and last until the
        // destructor releases them. Copying this object would release the same record twice.
        status = verify(folder.c_str(), nullptr, 0, &info, offline);
        KELTO_DEBUG("CSignatureValidator::verifySignature: End to validate signature %s", folder);
    }

    ~CVerification()
    {
        // By this time the verdict is settled, so a failed release is only logged and changes
        // neither the result code nor the type.
        if (const QBKSIGN_STATUS result = m_release(&info); result != 0)
            KELTO_ERROR(
                "CSignatureValidator::verifySignature: QBKSign_releaseCertificateData() failed, sign_status is %d!",
                result);
    }

    // Holds a failure until the library has answered, so the object never starts out as verified.
    QBKSIGN_STATUS status = QBKSIGN_SYSTEM_ERROR;
    // The braces zero the record, which the library requires of its caller. Its texts are
    // therefore null unless the library sets them.
    QCertificateInfo info{};

private:
    QbkSignReleaseFn* m_release;
};

/// What the library's failure says, in words: the numbers are its own, and unlike the signature types.
const char* failureOf(QBKSIGN_STATUS status)
{
    switch (status) {
    case QBKSIGN_BAD_ARGUMENT:
        return "the package's folder cannot be checked";
    case QBKSIGN_SYSTEM_ERROR:
        return "a file of the package cannot be read";
    case QBKSIGN_BAD_SIGNATURE:
        return "the signature file holds no valid signature";
    case QBKSIGN_FILES_DIFFER:
        return "the package's files are not those that were signed";
    case QBKSIGN_BAD_LISTING:
        return "the signed listing of the files cannot be read";
    // Takes in values that the enum does not name: a status of 7, for example, reads "the check
    // failed".
    default:
        return "the check failed";
    }
}

// The record's own explanation, or a stock phrase when it is null, so the messages built from it
// are never given a null pointer.
std::string problemOf(const QCertificateInfo& info)
{
    return info.problem ? info.problem : "the signature library does not say why";
}

// Only logs. The timestamp has no influence on the signature type or the result code.
void logTimestamp(int32_t state)
{
    // The position in the array is the status number, so the order must not change: 0,
    // QBKSIGN_NO_TIMESTAMP, picks the first text and 6 the last.
    static constexpr const char* kStates[] = {
        "no timestamp is present!",
        "timestamp has an in-range date and is valid!",
        "timestamp has an out-of-range date but is otherwise valid!",
        "timestamp cannot be verified!",
        "timestamp is invalid!",
        "the signing tool's timestamp has an in-range date but its contents cannot be verified!",
        "the signing tool's timestamp has an out-of-date range and is invalid!",
    };
    // With seven texts, 0 to 6 are looked up, while -1 or 7 is logged as a bare number instead of
    // reading outside the array.
    if (state >= 0 && state < std::ssize(kStates))
        KELTO_WARNING("CSignatureValidator::verifySignature: %s", kStates[state]);
    else
        KELTO_WARNING("CSignatureValidator::verifySignature: invalid timestamp status %d!", state);
}

/// What an unsigned package holds that was most likely meant as its signature; empty when it holds nothing of the kind.
std::string misplacedSignature(const std::string& folder)
{
    std::string found;
    // Adds to `found` each entry whose name contains `word`. Names are lowered before the search,
    // so `word` must be in lower case. An empty `inside` means the package's own folder. A folder
    // that cannot be listed adds nothing, because this is only a hint for an unsigned package.
    const auto look = [&](const std::string& inside, const char* word) {
        try {
            for (const platform::FolderEntry& entry :
                 platform::fileSystem().list(inside.empty() ? folder : platform::joinPath(folder, inside))) {
                // Subfolders count inside META-INF but not at the top. A file
                // META-INF/Signature.xml is reported as "META-INF/Signature.xml", with its own
                // letter case.
                if ((!inside.empty() || entry.kind != platform::EntryKind::Folder) &&
                    Poco::toLower(entry.name).find(word) != std::string::npos)
                    found += (found.empty() ? "\"" : ", \"") + (inside.empty() ? "" : inside + '/') + entry.name + '"';
            }
        } catch (const Poco::Exception&) {
        }
    };
    look("META-INF", "sign");
    // Beside the descriptor, a file of that name is the signature put into the wrong folder.
    look({}, "signatures");
    return found.empty() ? found
                         : "it holds " + found + ", but the signature is read from \"META-INF/signatures.xml\" alone";
}

// Combines trust with the signer's name. Where no branch sets `signatureType`, it keeps the value
// that verifySignature gave it, KELTO_SIGNATURE_UNDETERMINED.
int classifySigner(QBKSIGN_TRUST trust, const std::string& commonName, int& signatureType)
{
    const bool isMaker = commonName == kMakerSignerName;
    if (trust == QBKSIGN_TRUSTED && isMaker) {
        signatureType = KELTO_SIGNATURE_MAKER;
        KELTO_TRACE("CSignatureValidator::verifySignature: extension is corvane_signed!");
    } else if (trust == QBKSIGN_TRUSTED) {
        signatureType = KELTO_SIGNATURE_TRUSTED;
        KELTO_TRACE("CSignatureValidator::verifySignature: extension is 3rd_party_signed_trusted!");
    } else if (trust == QBKSIGN_UNTRUSTED && isMaker) {
        // The maker's name counts only with a trusted certificate. Any other untrusted signer
        // passes with its own type, but this one is refused.
        KELTO_ERROR(
            "CSignatureValidator::verifySignature: the extension's sign name is %s, but the package is unsigned or untrusted!",
            kMakerSignerName);
        context().tellCause(formatText("The package is signed in the name \"%s\", which is the maker's, by a "
                                       "certificate that is not trusted. Sign it with a certificate in your own name.",
                                       {kMakerSignerName}));
        return kBadSignature;
    } else if (trust == QBKSIGN_UNTRUSTED) {
        signatureType = KELTO_SIGNATURE_UNTRUSTED;
        KELTO_TRACE("CSignatureValidator::verifySignature: extension is 3rd_party_signed_untrusted!");
    } else if (trust == QBKSIGN_TRUST_UNREADABLE) {
        KELTO_TRACE("CSignatureValidator::verifySignature: cannot retrieve system trust store!");
    } else {
        KELTO_TRACE("CSignatureValidator::verifySignature: unknown signature type %d!", trust);
    }
    return kOk;
}

int judge(const std::string& folder, const CVerification& verification, SSignerCertInfo& signer, int& signatureType)
{
    // Must come before the general failure test, which would otherwise take this status for a
    // broken signature. An unsigned package is no error here: only `distrust` is written, and the
    // signer's names are left alone.
    if (verification.status == QBKSIGN_NOT_SIGNED) {
        KELTO_DEBUG("CSignatureValidator::verifySignature: extension in \"%s\" is unsigned!", folder);
        signatureType = KELTO_SIGNATURE_NONE;
        signer.distrust = misplacedSignature(folder);
        if (!signer.distrust.empty())
            KELTO_ADVISE("The package is not signed: %s.", signer.distrust);
        return kOk;
    }
    if (verification.status != QBKSIGN_VERIFIED && verification.status != QBKSIGN_ALSO_VERIFIED) {
        KELTO_ERROR("CSignatureValidator::verifySignature: QBKSign_verify() failed for \"%s\", sign_status is %d!",
                    folder, verification.status);
        KELTO_ERROR("CSignatureValidator::verifySignature: sign_status %d means that %s: %s", verification.status,
                    failureOf(verification.status), problemOf(verification.info));
        // These two statuses get advice on signing again, a bad signature gets advice on making
        // the signature file, and the rest end after the library's own explanation.
        const bool isListing =
            verification.status == QBKSIGN_FILES_DIFFER || verification.status == QBKSIGN_BAD_LISTING;
        context().tellCause(formatText("The signature does not hold: %s; %s.",
                                       {failureOf(verification.status), problemOf(verification.info)}) +
                            (isListing ? " Sign the package again after its last change, with a listing that "
                                         "sha256sum makes of every file but META-INF/signatures.xml."
                             : verification.status == QBKSIGN_BAD_SIGNATURE
                                 ? " Make META-INF/signatures.xml again: the Base64 text of the DER signature that "
                                   "\"openssl cms -sign -binary -nodetach -outform DER\" makes, between <cms> and "
                                   "</cms>, with the key of the certificate that it names."
                                 : ""));
        signatureType = KELTO_SIGNATURE_INVALID;
        return kBadSignature;
    }

    const QCertificateInfo& info = verification.info;
    logTimestamp(info.timestampStatus);
    if (info.revoked == 1) {
        KELTO_ERROR(
            "CSignatureValidator::verifySignature: QBKSign_verify() failed for \"%s\", certificate is revoked, sign_status is %d!",
            folder, QBKSIGN_VERIFIED);
        KELTO_ERROR("CSignatureValidator::verifySignature: %s", problemOf(info));
        context().tellCause(formatText("The package is signed with a revoked certificate: %s. Sign it with a "
                                       "certificate that is not revoked.",
                                       {problemOf(info)}));
        signatureType = KELTO_SIGNATURE_REVOKED;
        return kBadSignature;
    }

    // A text in the record may be null, and a string must not be built from a null pointer.
    const auto text = [](const char* name) { return name ? name : ""; };
    // Replaces the whole signer, so `distrust` has to be set after this line. The failure paths
    // above return earlier and leave `signer` as it was.
    signer = {text(info.distinguishedName), text(info.commonName), text(info.organisationalUnit)};
    KELTO_TRACE("CSignatureValidator::verifySignature: extension in %s: dn-\"%s\", cn-\"%s\", ou-\"%s\"", folder,
                signer.dn, signer.cn, signer.ou);
    if (info.trust != QBKSIGN_TRUSTED) {
        signer.distrust = problemOf(info);
        KELTO_WARNING("CSignatureValidator::verifySignature: the signer \"%s\" is not trusted: %s", signer.cn,
                      problemOf(info));
    }
    return classifySigner(info.trust, signer.cn, signatureType);
}

} // namespace

int CSignatureValidator::verifySignature(const std::string& folder, SSignerCertInfo& signer, int& signatureType)
{
    // Set first, so that every path which does not choose a type still leaves a defined one.
    signatureType = KELTO_SIGNATURE_UNDETERMINED;
    try {
        // The temporary lives until judge has returned, so the library's strings stay valid
        // throughout the judging and are released right after it. If its constructor throws, the
        // destructor does not run and nothing is released.
        return judge(folder, CVerification(folder), signer, signatureType);
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("CSignatureValidator::verifySignature: the signature library cannot be loaded: %s",
                    error.displayText());
        context().tellCause("The signature library beside this library cannot be loaded: " + error.displayText() +
                            ". Install the library again.");
        signatureType = KELTO_SIGNATURE_INVALID;
        return kBadSignature;
    }
}

void CSignatureValidator::unloadLibrary()
{
    const std::lock_guard lock(g_libraryMutex);
    // Clears the pointer as it frees the library, so a second call deletes null, which does
    // nothing, and a later check would load the library anew.
    delete std::exchange(g_library, nullptr);
}

} // namespace CORVANE_KELTO
