/*
 * Checks the XML manifest of an HTML extension and writes the descriptor that takes its place.
 * Both public functions go through withManifest, which parses the file, lends the root element to
 * a lambda and turns a Poco exception into a status. The conversion fills one SManifest in steps:
 * the identity first, because later steps use the bundle id, then the texts, the dependencies and
 * the hosts, and the descriptor is written last. A check that fails returns through refuse, which
 * logs the line, puts the cause into the context and hands back the status.
 */
#include "Package/Manifest.h"

#include "Package/LbdParser.h"
#include "Package/ManifestDescriptor.h"
#include "Product/Product.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "Util/Xml.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <span>

namespace CORVANE_KELTO {
namespace {

using Poco::XML::Element;

/// The two operations word two of their lines differently.
struct SBundleIdLines {
    // Used when the ExtensionBundleId attribute is absent.
    const char* missing;
    // Used when the attribute is there but holds no characters. Both cases give kManifestBundleId,
    // so the line is what tells them apart.
    const char* empty;
};

/// `advice` says what to write in its place; without it, the status's own advice follows the line.
int refuse(int status, const char* line, const std::string& advice = {})
{
    // The line is logged exactly as given, blanks at its end included, while the cause below takes
    // it trimmed because a full stop and advice follow it.
    KELTO_ERROR("%s", line);
    context().tellCause(formatText("HVLX/manifest.xml is refused: %s", {Poco::trim(std::string(line))}) +
                        (!advice.empty()                ? " " + advice
                         : status == kNoHostForManifest ? " Name a host by its code (BRTL, STRX, FLVN, TXTN) with a "
                                                          "Version range that takes the installed version."
                         : status == kManifestVersion   ? " Give ExtensionManifest a Version of 2.0 or higher."
                         : status == kManifestIncomplete
                             ? " Add what it names, as the documentation for authors shows a manifest."
                             : ""));
    // The status comes back unchanged, so a check can log, explain and leave in one return
    // statement.
    return status;
}

// The tail of a sentence, not a whole one: the text before it must run on into "as in", and it
// brings its own full stop.
constexpr const char* kIdentityForm =
    "as in <ExtensionManifest Version=\"4.0\" ExtensionBundleId=\"com.example.panel\" ExtensionBundleVersion=\"1.0\">.";
// Complete by itself, so it is passed as the whole advice.
constexpr const char* kHostListForm =
    "List the hosts as in <ExecutionEnvironment><HostList><Host Name=\"BRTL\" Version=\"[20.0,20.9]\"/></HostList>"
    "</ExecutionEnvironment>, right inside ExtensionManifest.";

/// At each step, the first element that has the rest of the path.
const Element* findBelow(const Element& parent, std::span<const char* const> path)
{
    // The path is used up, so the element reached is the one sought.
    if (path.empty())
        return &parent;
    // Siblings are tried in document order, and one that lacks the rest of the path does not end
    // the search. With two ExecutionEnvironment elements of which only the second has a HostList,
    // the path through both names still finds that list.
    for (const Element* child : childElements(parent, path.front())) {
        if (const Element* found = findBelow(*child, path.subspan(1)))
            return found;
    }
    // Reached when no child has the name or none of them leads further; the caller one level up
    // then tries its next sibling.
    return nullptr;
}

// The span only views the caller's list, which lives until the call's full expression ends. That
// is enough, because the result points into the document and not into the path.
const Element* findElement(const Element& root, std::initializer_list<const char*> path)
{
    return findBelow(root, {path.begin(), path.size()});
}

// Looks among the direct children of the root alone. A missing element gives two empty strings,
// the same as an empty element without href, so these texts are optional and cannot fail.
SLinkedText readLinkedText(const Element& root, const char* name)
{
    const Element* element = findElement(root, {name});
    return element ? SLinkedText{Poco::trim(element->innerText()), element->getAttribute("href")} : SLinkedText{};
}

// In UTF-8 the bytes after the first one of a character have the form 10xxxxxx. The two bytes of
// "é", C3 and A9, give C0 and 80 under the mask, so only the second counts.
bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

/// "16.0", or two versions between brackets as in "[16.0,17.0)". A bracket is a whole character, whatever its size
/// in UTF-8: half of one would leave a text that no XML reader takes.
SVersionRange parseRange(const std::string& text)
{
    // Without a comma the whole text is the lowest version and there is no highest one. An empty
    // text ends here too, so the code below can rely on at least one character.
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return {text};
    // Skips the first character, then its continuation bytes. In "[16.0,17.0)" the comma is at 5
    // and lowest stays 1, which gives "16.0".
    size_t lowest = 1;
    while (lowest < comma && isContinuationByte(text[lowest]))
        ++lowest;
    // The same from the other side: end moves back to the first byte of the last character. In
    // "[16.0,17.0)" it stays 10, so the highest version is the four characters from 6, "17.0".
    size_t end = text.size() - 1;
    while (end > comma && isContinuationByte(text[end]))
        --end;
    // The min and max keep the lengths from wrapping below zero when a side has no bracket or is
    // empty: for "," alone both versions come out empty. Without brackets a digit is lost at each
    // end, so "20.0,20.9" gives "0.0" and "20.".
    return {text.substr(std::min(lowest, comma), comma - std::min(lowest, comma)),
            text.substr(comma + 1, std::max(end, comma + 1) - (comma + 1)), text.front() == '(', text.back() == ')'};
}

// Fills only bundleId and bundleVersion, and may leave the id set when a later check refuses, so
// callers must not use the manifest after a failure.
int readIdentity(const Element& root, const SBundleIdLines& lines, SManifest& manifest)
{
    if (root.nodeName() != "ExtensionManifest")
        return refuse(kManifestWithoutRoot, "can't find the root node: ExtensionManifest ",
                      formatText("The root element is \"%s\": write it so, with the capitals, %s",
                                 {root.nodeName(), kIdentityForm}));
    if (!root.hasAttribute("Version"))
        return refuse(kManifestVersion, "can't find the attribute node: Version ");
    // A missing Version was refused above, so what is compared here was really written in the
    // manifest.
    if (compareVersion(root.getAttribute("Version"), "2.0") < 0)
        return refuse(kManifestVersion, "Only support version >= 2.0 ");

    if (!root.hasAttribute("ExtensionBundleId"))
        return refuse(kManifestBundleId, lines.missing,
                      std::string("Give ExtensionManifest its ExtensionBundleId, the extension's name, ") +
                          kIdentityForm);
    manifest.bundleId = root.getAttribute("ExtensionBundleId");
    if (manifest.bundleId.empty())
        return refuse(kManifestBundleId, lines.empty,
                      std::string("Give ExtensionManifest its ExtensionBundleId, the extension's name, ") +
                          kIdentityForm);
    // The id becomes a file name in makeLbdFilePath and part of a source in the descriptor, so a
    // separator in it could lead out of the package's folder.
    if (!platform::isPlainName(manifest.bundleId))
        return refuse(kManifestBundleId, "ExtensionBundleId cannot be the name of a folder!",
                      formatText("The extension's folder is named \"%s\": write it without \"/\", \"\\\", \":\", "
                                 "\"*\", \"?\", quotes, \"<\", \">\" or \"|\", and with no dot or blank at its end, as "
                                 "in ExtensionBundleId=\"com.example.panel\".",
                                 {manifest.bundleId}));

    if (!root.hasAttribute("ExtensionBundleVersion"))
        return refuse(kManifestBundleVersion, "can't find the attribute node: ExtensionBundleVersion ",
                      std::string("Give ExtensionManifest its ExtensionBundleVersion, ") + kIdentityForm);
    // Unlike the id, the version may be empty: only its absence is refused.
    manifest.bundleVersion = root.getAttribute("ExtensionBundleVersion");
    return kOk;
}

// Dependencies are optional, so a manifest without the list passes. An entry without an Id refuses
// the whole manifest.
int readDependencies(const Element& root, SManifest& manifest)
{
    const Element* list = findElement(root, {"DispatchInfoList", "Extension", "DependencyList"});
    if (!list)
        return kOk;
    for (const Element* dependency : childElements(*list, "Dependency")) {
        if (!dependency->hasAttribute("Id"))
            return refuse(kManifestIncomplete, "can't find the attribute Id node of Dependency ",
                          "Name the required extension in Id, as keltoctl list shows it, as in "
                          "<Dependency Id=\"Greeter\"/>.");
        const std::string& versions = dependency->getAttribute("Version");
        SVersionRange range = parseRange(versions);
        // A range with a comma must have both ends, or neither is kept: "[1.0,]" becomes a
        // dependency on the name alone. A single "1.0" has no comma and stays as the lowest
        // version.
        const bool lacksBound =
            versions.find(',') != std::string::npos && (range.lowest.empty() || range.highest.empty());
        manifest.dependencies.push_back({dependency->getAttribute("Id"), lacksBound ? SVersionRange{} : range});
    }
    return kOk;
}

// Several products may share one host code, and each of them is returned. The comparison counts
// letter case.
std::vector<std::string> findProductsForHost(const std::string& hostName, const std::vector<CProduct*>& products)
{
    std::vector<std::string> names;
    for (const CProduct* product : products) {
        if (product->getHostNameForHVLX() == hostName)
            names.push_back(product->getProductName());
    }
    return names;
}

// Needs the bundle id from readIdentity for the failure at its end. Adds an entry for each pair of
// a Host and a product that answers to its code.
int readHosts(const Element& root, const std::vector<CProduct*>& products, SManifest& manifest)
{
    if (!findElement(root, {"ExecutionEnvironment"}))
        return refuse(kManifestIncomplete, "can't find the node: ExtensionManifest/ExecutionEnvironment",
                      kHostListForm);
    const Element* list = findElement(root, {"ExecutionEnvironment", "HostList"});
    if (!list)
        return refuse(kManifestIncomplete, "can't find the node: ExtensionManifest/ExecutionEnvironment/HostList",
                      kHostListForm);

    // Name and Version are required even of a Host that no product matches, so one incomplete
    // entry refuses the manifest although another would do.
    for (const Element* host : childElements(*list, "Host")) {
        if (!host->hasAttribute("Name"))
            return refuse(kManifestIncomplete, "can't find the attribute Name node of Host",
                          "Name the host by its code, as in <Host Name=\"BRTL\" Version=\"[20.0,20.9]\"/>.");
        if (!host->hasAttribute("Version"))
            return refuse(
                kManifestIncomplete, "can't find the attribute Version node of Host",
                formatText("Give the Host \"%s\" the versions that it takes, the lowest or the lowest and the "
                           "highest, as in Version=\"[20.0,20.9]\".",
                           {host->getAttribute("Name")}));
        // Each end of a range is read as its bracket, whatever it holds.
        if (const std::string& range = host->getAttribute("Version");
            range.find(',') != std::string::npos &&
            (range.find_first_of("[(") != 0 || range.find_last_of("])") != range.size() - 1))
            KELTO_ADVISE("The Version \"%s\" of the Host \"%s\" is not two versions between brackets: write it as "
                         "in Version=\"[20.0,20.9]\".",
                         range, host->getAttribute("Name"));
        const std::vector<std::string> names = findProductsForHost(host->getAttribute("Name"), products);
        for (const std::string& name : names)
            manifest.products.push_back({name, parseRange(host->getAttribute("Version"))});
        // The codes are compared as they are spelt.
        for (const CProduct* product : products) {
            // An empty list of names means that no code matched exactly, so equality here can
            // differ in case alone. It only advises: the product is not added.
            if (names.empty() && Poco::icompare(product->getHostNameForHVLX(), host->getAttribute("Name")) == 0) {
                KELTO_ADVISE("The Host \"%s\" differs in letter case alone from %s, the code of %s, and a code "
                             "counts letter case: write Name=\"%s\".",
                             host->getAttribute("Name"), product->getHostNameForHVLX(), product->getProductName(),
                             product->getHostNameForHVLX());
                // One piece of advice for each Host is enough, even when several products share
                // the code.
                break;
            }
        }
    }
    // One matching Host suffices; the others may name products that are not installed.
    if (!manifest.products.empty())
        return kOk;

    const bool hasName = root.hasAttribute("ExtensionBundleName");
    // Set before the refusal so that the caller can still name the extension. The bundle id stands
    // in only when the attribute is absent, not when it is empty.
    context().setReturnData(kKeyExtensionDisplayName,
                            hasName ? root.getAttribute("ExtensionBundleName") : manifest.bundleId);
    return refuse(kNoHostForManifest, "No products this Dovra extension supports installed.");
}

std::string makeLbdFilePath(const std::string& folder, const std::string& name)
{
    return platform::joinPath(folder, name + ".lbd");
}

/// A folder of that name belongs to the package and stays; the write fails then.
void replaceFile(const std::string& path, const std::string& content)
{
    // The package may already hold a file of this name, which must go first because writeNewFile
    // does not replace it.
    if (platform::fileSystem().status(path).kind == platform::EntryKind::File)
        platform::fileSystem().removeFile(path);
    platform::writeNewFile(path, content);
}

/// Gives the status of `use`, which gets the manifest's root element.
template <class Use>
int withManifest(const std::string& path, Use use)
{
    // Tested apart from reading, so that a missing manifest gets its own status and not
    // kBadManifest.
    if (CFileOperation::exist(path) != kOk) {
        KELTO_ERROR("can't find the the manifest file: %s", path);
        return kManifestNotFound;
    }
    try {
        const std::string text = platform::readFile(path, kLargestPackageDocument);
        const XmlDocument document = parseXml(text);
        warnOfMisdeclaredEncoding(text, "HVLX/manifest.xml");
        // The document lives only until this scope ends, so `use` must copy what it keeps. It runs
        // inside the try, so a Poco exception that it throws also ends as kBadManifest.
        return use(*document->documentElement());
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Failed to use the manifest HVLX/manifest.xml, %s", error.displayText());
        std::string explained;
        // The text read above is out of scope here, hence the second read. Its own failure is
        // swallowed so that the first error is still the one reported.
        try {
            explained = explainNotWellFormed(platform::readFile(path, kLargestPackageDocument), error);
        } catch (const Poco::Exception&) { // it was read a moment ago; without it, the cause says less
        }
        context().tellCause("HVLX/manifest.xml cannot be read: " + error.displayText() + "." + explained);
        return kBadManifest;
    }
}

} // namespace

int convertManifestToLbd(const std::string& manifestPath, const std::string& packageFolder,
                         const std::vector<CProduct*>& products, std::string& lbdFileName)
{
    return withManifest(manifestPath, [&](const Element& root) {
        SManifest manifest;
        KELTO_PASS(readIdentity(
            root, {"can't find the attribute node: ExtensionBundleId ", "ExtensionBundleId is empty "}, manifest));
        // Only the text is kept; an href on Author is dropped.
        manifest.author = readLinkedText(root, "Author").text;
        manifest.description = readLinkedText(root, "Abstract");
        manifest.license = readLinkedText(root, "Legal");
        KELTO_PASS(readDependencies(root, manifest));
        KELTO_PASS(readHosts(root, products, manifest));

        // The steps that can refuse the manifest are behind us, so a refused one leaves any file
        // of this name untouched.
        const std::string path = makeLbdFilePath(packageFolder, manifest.bundleId);
        replaceFile(path, descriptorFor(manifest));
        // Set after the write has succeeded, and without the folder.
        lbdFileName = platform::fileName(path);
        return kOk;
    });
}

// Checks the identity alone, so a manifest accepted here can still be refused by
// convertManifestToLbd for its hosts or dependencies.
int getBundleIdAndVersion(const std::string& manifestPath, std::string& bundleId, std::string& bundleVersion)
{
    return withManifest(manifestPath, [&](const Element& root) {
        SManifest manifest;
        KELTO_PASS(readIdentity(
            root, {"can't find the attribute node: ExtensionBundleId", "ExtensionBundleId is empty!"}, manifest));
        // Copied only after every identity check has passed, so both outputs keep their old values
        // on failure.
        bundleId = manifest.bundleId;
        bundleVersion = manifest.bundleVersion;
        return kOk;
    });
}

} // namespace CORVANE_KELTO
