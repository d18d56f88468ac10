/*
 * Works out, from a descriptor's file entries, which files and folders an install has to place and
 * where, and reports what the author of a package should change. Each entry is first matched
 * against the target hosts; what suits none of them is left out. Ordinary entries turn into
 * records at once, while nested HTML packages and files for the extension's own store wait until
 * the whole walk has shown whether the install is per machine, per user or mixed. The checking
 * pass and the analysis share the map of unpacked nested packages, so a package that both of them
 * meet is unpacked once. The records gather in the analyzer and are moved out at the end, which is
 * why one object serves one analysis.
 */
#include "Extension/FileCopyAnalyzer.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "HostConfig/MadeFiles.h"
#include "Package/Manifest.h"
#include "Package/Unpackager.h"
#include "Product/Product.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace CORVANE_KELTO {
namespace {

// Both version limits are inclusive, and an empty limit or locale restricts nothing. The second
// comparison has its arguments the other way round, so a host at exactly MaxVersion still passes.
// A locale has to be in the host's own list.
bool suits(const CProduct& product, const SExtFileInfo& entry)
{
    const std::string version = product.getProductVersion();
    return (entry.MinVersion.empty() || compareVersion(version, entry.MinVersion) >= 0) &&
           (entry.MaxVersion.empty() || compareVersion(entry.MaxVersion, version) >= 0) &&
           (entry.Locale.empty() || isStringInList(product.getLocaleList(), entry.Locale));
}

// Letter case does not count. The name "brontel" stands for both brontel32 and brontel64, but not
// the other way round: an entry for "Brontel32" does not reach a host named brontel64.
bool answersTo(const CProduct& product, const std::string& name)
{
    const std::string own = Poco::toLower(product.getProductName());
    const std::string wanted = Poco::toLower(name);
    return own == wanted || (wanted == "brontel" && (own == "brontel32" || own == "brontel64"));
}

/// A system file stays when its extension goes, for good, so it belongs where the hosts or other extensions keep what
/// they share. In a folder named after the extension, below the destination's token, it is surely meant otherwise.
void warnOfOwnSystemFile(const SExtFileInfo& entry, const std::string& extName)
{
    if (!entry.SysFile)
        return;
    const Poco::StringTokenizer folders(entry.FileDest, "/\\", Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    // The first name is the token and is skipped, so "$token/MyExt/lib" is warned of for an
    // extension MyExt, and "MyExt/lib" is not. An empty destination has no names, and stepping
    // over one would go past the end, hence the step of 0.
    if (std::none_of(std::next(folders.begin(), folders.count() > 0 ? 1 : 0), folders.end(),
                     [&](const std::string& folder) { return Poco::icompare(folder, extName) == 0; }))
        return;
    KELTO_ADVISE("The file \"%s\" has systemfile=\"true\" and goes to \"%s\", a folder of the extension's own, so it "
                 "stays there for good when the extension is removed: leave systemfile out, which keeps a file that "
                 "the hosts or other extensions share in their folders.",
                 entry.FileSrc, entry.FileDest);
}

/// The first name of the destination, or the source's own name, that holds what Windows takes in no name, told as
/// what to write instead; a drive, as "C:", has words of its own.
std::string refusedCharacterWords(const SExtFileInfo& entry)
{
    for (const std::string& path : {entry.FileDest, platform::fileName(entry.FileSrc)}) {
        for (const std::string_view name : platform::splitPath(path)) {
            // The first refused character of a name is the one quoted: "a?b*" is reported for its
            // "?". Only a name that is exactly a letter and a colon counts as a drive, so "C:x" is
            // reported for its ":".
            const size_t at = name.find_first_of("<>:\"|?*");
            const bool isDrive =
                name.size() == 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
            if (at != std::string_view::npos && !isDrive)
                return formatText(" The name \"%s\" holds \"%s\", which Windows takes in no file or folder name: write "
                                  "the name without it.",
                                  {std::string(name), std::string(1, name[at])});
        }
    }
    return {};
}

} // namespace

// The move carries over only what the input owns, such as the target home and the list of
// installed hosts. The descriptor, the target products, the package folder and the replaced files
// stay references, so they must outlive the analyzer.
CFileCopyAnalyzer::CFileCopyAnalyzer(SAnalysisInput input) : m_input(std::move(input)) {}

// Runs the same checks on each entry that the analysis relies on, and throws the resulting
// segments away. It stops at the first entry that fails. Nested packages are unpacked here
// already, and a map given by the caller keeps them for the analysis that follows.
int CFileCopyAnalyzer::checkDestinations()
{
    for (const SExtFileGroup& group : m_input.descriptor.FileGroups) {
        for (const SExtFileInfo& entry : group.Files) {
            std::vector<CProduct*> products;
            // The hosts themselves are not needed here, only whether there is a use for the entry.
            // One that suits no host is passed over in silence, as analyzeOneFile() gives the
            // advice about it later.
            if (!getApplicableProducts(entry, products))
                continue;
            std::vector<std::string> segments;
            const SNestedPackage* nested = nullptr;
            // A source that is missing is reported where it is looked for.
            const std::string sourcePath = platform::joinPath(m_input.packageFolder, entry.FileSrc);
            const bool isNested = entry.FileType == kFileTypeHtml && !m_input.packageFolder.empty() &&
                                  CFileOperation::isPresent(sourcePath);
            // An HTML entry is never asked for its destination, since its folder comes from the
            // host's suite and the bundle's id. When its source is missing or there is no package
            // folder, neither check runs.
            if (entry.FileType != kFileTypeHtml || isNested)
                KELTO_TRY(
                    isNested ? unpackNested(entry, sourcePath, nested) : destinationSegments(entry, segments),
                    "CFileCopyAnalyzer::analyzeFileDestination: analyzeOneFile() failed for \"%s\", status is %d!",
                    entry.FileSrc);
        }
    }
    return kOk;
}

// The flags and the folder sets are filled before the walk over the entries, which depends on
// them. A failure while those sets are read returns early and leaves `placedFiles` as it was; a
// failure in the walk still hands over the records found so far. Afterwards the list of records is
// moved from and the index over it is stale, so a second call on the same object would not work.
int CFileCopyAnalyzer::analyzeFileDestination(unsigned copyFlags, int& destType, PlacedFiles& placedFiles)
{
    m_copyFlags = copyFlags;
    destType = kDestUndetermined;

    KELTO_PASS(readCreatedFolders(m_input.replacedFiles, m_createdFolders));
    // What the library made for a host's file in the user's home is as if an install had made it.
    std::vector<std::string> madeForHosts;
    KELTO_PASS(CMadeFiles::madeFolders(m_input.targetHome, madeForHosts));
    for (const std::string& folder : madeForHosts)
        m_createdFolders.insert(platform::foldCase(folder));
    // An extension's link to a file counts as a user of it, so the older version must have been
    // unlinked in the catalogue by now. Otherwise its own link would make each of its plug-in
    // folders look shared.
    for (const SInstalledFileInfo& record : m_input.replacedFiles) {
        if (record.IsFolder && record.FileType == kFileTypePlugin &&
            !catalogue().getExtensionCountByFileId(record.FileID))
            m_ownPluginFolders.insert(platform::foldCase(record.FilePath));
    }

    const int status = analyzeEntries(destType);
    placedFiles = std::move(m_placed);
    return status;
}

int CFileCopyAnalyzer::analyzeEntries(int& destType)
{
    bool hasPerMachine = false;
    bool hasPerUser = false;
    for (const SExtFileGroup& group : m_input.descriptor.FileGroups) {
        for (const SExtFileInfo& entry : group.Files) {
            // This stays undetermined for an HTML entry and for one that suits no host, so such
            // entries do not sway the destination type of the whole extension.
            EDestType kind = kDestUndetermined;
            KELTO_TRY(analyzeOneFile(entry, kind),
                      "CFileCopyAnalyzer::analyzeFileDestination: analyzeOneFile() failed for \"%s\", status is %d!",
                      entry.FileSrc);
            hasPerMachine = hasPerMachine || kind == kDestPerMachine;
            hasPerUser = hasPerUser || kind == kDestPerUser;
            warnOfOwnSystemFile(entry, m_input.descriptor.ExtName);
            // The host loads what lies outside the user's folders for every user, listed or not.
            if (entry.FileType == kFileTypePlugin && kind == kDestPerMachine &&
                m_input.descriptor.PluginManagerType == KELTO_KIND_PLUGIN_CURRENT_USER)
                KELTO_ADVISE("The plug-in \"%s\" is for the current user, but goes to \"%s\", outside the user's "
                             "folders: place it in a folder of the user's, such as $folvane_user/Plug-ins, or make "
                             "the root's plugin-manager-type=\"all-users\".",
                             entry.FileSrc, entry.FileDest);
            // No user's list names a plug-in for all users, and the host loads none of them from a user's folders.
            if (entry.FileType == kFileTypePlugin && kind == kDestPerUser &&
                m_input.descriptor.PluginManagerType == KELTO_KIND_PLUGIN_ALL_USERS)
                KELTO_ADVISE("The plug-in \"%s\" is for all users, but goes to \"%s\", in the user's own folders, "
                             "where the host loads no plug-in by itself: place it where the host loads plug-ins for "
                             "all users, such as $folvane/Plug-ins, or make the root's "
                             "plugin-manager-type=\"current-user\".",
                             entry.FileSrc, entry.FileDest);
        }
    }
    // Only per-user files give per-user, both sorts give mixed, and everything else gives
    // per-machine. That includes a package in which no entry had a destination of its own, for
    // instance one that carries only HTML extensions.
    destType = !hasPerUser ? kDestPerMachine : hasPerMachine ? kDestMixed : kDestPerUser;
    // Mixed is refused here as well, because one file outside the user's folders is enough. The
    // check comes before the waiting records are resolved, so from here on a target home implies a
    // per-user destination type.
    if (m_input.targetHome && destType != kDestPerUser) {
        context().tellCause("For each user in turn, every file has to go into that user's own folders, and this "
                            "package places files outside them: give each destination a token of the user's own, "
                            "such as $userdatafolder, or install it without the form for all users.");
        return kNotForAllUsers;
    }

    KELTO_PASS(addStoreRecords(destType));
    return addHtmlRecords(destType);
}

// Success does not mean that something was recorded: an entry without a suitable host and an HTML
// entry without a package folder both return kOk and leave `kind` as the caller set it.
int CFileCopyAnalyzer::analyzeOneFile(const SExtFileInfo& entry, EDestType& kind)
{
    std::vector<CProduct*> products;
    if (!getApplicableProducts(entry, products)) {
        warnOfNoHost(entry);
        return kOk;
    }

    const std::string sourcePath = platform::joinPath(m_input.packageFolder, entry.FileSrc);
    // A pre-installed extension comes without a package folder, as its host has placed the
    // payload, so there is no source to look for.
    if (!m_input.packageFolder.empty() && CFileOperation::exist(sourcePath) < 0) {
        KELTO_ERROR("CFileCopyAnalyzer::analyzeOneFile: Content file %s not found.", entry.FileSrc);
        context().tellCause(formatText("The source \"%s\" names no file or folder of the package: give the path of "
                                       "one, from the package's top folder, with \"/\".",
                                       {entry.FileSrc}) +
                            wildcardAdvice(entry.FileSrc));
        // The unpacked folder is gone by the time the caller shows this, and its author knows the entry by its name.
        return failWithPath(kFileNotFound, entry.FileSrc);
    }
    if (entry.FileType == kFileTypeHtml)
        return m_input.packageFolder.empty() ? kOk : analyzeHVLXFile(entry, sourcePath);

    // Building a path from the author's text can throw from deep inside the destination code. Only
    // the syntax error is turned into a status with a cause here; other exceptions go on to the
    // caller.
    try {
        const SSource source{entry, entry.FileSrc, sourcePath};
        // The list can be empty at this point only when the extension has no target hosts at all,
        // because with hosts an empty list has already led to the return above.
        return products.empty() ? analyzeOrdinaryFileForVirtualProduct(source, kind)
                                : analyzeOrdinaryFile(source, products, kind);
    } catch (const Poco::PathSyntaxException& error) {
        KELTO_ERROR("CFileCopyAnalyzer::analyzeOneFile: Path \"%s\" has invalid syntax: %s", sourcePath,
                    error.displayText());
        context().tellCause(
            formatText(
                "The file \"%s\" with the destination \"%s\" makes no valid path: %s. A destination is a "
                "token and names of folders below it, with \"/\", each a name that Windows takes.",
                {entry.FileSrc, entry.FileDest, error.message().empty() ? error.displayText() : error.message()}) +
            refusedCharacterWords(entry));
        return failWithPath(kBadPath, sourcePath);
    }
}

/// A file for a Mac, or for a locale that no host has (of which the validation warns), is meant to stay out.
void CFileCopyAnalyzer::warnOfNoHost(const SExtFileInfo& entry) const
{
    // With no hosts there is nothing to compare the entry with. What is left after this line
    // failed on its products or on its version limits, and those are what the advice quotes.
    if (entry.Platform == kPlatformMac || !entry.Locale.empty() || m_input.targetProducts.empty())
        return;
    std::string limits;
    const auto add = [&](const char* attribute, const std::string& value) {
        if (!value.empty())
            limits += std::string(limits.empty() ? "" : ", ") + attribute + "=\"" + value + '"';
    };
    std::string products;
    for (const std::string& name : entry.Products)
        products += (products.empty() ? "" : ",") + name;
    add("products", products);
    add("minVersion", entry.MinVersion);
    add("maxVersion", entry.MaxVersion);
    std::string hosts;
    for (const CProduct* product : m_input.targetProducts) {
        const std::string name = product->getProductName();
        // Both Brontel hosts are shown under the name that an author can write for either of them,
        // not under their own names with 32 or 64.
        const bool isBrontel = answersTo(*product, "brontel");
        hosts += (hosts.empty() ? "" : ", ") + product->getDisplayName() + " (products=\"" +
                 (isBrontel ? std::string("Brontel") : name) + "\", version " + product->getProductVersion() + ")";
    }
    // A list that stands apart by another mark is one name that no host has.
    std::string byCommas = products;
    // With products="Folvane;Brontel" the whole text is one name. Replacing the marks gives
    // "Folvane,Brontel", which differs from what was written, so the advice about commas is added.
    // A list that has commas already comes out unchanged and gets no such advice.
    std::replace_if(
        byCommas.begin(), byCommas.end(), [](char mark) { return mark == ';' || mark == '|' || mark == '/'; }, ',');
    KELTO_ADVISE("The file \"%s\" has %s, which none of the extension's hosts meets, so it is placed nowhere. The "
                 "hosts are %s.%s",
                 entry.FileSrc, limits, hosts,
                 byCommas == products
                     ? std::string()
                     : " A file's products stand apart by commas: write products=\"" + byCommas + "\".");
}

// Appends to `products` and judges by whether it is empty, so callers pass an empty list. The
// result follows the order of the entry's names, and a host that answers to two of them, as
// brontel32 does to "Brontel" and "Brontel32", is in it twice.
bool CFileCopyAnalyzer::getApplicableProducts(const SExtFileInfo& entry, std::vector<CProduct*>& products) const
{
    if (entry.Platform == kPlatformMac)
        return false;
    // Without target hosts the entry goes to the virtual product: the answer is true while
    // `products` stays empty. Product names and version limits are not looked at then, but a
    // locale excludes the entry, as there is no host to have it.
    if (m_input.targetProducts.empty())
        return entry.Locale.empty();

    const auto add = [&](const auto& isMeant) {
        std::copy_if(m_input.targetProducts.begin(), m_input.targetProducts.end(), std::back_inserter(products),
                     [&](const CProduct* product) { return isMeant(*product) && suits(*product, entry); });
    };
    if (entry.Products.empty())
        add([](const CProduct&) { return true; });
    for (const std::string& name : entry.Products)
        add([&](const CProduct& product) { return answersTo(product, name); });
    return !products.empty();
}

// Only puts a record aside. Its FilePath is the bare bundle id for now, and addHtmlRecords() puts
// a suite's folder in front. The source path points into the unpacked temporary folder, so the map
// that holds the package has to live until the files have been copied.
int CFileCopyAnalyzer::analyzeHVLXFile(const SExtFileInfo& entry, const std::string& sourcePath)
{
    const SNestedPackage* nested = nullptr;
    KELTO_PASS(unpackNested(entry, sourcePath, nested));
    m_pendingHtml.push_back({.FileSrc = entry.FileSrc,
                             .FullSrcPath = nested->folder.path(),
                             .FilePath = nested->bundleId,
                             .FileType = kFileTypeHtml,
                             .IsFolder = true});
    return kOk;
}

/// The bundle's id is the name of its folder, so it is known before anything is changed.
int CFileCopyAnalyzer::unpackNested(const SExtFileInfo& entry, const std::string& sourcePath,
                                    const SNestedPackage*& nested)
{
    // The caller's map wins over the analyzer's own, which lets several analyses share the
    // unpacked folders. The key is the source as the descriptor writes it, so the map must not be
    // carried from one package to another.
    NestedPackages& unpacked = m_input.nestedPackages ? *m_input.nestedPackages : m_ownNestedPackages;
    if (const auto found = unpacked.find(entry.FileSrc); found != unpacked.end()) {
        nested = &found->second;
        return kOk;
    }

    CTempPath folder;
    KELTO_TRY(CExtensionUnpackager::decompressQbkFile(sourcePath, nullptr, 0, 0, nullptr, KELTO_PHASE_INSTALL, folder),
              "CFileCopyAnalyzer::analyzeHVLXFile: decompressQbkFile() failed for \"%s\", status = %d!", sourcePath);

    const std::string manifest = CUtility::findManifestFile(folder.path());
    if (manifest.empty()) {
        KELTO_ERROR("CFileCopyAnalyzer::analyzeHVLXFile: findManifestFile() failed for \"%s\"!", folder.path());
        context().tellCause(formatText(
            "The file \"%s\" has file-type=\"hvlx\", and has no HVLX/manifest.xml in its top folder: put the HTML "
            "extension's manifest there before it is packed, or take out file-type=\"hvlx\" to place the file as it is.",
            {entry.FileSrc}));
        return kNestedWithoutManifest;
    }
    if (CUtility::findSignatureFile(folder.path()).empty()) {
        KELTO_ERROR("CFileCopyAnalyzer::analyzeHVLXFile: findSignatureFile() failed for \"%s\"!", folder.path());
        context().tellCause(formatText("The HTML extension \"%s\" of the package has no META-INF/signatures.xml: sign "
                                       "it as a package of its own before it goes into this one, then sign this one.",
                                       {entry.FileSrc}));
        return kNestedUnsigned;
    }
    std::string bundleId;
    std::string bundleVersion;
    KELTO_TRY(getBundleIdAndVersion(manifest, bundleId, bundleVersion),
              "CFileCopyAnalyzer::analyzeHVLXFile: getBundleIdAndVersion() failed for \"%s\", status = %d!", manifest);

    // Entered only once the manifest, the signature file and the id have been found, so an entry
    // in the map is complete, and a package that failed is unpacked anew when it is asked for
    // again. Adding further packages to a std::map moves none of its elements, so the pointer
    // handed out stays valid.
    nested = &unpacked.insert_or_assign(entry.FileSrc, SNestedPackage{std::move(folder), bundleId}).first->second;
    return kOk;
}

// A mixed extension has its store files under the user's root, as only a purely per-machine one
// uses the machine's. The waiting records are changed in place, so this can run only once: a
// second pass would cut into paths that no longer begin with the token.
int CFileCopyAnalyzer::addStoreRecords(int destType)
{
    const std::string root =
        destType == kDestPerMachine ? context().perMachineKLStorePath : forTargetUser(context().perUserKLStorePath);
    for (SInstalledFileInfo& record : m_pendingStore) {
        // Each waiting path has to begin with the token. With the root "C:/Store",
        // "$extensionspecificklstore/MyExt/a.dll" becomes "C:/Store/MyExt/a.dll". The string_view
        // gives the token's 25 characters, where sizeof would count the terminating zero too and
        // swallow the separator.
        record.FilePath.replace(0, std::string_view(kStoreToken).size(), root);
        KELTO_TRY(addFileAndFolderInfo(record),
                  "CFileCopyAnalyzer::analyzeFileDestination: addFileAndFolderInfo() failed for \"%s\", status is %d!",
                  record.FilePath);
    }
    return kOk;
}

int CFileCopyAnalyzer::addHtmlRecords(int destType)
{
    if (m_pendingHtml.empty())
        return kOk;
    // Hosts of one suite read the same folder, so each suite counts once: three hosts of two
    // suites and two bundles make four records. Without target hosts the set is empty and no HTML
    // extension is recorded.
    std::set<KeltoSuiteID> suites;
    for (const CProduct* product : m_input.targetProducts)
        suites.insert(product->getSuiteID());

    for (const KeltoSuiteID suite : suites) {
        const std::string folder = forTargetUser(destType == kDestPerMachine ? context().getPublicDovraPath(suite)
                                                                             : context().getUserDovraPath(suite));
        // An empty folder for any suite fails the whole analysis, although records for the suites
        // before it may have been added by then.
        if (folder.empty())
            return kTokenNotFound;
        // Taken by value on purpose: the path must start from the bare bundle id again for the
        // next suite.
        for (SInstalledFileInfo record : m_pendingHtml) {
            record.FilePath = platform::joinPath(folder, record.FilePath);
            if (!isDropped(record))
                KELTO_TRY(
                    addFileAndFolderInfo(record),
                    "CFileCopyAnalyzer::analyzeFileDestination: addFileAndFolderInfo() failed for \"%s\", status is %d!",
                    record.FilePath);
        }
    }
    return kOk;
}

// Without a target home the path comes back as it is, which is the case of an install for the
// current user or the machine.
std::string CFileCopyAnalyzer::forTargetUser(std::string path) const
{
    if (m_input.targetHome)
        CUtility::replaceUserHomeFolder(path, *m_input.targetHome);
    return path;
}

/// A first install that places nothing records only the resource files of a package that it has in hand.
bool CFileCopyAnalyzer::isDropped(const SInstalledFileInfo& record) const
{
    // With kCopyVersionIsDisabled alone (2) an ordinary file is dropped and a resource file is
    // kept. Together with kCopyReplacesVersion (3) nothing is dropped. A pre-installed extension
    // (4) without a package folder keeps all its records too.
    const bool recordingOnly = placesNothing(m_copyFlags) && !(m_copyFlags & kCopyReplacesVersion);
    return recordingOnly && !record.IsResFile && !m_input.packageFolder.empty();
}

// Adds to the set without clearing it, so the caller can put further folders in. Folding the
// letter case makes a folder that both sources name a single key, and lookups have to fold their
// path in the same way.
int readCreatedFolders(const PlacedFiles& replacedFiles, std::unordered_set<std::string>& folders)
{
    std::vector<std::string> recorded;
    KELTO_PASS(catalogue().getAllCreatedFolders(recorded));
    for (const std::string& folder : recorded)
        folders.insert(platform::foldCase(folder));
    for (const SInstalledFileInfo& record : replacedFiles) {
        if (record.IsFolder)
            folders.insert(platform::foldCase(record.FilePath));
    }
    return kOk;
}

std::string wildcardAdvice(const std::string& source)
{
    if (source.find_first_of("*?") == std::string::npos)
        return {};
    // Begins with a blank because callers append it to a finished sentence.
    return " A source takes no wildcards: end the path of a folder in \"/\" to place all that it holds, as in "
           "source=\"scripts/\", or give each file a \"file\" element.";
}

// On refusal the cause is left for the user along with the status, so callers need only pass the
// status on.
int checkNameIsFolderName(const std::string& extName)
{
    if (platform::isPlainName(extName))
        return kOk;
    KELTO_CAUSE(
        "The name \"%s\" of the extension is also the name of its folder, which Windows cannot make: write it "
        "without \"/\", \"\\\", \":\", \"*\", \"?\", quotes, \"<\", \">\" or \"|\", and with no dot or blank at its "
        "end.",
        extName);
    return kBadDescriptor;
}

} // namespace CORVANE_KELTO
