// The road of an install, from an unpacked package to its catalogue records.
#include "Extension/ExtensionBase.h"

#include "Extension/PackagePlaces.h"
#include "Package/Resources.h"
#include "Product/Product.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

/// The path, from the package's top folder, of a folder named `name` that lies deeper in the package; empty where
/// none does. A translations folder is read beside the descriptor alone.
std::string deeperFolderNamed(const std::string& folder, const std::string& relative, const std::string& name)
{
    // A folder that cannot be listed counts as one without a match, so the search goes on with its
    // siblings.
    std::vector<platform::FolderEntry> entries;
    try {
        entries = platform::fileSystem().list(platform::joinPath(folder, relative));
    } catch (const Poco::Exception&) {
        return {};
    }
    for (const platform::FolderEntry& entry : entries) {
        if (!entry.isRealFolder())
            continue;
        const std::string path = relative.empty() ? entry.name : relative + '/' + entry.name;
        // Direct children of the top folder are not reported, only searched. With `name`
        // "a.lbd_Resources", "src/a.lbd_Resources" is returned, while a top-level
        // "a.lbd_Resources" is merely descended into. The comparison ignores case.
        if (!relative.empty() && Poco::icompare(entry.name, name) == 0)
            return path;
        if (std::string found = deeperFolderNamed(folder, path, name); !found.empty())
            return found;
    }
    return {};
}

// Gives "A;B" for two products and an empty string for none; front() is reached only inside the
// loop, so an empty list is no problem.
std::string displayNames(const std::vector<CProduct*>& products)
{
    std::string names;
    for (const CProduct* product : products)
        names += (product == products.front() ? "" : ";") + product->getDisplayName();
    return names;
}

/// The name as it was typed, where `name` holds the UTF-8 of letters beyond ASCII read as Latin-1 ("Ã¶" for "ö"),
/// which is how openssl req writes a subject given without -utf8; empty for any other name.
std::string typedOfMisread(const std::string& name)
{
    // "ö" is C3 B6 in UTF-8. Read as Latin-1 and encoded once more it becomes C3 83 C2 B6, and
    // this loop looks for that shape: C3 82 or C3 83, then C2 with a continuation byte. Writing
    // the bound as `at + 3 < name.size()` keeps names shorter than four bytes from wrapping the
    // unsigned subtraction.
    bool isMisread = false;
    for (size_t at = 0; at + 3 < name.size() && !isMisread; ++at)
        isMisread = name[at] == '\xC3' && (name[at + 1] == '\x82' || name[at + 1] == '\x83') &&
                    name[at + 2] == '\xC2' && static_cast<unsigned char>(name[at + 3]) >= 0x80 &&
                    static_cast<unsigned char>(name[at + 3]) <= 0xBF;
    if (!isMisread)
        return {};
    // Each character of U+0000..U+00FF stands for one byte of what was typed.
    std::string typed;
    // Undoes one layer of encoding. C3 83 gives (3 << 6) | 03 = C3, and C2 B6 gives (2 << 6) | 36
    // = B6, together the two bytes of "ö". Any other lead byte means a character above U+00FF,
    // which no Latin-1 reading can produce, so the whole name is given up and not half converted.
    for (size_t at = 0; at < name.size(); ++at) {
        const auto lead = static_cast<unsigned char>(name[at]);
        if (lead < 0x80)
            typed += name[at];
        else if ((lead == 0xC2 || lead == 0xC3) && at + 1 < name.size())
            typed += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(name[++at]) & 0x3F));
        else
            return {};
    }
    return typed;
}

} // namespace

// What the steps of one install share. The two paths are references, so the strings given to
// install() must outlive the job. The steps after validation get it as const, so install() has to
// fill in every field before it calls them.
struct CExtensionBase::SInstall {
    const std::string& packagePath;
    const std::string& folder;
    const KeltoCallbacks* callbacks;
    CProgress progress;
    bool isUpdate = false;
    bool installedEnabled = true;
    /// Taken of the unpacked package before anything is placed, for the record of what the install placed.
    std::string digest;
    // Can be true for an update only; it is handed on to the record of the placed files.
    bool keepsOlderFiles = false;
};

/// In the library's locale, where the package has them.
struct CExtensionBase::SShownTexts {
    std::string displayName;
    std::string descHref;
    // Unlike the other texts, this is a path inside the unpacked folder, or empty when the package
    // names no description file.
    std::string descSource;
    std::string descText;
    std::string eula;
};

// Validation, the questions to the caller and the package checks come first, and each can end the
// install with a plain return. Placing and recording then run together inside allOrNothing().
// `extId` may be null and is written on success alone, so after a failure the caller's variable is
// as it was.
int CExtensionBase::install(const std::string& packagePath, const std::string& folder, const KeltoCallbacks* callbacks,
                            int base, int weight, int* extId)
{
    SInstall job{packagePath, folder, callbacks, CProgress(callbacks, KELTO_PHASE_INSTALL, base, weight)};
    job.progress.report(0);

    KELTO_TRACE("CExtensionBase::validateUpdate: parse multilingual resources %s...", folder);
    if (!m_isPreinstalled && m_lbdInfo.Multilingual)
        KELTO_TRY(parseResources(folder),
                  "CExtensionBase::install: parseResources() failed for folder %s, status = %d!", folder);
    // Has to follow parseResources(), which fills the translations that the texts are chosen from.
    const SShownTexts texts = textsForCaller(folder);

    KELTO_TRACE("CExtensionBase::install:  validate extension %s...", packagePath);
    // Set before validation, so that the caller has a name to show even when validation fails.
    context().setReturnData(kKeyExtensionDisplayName, texts.displayName);
    // Passes `isUpdate` and `installedEnabled` for validation to settle. The conflict question,
    // the copy flags and the removal of the older version all depend on them, so none of those can
    // move above this call.
    KELTO_TRY(validateExtension(folder, job.isUpdate, job.installedEnabled),
              "CExtensionBase::install: validateExtension() failed for qbk %s, status = %d!", packagePath);
    KELTO_TRACE("CExtensionBase::install: extension-name = %s, product-name = %s, is-dovra = %s", texts.displayName,
                displayNames(m_targetProducts), isDovraExtension() ? "true" : "false");
    job.progress.report(10);

    KELTO_PASS(askCaller(job, texts));
    job.progress.report(20);

    KELTO_PASS(checkPackage(folder));
    // Looks at the descriptor's own description source; one that only a translation gives does not
    // lead to this check.
    if (!m_lbdInfo.DescSource.empty())
        KELTO_PASS(checkNameIsFolderName(getExtName()));
    // Before anything is placed: placing may move the unpacked files away.
    job.digest = CPackagePlaces::digestOf(folder);
    job.keepsOlderFiles = job.isUpdate && keepsOldMarketplaceFiles();

    // A working copy that starts from the present id and is passed by reference for the catalogue
    // step to set. It reaches the caller only after allOrNothing() has succeeded.
    int recordedId = m_extId;
    // Keeps the status of the failed step apart from that of allOrNothing(). If placeAndRecord()
    // returns kOk and allOrNothing() is still negative, stepStatus is not below zero and
    // kDbRecordFailed is returned; if a step failed, its own code gets through.
    int stepStatus = kOk;
    const int status = allOrNothing([&] { return stepStatus = placeAndRecord(job, recordedId); });
    if (status < 0) // when no step failed, it was the catalogue's transaction
        return stepStatus < 0 ? stepStatus : kDbRecordFailed;

    KELTO_TRACE("CExtensionBase::install: check need to restart...");
    if (extId)
        *extId = recordedId;
    job.progress.finish();
    return kOk;
}

// Called only for a package that declares itself multilingual, so a missing folder is an error
// here. The folder is expected beside the descriptor, under the descriptor's full file name:
// "a.lbd" goes with "a.lbd_Resources".
int CExtensionBase::parseResources(const std::string& folder)
{
    const std::string lbdPath = CUtility::findLbdFile(folder);
    if (lbdPath.empty() || CFileOperation::exist(lbdPath + "_Resources") < 0) {
        // This failure returns before install() sets the display name, so the untranslated name is
        // given here.
        context().setReturnData(kKeyExtensionDisplayName, getExtName());
        const std::string lbdName = platform::fileName(lbdPath);
        // The deeper search only serves a better message: a folder that lies in the wrong place is
        // named, but not used. Without a descriptor it is skipped, as the name to look for would
        // be no more than "_Resources".
        if (const std::string deeper =
                lbdPath.empty() ? std::string() : deeperFolderNamed(folder, {}, lbdName + "_Resources");
            !deeper.empty()) {
            context().tellCause(formatText("The descriptor has ismultilingual=\"true\", and the package holds %s, but "
                                           "the folder belongs in the package's top folder, beside %s: move it there.",
                                           {deeper, lbdName}));
            return kResourcesMissing;
        }
        context().tellCause(formatText("The descriptor has ismultilingual=\"true\", and the package has no folder "
                                       "%s_Resources: add it, with a file for each locale, or leave out "
                                       "ismultilingual.",
                                       {lbdPath.empty() ? std::string("*.lbd") : platform::fileName(lbdPath)}));
        return kResourcesMissing;
    }
    return parseResourceFolder(lbdPath + "_Resources", m_lbdInfo, m_l10nInfos);
}

// Must run after the translations are parsed. It also changes them, by adding an entry for the
// locale in use if there is none.
CExtensionBase::SShownTexts CExtensionBase::textsForCaller(const std::string& folder)
{
    // A locale takes only its own texts, never another country's of its language: the descriptor's texts, most often
    // in English, are what a package in German for Germany alone shows in Austria.
    const std::string& locale = context().locale;
    // "de_AT" gives "de". Without an underscore find() returns npos and the whole locale is taken
    // as the language.
    const std::string language = locale.substr(0, locale.find('_'));
    // Advises when the locale has a country part, is not English, has no file of its own, and a
    // file for the same language exists: "de_AT" with only "de_DE" does, plain "de" does not. This
    // has to come before the lookup by operator[] below, which inserts the missing locale; after
    // that none_of() would find it and the advice would never be given.
    if (const auto sibling = std::find_if(m_l10nInfos.begin(), m_l10nInfos.end(),
                                          [&](const auto& other) {
                                              return Poco::icompare(other.first.substr(0, other.first.find('_')),
                                                                    language) == 0;
                                          });
        locale.find('_') != std::string::npos && Poco::icompare(language, "en") != 0 && sibling != m_l10nInfos.end() &&
        std::none_of(m_l10nInfos.begin(), m_l10nInfos.end(),
                     [&](const auto& other) { return Poco::icompare(other.first, locale) == 0; }))
        KELTO_ADVISE("The translations of %s have no file for %s, the locale in use, but one for %s, so the "
                     "descriptor's own texts are shown in %s: add %s_Resources/%s.xml, as a copy of %s.xml, or use "
                     "the locale %s.",
                     m_lbdInfo.ExtName, locale, sibling->first, locale,
                     platform::fileName(CUtility::findLbdFile(folder)), locale, sibling->first, sibling->first);
    // The catalogue gets a row for this locale even when the package has no texts for it.
    SExtL10nInfo& local = m_l10nInfos[context().locale];
    local.Locale = context().locale;
    // The fallback works text by text, so a translation with nothing but a name is shown with the
    // descriptor's description and licence.
    const auto either = [](const std::string& localised, const std::string& plain) {
        return localised.empty() ? plain : localised;
    };
    // Kept apart from the joined path so that an absent description file stays an empty string and
    // does not turn into the path of the package folder.
    const std::string descSource = either(local.DescSourceResStr, m_lbdInfo.DescSource);
    return {.displayName = either(local.NameResStr, m_lbdInfo.ExtName),
            .descHref = either(local.DescHrefResStr, m_lbdInfo.DescHref),
            .descSource = descSource.empty() ? "" : platform::joinPath(folder, descSource),
            .descText = either(local.DescResStr, m_lbdInfo.DescText),
            .eula = either(local.EULAResStr, m_lbdInfo.EULA)};
}

// Asks about the licence first, then the signature, then running programs, then conflicts; the
// first refusal or failure ends the sequence. `callbacks` may be null, which each step has to
// allow for.
int CExtensionBase::askCaller(const SInstall& job, const SShownTexts& texts)
{
    const KeltoCallbacks* callbacks = job.callbacks;
    KELTO_PASS(confirmLicense(callbacks, texts));
    KELTO_PASS(confirmSignature(callbacks));
    job.progress.report(15);

    KELTO_TRACE("CExtensionBase::validateUpdate: process force quit...");
    if (!m_isPreinstalled)
        KELTO_TRY(processForceQuit(callbacks ? callbacks->context : nullptr, callbacks ? callbacks->forceQuit : nullptr,
                                   KELTO_OPERATION_INSTALL),
                  "CExtensionBase::install: processForceQuit() failed, status = %d!");

    KELTO_TRACE("CExtensionBase::validateUpdate: process conflict confirm...");
    const bool wasDownloaded = job.packagePath.starts_with(CKeltoContext::getUpdateTempFolder() + '\\');
    if (job.isUpdate && !wasDownloaded)
        KELTO_TRY(processConflictExtension(callbacks),
                  "CExtensionBase::install: processConflictExtension() failed for extension \"%s\", status is %d!",
                  getExtName());
    return kOk;
}

// A licence is either a text or a link, and one of them is enough for the question. A caller that
// gives no callback is treated as having accepted.
int CExtensionBase::confirmLicense(const KeltoCallbacks* callbacks, const SShownTexts& texts) const
{
    // A package without a licence has nothing for the user to accept.
    if (m_isPreinstalled || !callbacks || !callbacks->confirmLicense ||
        (texts.eula.empty() && m_lbdInfo.EULAHref.empty()))
        return kOk;
    KELTO_TRACE("CExtensionBase::validateUpdate: confirm license...");
    // A nonzero answer accepts. The pointers lead into strings of `texts` and of the descriptor,
    // which stay valid during the call; a callback that needs them later has to copy them.
    if (callbacks->confirmLicense(callbacks->context, texts.eula.c_str(), m_lbdInfo.EULAHref.c_str(),
                                  texts.displayName.c_str(), texts.descHref.c_str(), texts.descSource.c_str(),
                                  texts.descText.c_str()))
        return kOk;
    KELTO_ERROR("CExtensionBase::install: the user rejected the license!");
    return kLicenseRefused;
}

// Advises on the signer's name first, whatever the trust, and then asks only about a package that
// is unsigned or whose signer is not trusted. An undetermined signer is put to the callback as an
// untrusted one, while the messages still tell the two apart.
int CExtensionBase::confirmSignature(const KeltoCallbacks* callbacks) const
{
    // A signer of whom nothing could be found out is no better than one who is not trusted.
    const int type = m_signature.type == KELTO_SIGNATURE_UNDETERMINED ? KELTO_SIGNATURE_UNTRUSTED : m_signature.type;
    // Roots that cannot be read are the machine's fault, which keltoctl show names as trust not determined.
    const bool isUndetermined =
        m_signature.type == KELTO_SIGNATURE_UNDETERMINED && !m_signature.signer.distrust.empty();
    // The common name is what every user interface shows of the signer.
    if (type != KELTO_SIGNATURE_NONE && m_signature.signer.cn.empty())
        KELTO_ADVISE("The certificate that signed the package has no common name in its subject (%s), so the signer "
                     "is shown without a name: make it with one, as with -subj '/CN=Ann Example'.",
                     m_signature.signer.dn.empty() ? std::string("which is empty") : m_signature.signer.dn);
    if (const std::string typed = typedOfMisread(m_signature.signer.cn); type != KELTO_SIGNATURE_NONE && !typed.empty())
        KELTO_ADVISE(
            "The signer's name \"%s\" holds letters of UTF-8 read as Latin-1, which is how openssl req writes a "
            "name given without -utf8: make the certificate again with openssl req -utf8 -subj '/CN=%s' ....",
            m_signature.signer.cn, typed);
    if (type != KELTO_SIGNATURE_UNTRUSTED && type != KELTO_SIGNATURE_NONE)
        return kOk;

    // Set before the question, so that the callback can already read it while it decides.
    context().setReturnData("isDovraExtension", isDovraExtension() ? "1" : "0");
    KELTO_TRACE("CExtensionBase::validateUpdate: confirm signature...");
    // As with the licence, no callback means acceptance. The advice below is then given too,
    // although no one was asked.
    if (!callbacks || !callbacks->confirmSignature ||
        callbacks->confirmSignature(callbacks->context, type, m_signature.signer.cn.c_str(),
                                    m_signature.signer.dn.c_str())) {
        // A certificate of one's own is what the question is about; one that the machine would trust but for its
        // dates or its use is a mistake that the accepted question hides.
        if (type == KELTO_SIGNATURE_UNTRUSTED && isUndetermined)
            KELTO_ADVISE("The package is signed by \"%s\", whose trust cannot be determined here: %s. It is "
                         "installed with its trust not determined because the user accepted that.",
                         m_signature.signer.cn, m_signature.signer.distrust);
        else if (type == KELTO_SIGNATURE_UNTRUSTED && !m_signature.signer.distrust.empty() &&
                 !m_signature.signer.distrust.starts_with("no chain leads"))
            KELTO_ADVISE("The package is signed by \"%s\", who is not trusted here: %s. It is installed as not "
                         "trusted because the user accepted that: sign it with a certificate that the machine trusts.",
                         m_signature.signer.cn, m_signature.signer.distrust);
        return kOk;
    }
    KELTO_ERROR("CExtensionBase::install: the user rejected the signature!");
    // The refusal is explained along the same lines. An undetermined signer without a reason does
    // not count as `isUndetermined`, so it ends in the last branch, where the unreadable roots are
    // given as the reason.
    if (type == KELTO_SIGNATURE_NONE)
        context().tellCause("The package is not signed" +
                            (m_signature.signer.distrust.empty() ? "" : ": " + m_signature.signer.distrust) +
                            ". The user did not accept that: sign it, with a META-INF/signatures.xml as the "
                            "documentation for authors describes.");
    else if (isUndetermined)
        context().tellCause(formatText("The package is signed by \"%s\", whose trust cannot be determined here: %s. "
                                       "The user did not accept that.",
                                       {m_signature.signer.cn, m_signature.signer.distrust}));
    else
        context().tellCause(
            formatText("The package is signed by \"%s\", who is not trusted here: %s. The user did "
                       "not accept that: sign it with a certificate that the machine trusts.",
                       {m_signature.signer.cn, m_signature.signer.distrust.empty()
                                                   ? std::string("the system's trusted roots cannot be read")
                                                   : m_signature.signer.distrust}));
    return kSignatureRefused;
}

// Runs inside allOrNothing(), so each failure must come back as a negative status. The older
// version goes before the new files come, and the catalogue is written last, when the list of
// placed files and the path of the stored package are known.
int CExtensionBase::placeAndRecord(const SInstall& job, int& extId)
{
    KELTO_TRACE("CExtensionBase::validateUpdate: process copy files...");
    // Kept in a member because the later steps called from here do not all get the job.
    m_enableOnInstall = job.installedEnabled;
    // The disabled flag is set only when the extension is installed disabled and does not keep its
    // files in that state. An update of such an extension gets kCopyReplacesVersion |
    // kCopyVersionIsDisabled; a first install that is enabled and not preinstalled gets 0.
    const unsigned copyFlags = (job.isUpdate ? kCopyReplacesVersion : 0u) |
                               (job.installedEnabled || keepsFilesWhenDisabled() ? 0u : kCopyVersionIsDisabled) |
                               (m_isPreinstalled ? kCopyIsPreinstalled : 0u);
    if (job.isUpdate)
        KELTO_PASS(replaceOlderVersion());
    job.progress.report(25);

    KELTO_DEBUG("CExtensionBase::install: calling copyTargetFilesForInstall()...");
    // Filled by the copy and then read by tidyGivenBack(), by the catalogue update and by the
    // final record, so the copy has to come before all three.
    PlacedFiles placedFiles;
    KELTO_TRY(
        copyTargetFilesForInstall(job.folder, job.progress.part(25, 55), copyFlags, placedFiles),
        "CExtensionBase::install: copyTargetFilesForInstall() failed for extension \"%s\", unzippedFolder is \"%s\", status is %d!",
        getExtName(), job.folder);
    KELTO_PASS(replaced().completeGivingBack(files()));
    KELTO_PASS(tidyGivenBack(placedFiles));

    // What the host changes find of the host's is kept beside the copy, so its name is chosen before they are made.
    std::string storePath;
    KELTO_TRY(chooseStorePath(job.packagePath, storePath),
              "CExtensionBase::install: copyQbkToKLStorePath() failed for qbk file \"%s\", status is %d!",
              job.packagePath);
    // Set before the post-processing, which may need the path, although the package is copied
    // there only afterwards. At this point the path is a chosen name and no promise that the file
    // exists.
    m_packageFilePath = storePath;
    KELTO_TRACE("CExtensionBase::validateUpdate: start post process...");
    KELTO_TRY(postProcessForInstall(),
              "CExtensionBase::install: postProcessForInstall() failed for extension \"%s\", status is %d!",
              getExtName());
    job.progress.report(90);

    KELTO_TRACE("CExtensionBase::validateUpdate: start copy qbk file \"%s\" to kl-store...", job.packagePath);
    KELTO_TRY(copyQbkToKLStorePath(job.packagePath, storePath),
              "CExtensionBase::install: copyQbkToKLStorePath() failed for qbk file \"%s\", status is %d!",
              job.packagePath);
    // Reached only after the new package has been stored, so a failed copy returns before the
    // replaced one is touched.
    KELTO_PASS(removeReplacedPackage(job.packagePath, storePath));
    job.progress.report(95);

    KELTO_TRACE("CExtensionBase::validateUpdate: update DB...");
    KELTO_TRY(updateDBOnInstall(storePath, placedFiles, extId),
              "CExtensionBase::install: updateDBOnInstall() failed for extension \"%s\", status is %d!", getExtName());
    // Needs the id that updateDBOnInstall() has just set, so the two calls cannot change places.
    // The digest is the one taken before placing, since the unpacked folder may no longer be
    // complete.
    KELTO_PASS(CPackagePlaces::record(files(), extId, getExtName(), job.digest, storePath, placedFiles,
                                      job.keepsOlderFiles, m_extDestType == kDestPerMachine, otherHome()));
    return kOk;
}

// Turns a std::exception from the removal into kUnexpected, so that placeAndRecord() sees a status
// as from its other steps. A failure that removeOldFiles() reports by status keeps its own code.
int CExtensionBase::replaceOlderVersion()
{
    KELTO_DEBUG("CExtensionBase::install: calling removeOldFiles()...");
    try {
        KELTO_TRY(removeOldFiles(),
                  "CExtensionBase::install: removeOldFiles() failed for extension \"%s\", status is %d!", getExtName());
        return kOk;
    } catch (const std::exception& error) {
        KELTO_ERROR("CExtensionBase::install: unhandled exception in removeOldFiles(): %s!", error.what());
        return kUnexpected;
    }
}

} // namespace CORVANE_KELTO
