// From the destination that an entry names to a path for each product and locale.
#include "Extension/FileCopyAnalyzer.h"

#include "Product/Product.h"
#include "Product/VirtualProduct.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Path.h"

#include <Poco/String.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

namespace CORVANE_KELTO {
namespace {

/// A token with a "/" in its name would not survive being cut into segments, so it travels under another name.
constexpr std::string_view kConfigurationToken = "$brontel/Configuration";
constexpr char kConfigurationAlias[] = "$bz_config";

bool isPathPrefix(const std::string& path, std::string_view prefix, char separator)
{
    return Poco::icompare(path.substr(0, prefix.size()), std::string(prefix)) == 0 &&
           (path.size() == prefix.size() || path[prefix.size()] == separator);
}

void normalizeSeparators(std::string& path)
{
    CUtility::replaceAll(path, "/", "\\");
    // The yen sign is how Japanese Windows shows a backslash.
    CUtility::replaceAll(path, "\xC2\xA5", "\\");
}

/// When `product` is a host of the package through a "familyname" alone, which the author may have taken for one host:
/// " familyname="Layout" takes Folvane 2020 and Textorn 2020; to take Folvane alone, ...". Else "".
std::string familyWords(const std::vector<SExtProductInfo>& asked, const std::vector<CProduct*>& targets,
                        const CProduct& product, const std::string& fellowNames)
{
    const auto byFamily = std::find_if(asked.begin(), asked.end(), [&](const SExtProductInfo& requirement) {
        return requirement.ProdName.empty() && product.isProductNameMatched(requirement);
    });
    if (byFamily == asked.end() || std::any_of(asked.begin(), asked.end(), [&](const SExtProductInfo& requirement) {
            return !requirement.ProdName.empty() && product.isProductNameMatched(requirement);
        }))
        return {};
    std::vector<std::string> members;
    for (const CProduct* host : targets) {
        if (host->isProductNameMatched(*byFamily))
            members.push_back(host->getDisplayName());
    }
    std::string taken;
    for (size_t at = 0; at < members.size(); ++at)
        taken += (at == 0 ? "" : at + 1 == members.size() ? " and " : ", ") + members[at];
    const bool isOne = fellowNames.find(',') == std::string::npos;
    return formatText(" familyname=\"%s\" takes %s; to take %s alone, write %s in place of familyname.",
                      {byFamily->FamilyName, taken, isOne ? fellowNames : "those",
                       isOne ? "name=\"" + fellowNames + '"' : "a \"product\" with the name of each"});
}

/// A token of the host written in braces, as a shell writes a variable ("${userdatafolder}"), or in round brackets
/// ("$(userdatafolder)"), told with the destination as it is meant; empty for any other token.
std::string bracedWords(const CProduct& product, const std::string& segment, const std::string& locale,
                        const std::string& destination)
{
    const bool isBraced =
        segment.size() > 3 && segment[0] == '$' &&
        ((segment[1] == '{' && segment.back() == '}') || (segment[1] == '(' && segment.back() == ')'));
    std::string folder;
    const std::string token = isBraced ? '$' + segment.substr(2, segment.size() - 3) : std::string();
    if (!isBraced || product.getTokenValueByLocale(token, locale, folder) < 0)
        return {};
    std::string meant = destination;
    if (const size_t at = meant.find(segment); at != std::string::npos)
        meant.replace(at, segment.size(), token);
    return formatText(" This one is written with %s, where a destination writes a token without them: write \"%s\".",
                      {segment[1] == '{' ? "braces, as in a shell" : "round brackets", meant});
}

/// The machine's or the user's token for a folder that an author names in his own words, as "$documents" or
/// "$AppData", with what the folder is; null when none is meant.
const std::pair<std::string_view, std::string_view>* meantToken(const std::string& segment)
{
    static const std::pair<std::string_view, std::vector<std::string_view>> kWords[] = {
        {"$userdocumentfolder", {"documents", "document", "mydocuments", "docs", "userdocuments"}},
        {"$userdesktopfolder", {"desktop", "userdesktop"}},
        {"$userhomefolder", {"home", "userhome", "userprofile", "profile"}},
        {"$downloads", {"download", "userdownloads"}},
        {"$userdatafolder", {"appdata", "roaming", "userdata", "applicationdata", "userappdata"}},
        {"$shareddatafolder", {"programdata", "commonappdata", "allusersprofile", "commondata"}},
    };
    static const std::pair<std::string_view, std::string_view> kFolders[] = {
        {"$userdocumentfolder", "the user's documents"},
        {"$userdesktopfolder", "the user's desktop"},
        {"$userhomefolder", "the user's home"},
        {"$downloads", "the user's downloads"},
        {"$userdatafolder", "the user's roaming application data"},
        {"$shareddatafolder", "the machine's application data"},
    };
    std::string loose;
    for (const char c : segment) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            loose += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (size_t i = 0; i < std::size(kWords); ++i) {
        if (std::find(kWords[i].second.begin(), kWords[i].second.end(), loose) != kWords[i].second.end())
            return &kFolders[i];
    }
    return nullptr;
}

/// Replaces the first segment that is the token.
void applyCustomToken(const SCustomTokenInfo& token, std::string& destination)
{
    const std::string name = '$' + token.TokenName;
    const size_t found = ('/' + destination + '/').find('/' + name + '/');
    if (found != std::string::npos)
        destination.replace(found, name.size(), token.TokenValue);
}

/// `written` is the destination as the descriptor has it, before the tokens of its own are put in.
int checkDestination(const std::string& destination, bool isForVirtualProduct, const std::string& source,
                     const std::string& written)
{
    if (!destination.starts_with('$')) {
        if (written == destination)
            context().tellCause(formatText("The destination \"%s\" of the file \"%s\" does not begin with a token: "
                                           "begin it with the token of a folder, as in \"$userdatafolder/Greeter\".",
                                           {destination, source}));
        else
            context().tellCause(formatText("The destination \"%s\" of the file \"%s\" is \"%s\" once the tokens of "
                                           "\"file-tokens\" are put in, which does not begin with a token: begin the "
                                           "token's \"definition\" with the token of a folder, as in "
                                           "\"$userdocumentfolder/Snippets\".",
                                           {written, source, destination}));
        if (isForVirtualProduct)
            KELTO_ERROR(
                "CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct: destination %s does not start with $!",
                destination);
        else
            KELTO_ERROR("CFileCopyAnalyzer::analyzeOrdinaryFile: dest \"%s\" does not start with \"$\"!", destination);
        return kDestinationWithoutToken;
    }
    if (destination.find("..") != std::string::npos) {
        context().tellCause(formatText("The destination \"%s\" of the file \"%s\" holds \"..\": a destination "
                                       "stays inside the folder that its token names.",
                                       {destination, source}));
        if (isForVirtualProduct)
            KELTO_ERROR("CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct: destination %s cannot have .. in it!",
                        destination);
        else
            KELTO_ERROR("CFileCopyAnalyzer::analyzeOrdinaryFile: dest \"%s\" cannot contain \"..\"!", destination);
        return kDestinationGoesUp;
    }
    return kOk;
}

/// A locale written after a token that stands for each locale's folder is a folder inside each of them, which the
/// author, copying a path that keltoctl show gave, did not mean. True when it warned.
bool warnOfLocaleAfterToken(const SExtFileInfo& entry, const std::vector<std::string>& segments,
                            const CProduct& product, const std::string& locale, const std::string& path)
{
    if (segments.size() < 2 || !segments.front().starts_with('$'))
        return false;
    const std::vector<std::string> locales = product.getLocaleList();
    const auto named = std::find_if(locales.begin(), locales.end(),
                                    [&](const std::string& other) { return Poco::icompare(other, segments[1]) == 0; });
    const std::string token =
        segments.front() == kConfigurationAlias ? std::string(kConfigurationToken) : segments.front();
    std::string value;
    if (named == locales.end() || product.getTokenValueByLocale(token, locale, value) < 0)
        return false;
    // Only a token whose folder lies inside the locale's own stands for each locale.
    const auto names = platform::splitPath(value);
    if (std::none_of(names.begin(), names.end(),
                     [&](std::string_view name) { return Poco::icompare(std::string(name), locale) == 0; }))
        return false;
    std::string meant = token;
    for (size_t i = 2; i < segments.size(); ++i)
        meant += '/' + segments[i];
    KELTO_ADVISE("The destination \"%s\" of the file \"%s\" names the locale %s after %s, which stands for the "
                 "folder of each locale already, so the file goes to %s: write %s, with lang=\"%s\" on the file for "
                 "one locale alone.",
                 entry.FileDest, entry.FileSrc, segments[1], token, path, meant, *named);
    return true;
}

/// Joins the segments and the name. `resolve` gives the text of a token.
template <class Resolve>
int buildPath(const std::vector<std::string>& segments, const std::string& name, std::string& path, Resolve resolve)
{
    for (const std::string& segment : segments) {
        std::string text = segment;
        if (segment.starts_with('$'))
            KELTO_PASS(resolve(segment, text));
        path = platform::joinPath(path, text);
        // A token such as "$locale" names no folder. In first place it would make the path start wherever the
        // calling program happens to stand.
        if (&segment == &segments.front() && !platform::isAbsolutePath(path) && !path.starts_with('$')) {
            KELTO_CAUSE("The token \"%s\" does not name a folder, and cannot begin a destination.", segment);
            context().setReturnData(kKeyToken, segment);
            return kDestinationWithoutToken;
        }
    }
    if (!name.empty())
        path = platform::joinPath(path, name);
    return kOk;
}

} // namespace

bool CFileCopyAnalyzer::isStorePath(const std::string& path)
{
    return isPathPrefix(path, kStoreToken, '\\');
}

int CFileCopyAnalyzer::destinationSegments(const SExtFileInfo& entry, std::vector<std::string>& segments) const
{
    const bool isForVirtualProduct = m_input.targetProducts.empty();
    std::string destination = entry.FileDest;
    KELTO_PASS(checkDestination(destination, isForVirtualProduct, entry.FileSrc, entry.FileDest));
    if (destination.find('\\') != std::string::npos)
        KELTO_ADVISE("The destination \"%s\" of the file \"%s\" is written with \"\\\": a token ends at the first "
                     "separator, so a token such as \"$brontel/Configuration\" is not read as such. Write paths in a "
                     "descriptor with \"/\".",
                     destination, entry.FileSrc);
    // A list of places, as a search path is written: the first of them is taken for a folder's name.
    if (const size_t second = std::min(destination.find(";$"), destination.find(",$")); second != std::string::npos)
        KELTO_ADVISE("The destination \"%s\" of the file \"%s\" holds a second place after \"%s\": a file goes to "
                     "one destination, so give each place a \"file\" element of its own.",
                     destination, entry.FileSrc, destination.substr(second, 1));
    for (const SCustomTokenInfo& token : m_input.descriptor.FileTokens)
        applyCustomToken(token, destination);
    // The definitions come from the package too.
    KELTO_PASS(checkDestination(destination, isForVirtualProduct, entry.FileSrc, entry.FileDest));

    if (!isForVirtualProduct && isPathPrefix(destination, kConfigurationToken, '/'))
        destination.replace(0, kConfigurationToken.size(), kConfigurationAlias);
    normalizeSeparators(destination);
    // XML reads a line break inside a value as a blank, so a destination written over two lines makes a folder whose
    // name begins with blanks, which Windows keeps.
    if (destination.find("\\ ") != std::string::npos)
        KELTO_ADVISE("The destination \"%s\" of the file \"%s\" names a folder whose name begins with a blank, "
                     "which Windows keeps; a line break inside a value counts as a blank. Write the destination on one "
                     "line, without blanks after a \"/\".",
                     entry.FileDest, entry.FileSrc);
    for (const std::string_view segment : platform::splitPath(destination)) {
        segments.emplace_back(segment);
        if (isStorePath(segments.back()))
            KELTO_PASS(checkNameIsFolderName(m_input.descriptor.ExtName));
    }
    return kOk;
}

int CFileCopyAnalyzer::examineSource(SSource& source) const
{
    const SExtFileInfo& entry = source.entry;
    const bool namesContent = platform::endsWithSeparator(entry.FileSrc) || platform::fileName(entry.FileSrc) == ".";
    if (!m_input.packageFolder.empty()) {
        platform::EntryKind kind = platform::EntryKind::Missing;
        if (const int status = CFileOperation::inspect(source.path, kind); status < 0) {
            if (status == kFileNotFound || status == kPathNotFound)
                context().tellCause(formatText("The source \"%s\" names no file or folder of the package: give the "
                                               "path of one, from the package's top folder, with \"/\".",
                                               {entry.FileSrc}) +
                                    wildcardAdvice(entry.FileSrc));
            return status;
        }
        source.isFolder = kind == platform::EntryKind::Folder;
        if (namesContent && !source.isFolder) {
            context().tellCause(formatText("The source \"%s\" ends in \"/\", which places the content of a folder, "
                                           "but the package has no such folder: leave out the \"/\" for a file.",
                                           {entry.FileSrc}));
            return kSourceNotAFolder;
        }
    }

    if (source.isFolder && !platform::endsWithSeparator(source.relative))
        source.relative += '/';
    if (!namesContent)
        source.name = platform::fileName(entry.FileSrc);
    if (!namesContent && !source.isFolder && entry.Platform == kPlatformAny && !entry.WinExt.empty() &&
        source.name.find('.') == std::string::npos)
        source.name += '.' + entry.WinExt;
    return kOk;
}

int CFileCopyAnalyzer::analyzeOrdinaryFile(SSource source, const std::vector<CProduct*>& products, EDestType& kind)
{
    std::vector<std::string> segments;
    KELTO_PASS(destinationSegments(source.entry, segments));
    if (const int status = examineSource(source); status < 0) {
        if (status == kSourceNotAFolder)
            KELTO_ERROR("CFileCopyAnalyzer::analyzeOrdinaryFile: source \"%s\" is not a directory!", source.path);
        return status;
    }

    std::set<std::string> produced;
    bool warnedOfLocale = false;
    for (CProduct* product : products) {
        for (const std::string& locale : product->getLocaleList()) {
            if (!source.entry.Locale.empty() && locale != source.entry.Locale)
                continue;
            const auto resolve = [&](const std::string& segment, std::string& value) {
                KELTO_TRY(
                    resolvePathToken(*product, segment, locale, source.entry.FileDest, value),
                    "CFileCopyAnalyzer::analyzeOrdinaryFile: getTokenValue() failed for product %s, token name %s, locale %s, status is %d!",
                    product->getProductName(), segment, locale);
                return kOk;
            };
            std::string path;
            KELTO_PASS(buildPath(segments, source.name, path, resolve));
            if (!warnedOfLocale)
                warnedOfLocale = warnOfLocaleAfterToken(source.entry, segments, *product, locale, path);
            if (produced.insert(path).second)
                KELTO_PASS(analyzeDestination(source, forTargetUser(path), kind));
        }
    }
    return kOk;
}

int CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct(SSource source, EDestType& kind)
{
    std::vector<std::string> segments;
    KELTO_PASS(destinationSegments(source.entry, segments));
    if (const int status = examineSource(source); status < 0) {
        if (status == kSourceNotAFolder)
            KELTO_ERROR(
                "CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct: source %s is a file, should not end with \"/\"!",
                source.entry.FileSrc);
        return status;
    }

    const auto resolve = [&](const std::string& segment, std::string& value) {
        KELTO_TRY(
            resolveVirtualProductToken(segment, value),
            "CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct: getTokenValue() failed for token \"%s\", status is %d!",
            segment);
        return kOk;
    };
    std::string path;
    KELTO_PASS(buildPath(segments, source.name, path, resolve));
    path = forTargetUser(path);

    const int status = analyzeDestination(source, path, kind);
    if (status < 0 && source.isFolder)
        KELTO_ERROR(
            "CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct: expandDirectory() failed for %s, status = %d!",
            path, status);
    else if (status < 0)
        KELTO_ERROR(
            "CFileCopyAnalyzer::analyzeOrdinaryFileForVirtualProduct: addFileAndFolderInfo() failed for %s, status = %d!",
            path, status);
    return status;
}

int CFileCopyAnalyzer::analyzeDestination(const SSource& source, const std::string& rawPath, EDestType& kind)
{
    // One file has one spelling in the catalogue, so that two extensions are seen to share it.
    const std::string path = isStorePath(rawPath) ? rawPath : platform::normalizePath(rawPath);
    const SExtFileInfo& entry = source.entry;

    if (source.isFolder && entry.FileType == kFileTypePlugin && !source.name.empty()) {
        KELTO_PASS(addPluginFolder(entry, source.relative, path));
    } else if (source.isFolder) {
        KELTO_PASS(expandDirectory(entry, source.relative, path));
    } else if (!source.name.empty()) { // without the package, nothing tells what a folder's content is
        SInstalledFileInfo record = makeRecord(entry, source.relative, path, false);
        record.AddToTrustFile = entry.AddToTrustFile;
        KELTO_PASS(offer(std::move(record)));
    }

    if (isStorePath(path))
        return kOk;
    std::string home;
    std::string universalName;
    context().getHomeFolderUNC(home, universalName);
    const bool isInHome = m_input.targetHome
                              ? CUtility::isInHomeFolder(path, *m_input.targetHome)
                              : CUtility::isInHomeFolder(path, home) || CUtility::isInHomeFolder(path, universalName);
    kind = isInHome ? kDestPerUser : kDestPerMachine;
    return kOk;
}

std::string CFileCopyAnalyzer::storeFolder(const std::string& productFolder) const
{
    return std::string(kStoreToken) + '\\' + productFolder + '\\' + m_input.descriptor.ExtName + ".lbd.dir";
}

int CFileCopyAnalyzer::resolvePathToken(CProduct& product, const std::string& segment, const std::string& locale,
                                        const std::string& destination, std::string& value) const
{
    if (isStorePath(segment)) {
        value = storeFolder(m_input.targetProducts.size() > 1 ? "Shared" : product.getProductName());
        return kOk;
    }
    const bool isConfiguration = segment == kConfigurationAlias;
    const std::string name = isConfiguration ? std::string(kConfigurationToken) : segment;
    const int status = product.getTokenValueByLocale(name, locale, value);
    if (status >= 0)
        return kOk;
    // A file goes to every host of the package unless its "products" names some, and another of them has the token.
    std::string fellows;
    std::string fellowNames;
    for (const CProduct* other : m_input.targetProducts) {
        const std::vector<std::string> locales = other->getLocaleList();
        std::string found;
        if (other == &product || locales.empty() || other->getTokenValueByLocale(name, locales.front(), found) < 0)
            continue;
        fellows += (fellows.empty() ? "" : ", ") + other->getDisplayName();
        fellowNames += (fellowNames.empty() ? "" : ",") + other->getProductName();
    }
    if (!fellows.empty()) {
        context().tellCause(
            formatText("%s has no folder of the token \"%s\", which is a token of %s: a file goes to "
                       "every host of the package unless its \"products\" names some, so give it "
                       "products=\"%s\", and a file for %s a destination of its own.",
                       {product.getDisplayName(), name, fellows, fellowNames, product.getDisplayName()}) +
            familyWords(m_input.descriptor.Products, m_input.targetProducts, product, fellowNames));
        context().setReturnData(kKeyToken, name);
        return isConfiguration ? status : kUnknownDestinationToken;
    }
    if (isConfiguration)
        return status;
    KELTO_ERROR("Failed to resolve path token: %s", segment);
    const bool hasBlank = segment.find_first_of(" \t") != std::string::npos;
    std::string ownerNames;
    const std::string owners = ownersOfToken(segment, ownerNames);
    // Tokens of the package's own are put in once each, in their order: one named in another's definition stays.
    const auto& own = m_input.descriptor.FileTokens;
    // Unlike a host's, a token of one's own is put in only as spelt.
    if (const auto alike = std::find_if(
            own.begin(), own.end(),
            [&](const SCustomTokenInfo& token) { return Poco::icompare('$' + token.TokenName, segment) == 0; });
        alike != own.end() && std::none_of(own.begin(), own.end(), [&](const SCustomTokenInfo& token) {
            return '$' + token.TokenName == segment;
        })) {
        context().tellCause(formatText("The token \"%s\" differs from your token \"%s\" of \"file-tokens\" in letter "
                                       "case alone: a token of your own counts letter case, so write \"$%s\".",
                                       {segment, alike->TokenName, alike->TokenName}));
        context().setReturnData(kKeyToken, segment);
        return kUnknownDestinationToken;
    }
    if (std::any_of(own.begin(), own.end(), [&](const SCustomTokenInfo& token) {
            return Poco::icompare('$' + token.TokenName, segment) == 0;
        })) {
        context().tellCause(
            formatText("The token \"%s\" of \"file-tokens\" stands in the definition of another "
                       "token of your own, where it is not put in: begin each \"definition\" with a "
                       "token of the host or the machine, as in definition=\"$userdocumentfolder/Ann\".",
                       {segment}));
        context().setReturnData(kKeyToken, segment);
        return kUnknownDestinationToken;
    }
    const auto* meant = meantToken(segment);
    context().tellCause(
        owners.empty()
            ? formatText("%s has no folder of the token \"%s\": use one of the host's tokens, or define your own "
                         "under \"file-tokens\". Tokens are spelt as listed, though letter case does not count.",
                         {product.getDisplayName(), segment}) +
                  (hasBlank ? " This one holds a blank: take it out." : "") +
                  bracedWords(product, segment, locale, destination) +
                  (meant ? formatText(" The token of %s is %s: write it in place of \"%s\".",
                                      {std::string(meant->second), std::string(meant->first), segment})
                         : std::string())
            : formatText("%s has no folder of the token \"%s\", which is a token of %s: a file goes there only for "
                         "a host that the package names, so name it among the \"products\" and give the file "
                         "products=\"%s\", or use a token of %s.",
                         {product.getDisplayName(), segment, owners, ownerNames, product.getDisplayName()}));
    context().setReturnData(kKeyToken, segment);
    return kUnknownDestinationToken;
}

/// "Strobix 2020", of the installed hosts that are not the extension's and have the token; `names` gets "Strobix", as a
/// "products" attribute names them.
std::string CFileCopyAnalyzer::ownersOfToken(const std::string& segment, std::string& names) const
{
    std::string owners;
    for (const CProduct* other : m_input.installedProducts) {
        const auto& targets = m_input.targetProducts;
        const std::vector<std::string> locales = other->getLocaleList();
        std::string value;
        if (std::find(targets.begin(), targets.end(), other) != targets.end() || locales.empty() ||
            other->getTokenValueByLocale(segment, locales.front(), value) < 0)
            continue;
        owners += (owners.empty() ? "" : ", ") + other->getDisplayName();
        names += (names.empty() ? "" : ",") + other->getProductName();
    }
    return owners;
}

int CFileCopyAnalyzer::resolveVirtualProductToken(const std::string& segment, std::string& value) const
{
    if (!isStorePath(segment)) {
        const int status =
            m_input.virtualProduct ? m_input.virtualProduct->getTokenValue(segment, value) : kProductNotFound;
        // A host's token has a folder only for a host that the package names, and this one names none.
        std::string names;
        if (const std::string owners = ownersOfToken(segment, names); status == kTokenNotFound && !owners.empty())
            context().tellCause(formatText(
                "The token \"%s\" is a folder of a host (of %s), and the package names no host in "
                "\"products\": name the host, as in <products><product name=\"%s\"/></products>, or use a token of "
                "the machine, such as $applicationsupport or $userdatafolder.",
                {segment, owners, names.substr(0, names.find(','))}));
        return status;
    }
    value = storeFolder(kVirtualProductName);
    return kOk;
}

} // namespace CORVANE_KELTO
