// Whether a package may be installed, for which hosts, and over which installed version.
#include "Extension/ExtensionBase.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/CounterSign.h"
#include "Extension/PackagePlaces.h"
#include "Package/SignatureValidator.h"
#include "Product/Product.h"
#include "Product/RelaykoWrapper.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace CORVANE_KELTO {
namespace {

// Compares with ==, so strings match letter case included and host pointers match by identity.
// checkRequiredExtensions() relies on the first, searchAllSupportedProducts() and
// checkAgainstInstalled() on the second.
template <class T>
bool contains(const std::vector<T>& list, const T& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Keeps the order in which items first came and drops repeats. A required extension that is
// missing for three hosts is so reported once, and one that is found through three hosts leaves a
// single id in m_requiredExtIds.
template <class T>
void addOnce(std::vector<T>& list, const T& item)
{
    if (!contains(list, item))
        list.push_back(item);
}

// The product name wins where both names are given. An empty result means that the requirement
// names no host at all, which unmetCause() and searchAllSupportedProducts() test for. The
// reference points into `requirement`, so it lives no longer than that does.
const std::string& nameOf(const SExtProductInfo& requirement)
{
    return requirement.ProdName.empty() ? requirement.FamilyName : requirement.ProdName;
}

// Publishes the unmet requirement as return data and hands `status` back unchanged, so that a
// caller can fail in one statement. A bound that the descriptor left out goes out as an empty
// string, and the platform and the word size go out as the numbers of their enumerators.
int failWithRequirement(int status, const SExtProductInfo& requirement)
{
    const std::pair<const char*, std::string> details[] = {
        {kKeyProductName, nameOf(requirement)},
        {kKeyProductVersion, requirement.MinVersion},
        {"productMaxVersion", requirement.MaxVersion},
        {"productVersionLeftOpen", "0"},
        {"productVersionRightOpen", "0"},
        {"productPlatform", std::to_string(requirement.Platform)},
        {"productBit", std::to_string(requirement.Bit)},
    };
    for (const auto& [key, value] : details)
        context().setReturnData(key, value);
    return status;
}

// For messages alone. Whatever is neither of the two sizes, kBitUnspecified included, reads "any
// word size".
const char* bitsOf(KeltoProductBitType bit)
{
    return bit == kBit64 ? "64-bit" : bit == kBit32 ? "32-bit" : "any word size";
}

/// The name by which a descriptor's "product" finds the host.
std::string usableName(const CProduct& product)
{
    std::string name = product.getProductName();
    // The shorter name is taken only where the host's own matching accepts it: "Brontel64" becomes
    // "Brontel" if isProductNameMatched() agrees, and otherwise stays as it is. An author can
    // therefore copy the name from a message into a descriptor.
    for (const char* edition : {"32", "64"}) {
        // The word size is left unspecified so that the name alone decides. For a name of fewer
        // than two letters the length wraps round to a huge count, which substr() clips to the
        // whole name, and ends_with() then fails.
        SExtProductInfo shorter{.ProdName = name.substr(0, name.size() - 2), .Bit = kBitUnspecified};
        if (name.ends_with(edition) && product.isProductNameMatched(shorter))
            return shorter.ProdName;
    }
    return name;
}

// The words depend on which bounds are empty: "20" and "21" read "20 to 21", "20" alone reads "20
// or later", and "21" alone as the upper bound reads "up to 21".
std::string versionsAsked(const SExtProductInfo& requirement)
{
    if (!requirement.MinVersion.empty() && !requirement.MaxVersion.empty())
        return requirement.MinVersion + " to " + requirement.MaxVersion;
    if (!requirement.MinVersion.empty())
        return requirement.MinVersion + " or later";
    return requirement.MaxVersion.empty() ? "of any version" : "up to " + requirement.MaxVersion;
}

/// Why no installed host meets the requirement, and what the descriptor may name instead.
std::string unmetCause(const SExtProductInfo& requirement, const std::vector<CProduct*>& products, bool isFromManifest)
{
    // Follows the choice that nameOf() makes, so that the message quotes the attribute that the
    // name really came from. The two have to change together.
    const std::string attribute = requirement.ProdName.empty() ? "familyname" : "name";
    std::string installed;
    std::string names;
    std::string families;
    // The requirement with word size and platform loosened. A host that matches this but not the
    // full requirement is known by name, so the message can speak of its edition instead of
    // calling the name unknown.
    SExtProductInfo anyEdition = requirement;
    anyEdition.Bit = kBitUnspecified;
    anyEdition.Platform = kPlatformAny;
    std::vector<const CProduct*> named;
    // One pass gathers what the messages below share: every installed host with its details, the
    // names a descriptor may use, and in `named` the hosts whose name already fits.
    for (const CProduct* product : products) {
        installed += (installed.empty() ? "" : ", ") + product->getDisplayName() + " (name \"" + usableName(*product) +
                     "\", familyname \"" + product->getFamilyName() + "\", version " + product->getProductVersion() +
                     ", " + bitsOf(product->getBit()) + ")";
        names += (names.empty() ? "\"" : ", \"") + usableName(*product) + "\"";
        if (product->isProductNameMatched(anyEdition))
            named.push_back(product);
    }
    // The tests run from the most basic cause to the most specific, and the first that applies
    // gives the message. A requirement without a name has to come first, since the later texts
    // quote that name.
    if (nameOf(requirement).empty())
        return "A \"product\" element has neither \"name\" nor \"familyname\": name the host by one of them, as in "
               "<product name=\"Brontel\" version=\"20\"/>. Installed are " +
               installed + ".";
    const std::string asked = "The product " + attribute + "=\"" + nameOf(requirement) + "\"";
    // A range from 21 to 20 can be met by no host, so this is told whatever is installed. Equal
    // bounds pass, as they ask for one exact version, and a missing bound leaves nothing to
    // compare.
    if (!requirement.MinVersion.empty() && !requirement.MaxVersion.empty() &&
        compareVersion(requirement.MinVersion, requirement.MaxVersion) > 0)
        return asked + " has version=\"" + requirement.MinVersion + "\" above maxversion=\"" + requirement.MaxVersion +
               "\", so no version meets it: \"version\" is the lowest and \"maxversion\" " + "the highest.";
    // An empty host list can have a more exact reason, which is asked for only in that case. Where
    // there is none to tell, the general text of the next test is given.
    if (const std::string unlisted = products.empty() ? CRelaykoWrapper::describeLinesWithoutTab() : "";
        !unlisted.empty())
        return asked + " is asked for, and this machine has no host installed: " + unlisted;
    if (products.empty())
        return asked + " is asked for, and this machine has no host installed: a host counts once its installer has "
                       "listed it in Program Files (x86)\\Common Files\\Corvane\\Corvane RQX\\rqx.db (on Linux, in "
                       "the folder that KELTO_ROOT names; cp -r samples/machine/. \"$KELTO_ROOT\" gives it the sample "
                       "hosts).";
    // Past this test `named` has at least one entry, which named.front() in the manifest's message
    // relies on.
    if (named.empty())
        return asked + " names no installed host: a product is named without its year or edition, by \"name\" (" +
               names + ") or by \"familyname\". Installed are " + installed + ".";
    // The name fits an installed host, so the platform is what kept it out, and advice about word
    // size or version would lead the author astray.
    if (requirement.Platform == kPlatformMac)
        return asked + " is for platform=\"mac\", which is passed over here: write platform=\"win\" or leave it out.";
    std::string found;
    bool isOtherEdition = false;
    for (const CProduct* product : named) {
        found += (found.empty() ? "" : ", ") + product->getDisplayName() + " (version " + product->getProductVersion() +
                 ", " + bitsOf(product->getBit()) + ")";
        // These hosts matched once word size and platform were loosened, so a failure here lies in
        // one of those two. One such host is enough to set the flag.
        isOtherEdition |= !product->isProductNameMatched(requirement);
    }
    // Without a "bit" in the requirement there is nothing of that kind to change, and the messages
    // about versions below apply instead.
    if (isOtherEdition && requirement.Bit != kBitUnspecified)
        return asked + ", " + bitsOf(requirement.Bit) + ", is asked for, and installed is " + found +
               ": change \"bit\" or leave it out.";
    // The author of an HTML extension wrote a Host of the manifest, not a product.
    if (isFromManifest)
        return "The Host Name=\"" + named.front()->getHostNameForHVLX() + "\" of HVLX/manifest.xml is asked for in " +
               "version " + versionsAsked(requirement) + ", and installed is " + found +
               ": change its Version to a range that takes the installed version, as in Version=\"[20.0,20.9]\", or " +
               "install a host of that version.";
    // Name, platform and word size are ruled out by now, which leaves the version as the cause.
    return asked + " is asked for in version " + versionsAsked(requirement) + ", and installed is " + found +
           ": change \"version\" or \"maxversion\", or install a host of that version.";
}

/// "$userdatafolder/Greeter/hello.js" for the file "hello.js" places "hello.js/hello.js", which is seldom what was
/// meant.
void warnOfOwnNameAtTheEnd(const std::string& folder, const SExtFileInfo& file)
{
    // Drops separators of both kinds at the end and lowers the case: "Tools\Hello.JS/" gives
    // "hello.js". A path without a separator is taken whole, because find_last_of() then returns
    // npos, and npos + 1 is 0.
    const auto lastName = [](std::string path) {
        while (path.ends_with('/') || path.ends_with('\\'))
            path.pop_back();
        return Poco::toLower(path.substr(path.find_last_of("/\\") + 1));
    };
    const std::string name = lastName(file.FileSrc);
    const std::string destination = lastName(file.FileDest);
    // A point at the very start makes no extension: ".profile" gives "", while "hello.js" gives
    // ".js". isOtherName below needs a real extension on both sides, so two names without one are
    // not taken for a rename.
    const auto extensionOf = [](const std::string& path) {
        const size_t dot = path.find_last_of('.');
        return dot == std::string::npos || dot == 0 ? std::string() : path.substr(dot);
    };
    platform::EntryKind kind = platform::EntryKind::Missing;
    // A destination that ends in another name of the file's kind was meant to rename it, which no destination does.
    const bool isOtherName =
        name != destination && !extensionOf(name).empty() && extensionOf(name) == extensionOf(destination);
    // The tests on the text come first, so the package's folder is looked at only for a
    // destination that is already suspicious. A source that ends in "/" stands for a folder's
    // content and is passed over, and so is a source that turns out to be missing or a folder.
    if (file.FileSrc.ends_with('/') || name.empty() || (name != destination && !isOtherName) ||
        CFileOperation::inspect(platform::joinPath(folder, file.FileSrc), kind) != kOk ||
        kind != platform::EntryKind::File)
        return;
    // Cut from FileSrc and not taken from `name`, which is in lower case, so that the message
    // shows the author's own spelling.
    const std::string fileName = file.FileSrc.substr(file.FileSrc.find_last_of('/') + 1);
    // The file "hello.js" with the destination "$userdatafolder/Greeter/main.js" comes here: the
    // names differ and both end in ".js". It would be placed as "main.js/hello.js", and the advice
    // is to rename it inside the package.
    if (isOtherName) {
        const std::string given = file.FileDest.substr(file.FileDest.find_last_of("/\\") + 1);
        KELTO_ADVISE("The destination \"%s\" of the file \"%s\" ends in \"%s\", a file's name, so the file goes "
                     "into a folder of that name, as \"%s/%s\": a destination names the folder that the file goes "
                     "into, and a file keeps its name, so name it %s in the package to place it so.",
                     file.FileDest, file.FileSrc, given, file.FileDest, fileName, given);
        return;
    }
    KELTO_ADVISE("The destination \"%s\" of the file \"%s\" ends in the file's own name, so the file goes into a "
                 "folder of that name, as \"%s/%s\": a destination names the folder that the file goes into.",
                 file.FileDest, file.FileSrc, file.FileDest, file.FileSrc.substr(file.FileSrc.find_last_of('/') + 1));
}

/// A bundle is placed as a folder, so a plug-in bundle given with "/" at the end loses its own folder, and the host's
/// plug-in list names what lay inside it. A plain folder of plug-in files given so is meant.
void warnOfBundleContentPlaced(const std::string& folder, const SExtFileInfo& file)
{
    // The "/" at the end is what asks for a folder's content instead of the folder. Without it the
    // bundle keeps its own folder, and there is nothing to warn of.
    if (file.FileType != kFileTypePlugin || !file.FileSrc.ends_with('/'))
        return;
    std::string source = file.FileSrc;
    // A source made of slashes alone becomes empty here and `name` with it, which the test below
    // turns away before the package's top folder is taken for a bundle.
    while (source.ends_with('/'))
        source.pop_back();
    const std::string name = source.substr(source.find_last_of('/') + 1);
    platform::EntryKind kind = platform::EntryKind::Missing;
    if (name.empty() || CFileOperation::inspect(platform::joinPath(folder, source), kind) != kOk ||
        kind != platform::EntryKind::Folder)
        return;
    std::vector<platform::FolderEntry> entries;
    try {
        entries = platform::fileSystem().list(platform::joinPath(folder, source));
    } catch (const Poco::Exception&) { // a folder that cannot be listed is reported by the install itself
        return;
    }
    // A "Contents" folder marks a bundle even where the folder's name has no extension. Letter
    // case does not count, and the spelling found on disk is the one that the message shows.
    const auto contents = std::find_if(entries.begin(), entries.end(), [](const platform::FolderEntry& entry) {
        return entry.kind == platform::EntryKind::Folder && Poco::icompare(entry.name, "Contents") == 0;
    });
    const size_t dot = name.find_last_of('.');
    // The point needs something on both sides: "Greeter.plug" has an extension, ".plug" and
    // "Greeter." have none.
    const bool hasExtension = dot != std::string::npos && dot != 0 && dot + 1 < name.size();
    // Either sign of a bundle is enough to go on, an extension or a "Contents" folder. An empty
    // folder is passed over as well, since entries.front() in the message needs an entry.
    if ((!hasExtension && contents == entries.end()) || entries.empty())
        return;
    // Reduced to its last folder for the message: "$Plugins/Greeter/" gives "Greeter", under which
    // the plug-in list would name the content.
    std::string destination = file.FileDest;
    while (destination.ends_with('/') || destination.ends_with('\\'))
        destination.pop_back();
    destination = destination.substr(destination.find_last_of("/\\") + 1);
    KELTO_ADVISE("The source \"%s\" of a plug-in ends in \"/\", so its content goes into %s without the folder, and "
                 "the plug-in list names %s\\%s: write source=\"%s\" to place the folder itself.",
                 file.FileSrc, destination, destination,
                 contents != entries.end() ? contents->name : entries.front().name, source);
}

/// The "name" of each start tag of `element` in `text`, enough for a warning: the first such attribute of each tag,
/// in double or single quotes.
std::vector<std::string> namesOfElements(const std::string& text, const std::string& element)
{
    // The casts are needed: these functions are undefined for negative values other than EOF, and
    // the bytes of UTF-8 text beyond ASCII are negative where char is signed.
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto isWordLetter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    std::vector<std::string> names;
    const std::string start = '<' + element;
    // A plain search through the text and no XML parse, so malformed text cannot make it fail.
    // Each hit is only a candidate, which the checks below confirm or pass over.
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        const size_t after = at + start.size();
        // Passes over a longer name that begins the same way: after "<toolpanel-item-insert" in
        // "<toolpanel-item-inserts" comes a letter, so that is another element.
        if (after < text.size() && isWordLetter(text[after]))
            continue;
        // A tag that is not closed runs to the end of the text: min() turns the npos of a failed
        // search into the text's size, which keeps the view within its bounds.
        const size_t end = std::min(text.find('>', after), text.size());
        const std::string_view tag(text.data() + after, end - after);
        // Accepts "name" only as an attribute: a blank before it, then "=" and a quote, with
        // blanks allowed around the sign. In <x filename="a" name = "b"> the first hit follows an
        // "e" and is passed over, and the second gives "b".
        for (size_t name = tag.find("name"); name != std::string_view::npos; name = tag.find("name", name + 1)) {
            if (name == 0 || !isBlank(tag[name - 1]))
                continue;
            size_t i = name + 4;
            while (i < tag.size() && isBlank(tag[i]))
                ++i;
            if (i >= tag.size() || tag[i] != '=')
                continue;
            ++i;
            while (i < tag.size() && isBlank(tag[i]))
                ++i;
            if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
                continue;
            const size_t first = ++i;
            while (i < tag.size() && tag[i] != '"' && tag[i] != '\'')
                ++i;
            // An empty or unclosed value adds nothing. The tag is done with either way, because
            // the break below leaves it after its first real "name" attribute.
            if (i < tag.size() && i > first)
                names.emplace_back(tag.substr(first, i - first));
            break;
        }
    }
    return names;
}

/// Strobix runs a tool of its panel from the script of the tool's name in its Tools folder.
void warnOfToolsWithoutScript(const SLbdInfo& descriptor)
{
    // Holds the names of the placed scripts in lower case and without extension:
    // "Scripts/Hello.js" placed in the Tools folder enters as "hello". The tools of the panel are
    // looked up in this set afterwards.
    std::set<std::string> scripts;
    for (const SExtFileGroup& group : descriptor.FileGroups) {
        for (const SExtFileInfo& file : group.Files) {
            std::string destination = Poco::toLower(file.FileDest);
            while (destination.ends_with('/'))
                destination.pop_back();
            // Only the Tools folder itself counts, with or without "/" at the end. A script placed
            // in a folder below it does not enter the set, so its tool is still warned about.
            if (destination != "$strobix/tools")
                continue;
            // One such source ends the whole check and not just this file's turn: any tool's
            // script may lie in that folder, so no warning about a missing one could be relied on.
            if (file.FileSrc.ends_with('/'))
                return; // a folder's content: what it holds is not looked into here
            const std::string name = file.FileSrc.substr(file.FileSrc.find_last_of('/') + 1);
            // A name without a point stays whole, because substr() takes everything when it is
            // given npos as the length.
            scripts.insert(Poco::toLower(name.substr(0, name.find_last_of('.'))));
        }
    }
    for (const std::string& name : namesOfElements(descriptor.ConfigChanges, "toolpanel-item-insert")) {
        // With "hello" in the set, a tool "hello" brings no advice, a tool "hello.js" is told to
        // drop its extension, because its stem is found, and a tool "other.js" is told that its
        // script is missing.
        const std::string stem = Poco::toLower(name.substr(0, name.find_last_of('.')));
        // Strobix adds the ".js" itself.
        if (!scripts.contains(Poco::toLower(name)) && name.find('.') != std::string::npos && scripts.contains(stem))
            KELTO_ADVISE("The tool \"%s\" of the tool panel is named with its script's extension, and Strobix adds "
                         "\".js\" to the tool's name to find its script in \"$strobix/Tools\": name the tool \"%s\".",
                         name, name.substr(0, name.find_last_of('.')));
        else if (!scripts.contains(Poco::toLower(name)))
            KELTO_ADVISE("The tool \"%s\" of the tool panel has no script of its name in \"$strobix/Tools\", where "
                         "Strobix looks for it: place the tool's script there, named after the tool, as %s.js.",
                         name, name);
    }
}

/// The files below `relative`, as paths with "/" from the package's top folder.
void listFiles(const std::string& folder, const std::string& relative, std::vector<std::string>& files)
{
    // Goes down depth first into the entries that isRealFolder() accepts and records everything
    // else as a file, so an empty folder leaves no trace. An exception from list() at any depth
    // ends the whole walk and is caught in warnOfUnplacedFiles().
    for (const platform::FolderEntry& entry : platform::fileSystem().list(platform::joinPath(folder, relative))) {
        // An empty `relative` stands for the top folder. It must not put a "/" in front, since the
        // sources in a descriptor are compared with these paths from the top folder on.
        const std::string path = relative.empty() ? entry.name : relative + '/' + entry.name;
        if (entry.isRealFolder())
            listFiles(folder, path, files);
        else
            files.push_back(path);
    }
}

/// A file that nothing names is left out, which the author of a package seldom means.
void warnOfUnplacedFiles(const std::string& folder, const SLbdInfo& descriptor)
{
    // Brings the paths of the descriptor and those of the disk to one spelling, so that a plain
    // string comparison decides: ".\Scripts\Hello.js." and "scripts/hello.js" both give
    // "scripts/hello.js". Both sides of the comparison have to pass through it.
    const auto key = [](std::string path) {
        std::replace(path.begin(), path.end(), '\\', '/');
        while (path.starts_with("./"))
            path.erase(0, 2);
        while (path.ends_with('/'))
            path.pop_back();
        // The placing drops the blanks and points at the end of each name, as Windows does.
        std::string kept;
        // Takes one name of the path per turn. Where no further "/" is found, min() sets the end
        // of the path, and `start` then lies one beyond it, which ends the loop. An empty path
        // takes one turn and stays empty.
        for (size_t start = 0; start <= path.size();) {
            const size_t slash = std::min(path.find('/', start), path.size());
            std::string name = path.substr(start, slash - start);
            // A name made of points alone, such as "..", keeps them: stripped, it would vanish and
            // the path would mean another place.
            if (name.find_first_not_of('.') != std::string::npos) {
                while (name.ends_with(' ') || name.ends_with('.'))
                    name.pop_back();
            }
            kept.append(start == 0 ? "" : "/").append(name);
            start = slash + 1;
        }
        return Poco::toLower(kept);
    };
    // These are the package's own parts and need no "file" element. "meta-inf" is written as key()
    // would give it, since it is compared with the results of key().
    std::set<std::string> named = {"meta-inf", key(descriptor.DescSource), key(descriptor.Icon)};
    for (const SExtFileGroup& group : descriptor.FileGroups) {
        for (const SExtFileInfo& file : group.Files)
            named.insert(key(file.FileSrc));
    }
    // The warning of the element that holds them tells of these already.
    for (const std::string& source : descriptor.IgnoredFileSources)
        named.insert(key(source));
    std::vector<std::string> files;
    try {
        listFiles(folder, {}, files);
    } catch (const Poco::Exception& error) {
        KELTO_WARNING("The unpacked package cannot be listed: %s", error.displayText());
        return;
    }
    std::vector<std::string> unplaced;
    for (const std::string& file : files) {
        // The normalised form is for the comparison, while `file` keeps the spelling on disk for
        // the messages.
        std::string path = key(file);
        // The descriptors and their translations are the package's own.
        if (path.find('/') == std::string::npos && path.ends_with(".lbd"))
            continue;
        // Only a folder at the package's top is meant, since the first "/" is looked for. The
        // ending is in lower case because key() has lowered it; it is the folder that
        // listTranslations() reads.
        if (const size_t slash = path.find('/');
            slash != std::string::npos && path.substr(0, slash).ends_with(".lbd_resources"))
            continue;
        bool isNamed = named.contains(path);
        // Walks up towards the top folder: "scripts/sub/a.js" is looked up first, then
        // "scripts/sub", then "scripts". An element that names a folder so covers all below it.
        // The walk shortens `path`, which is why the test for the manifest below calls key(file)
        // again.
        for (size_t slash; !isNamed && (slash = path.rfind('/')) != std::string::npos;) {
            path.resize(slash);
            isNamed = named.contains(path);
        }
        // A manifest beside a descriptor was meant to make an HTML extension, which the descriptor overrules.
        if (!isNamed && key(file) == "hvlx/manifest.xml") {
            KELTO_ADVISE("The package holds both %s and %s: with a descriptor, the manifest is not read, so the "
                         "package is installed as the descriptor's extension: leave out %s for an HTML extension, or "
                         "place the HTML files with \"file\" elements.",
                         platform::fileName(CUtility::findLbdFile(folder)), file,
                         platform::fileName(CUtility::findLbdFile(folder)));
            // The manifest has had its own advice, so it is not listed again among the unplaced
            // files.
            continue;
        }
        if (!isNamed)
            unplaced.push_back('"' + file + '"');
    }
    // Limits the message to five names and counts the rest: seven unplaced files give five names
    // and " and 2 more".
    constexpr size_t kNamed = 5;
    if (unplaced.empty())
        return;
    // This and `more` need the full count, so they have to be worked out before resize() shortens
    // the list.
    const bool isOne = unplaced.size() == 1;
    const std::string more =
        unplaced.size() > kNamed ? " and " + std::to_string(unplaced.size() - kNamed) + " more" : std::string();
    // min() matters for short lists: resize(5) on a list of two would add three empty names.
    unplaced.resize(std::min(unplaced.size(), kNamed));
    KELTO_ADVISE("The package holds %s%s, which no \"file\" element places, so the install leaves %s out: place %s "
                 "with a \"file\" element, or take %s out of the package.",
                 Poco::cat(std::string(", "), unplaced.begin(), unplaced.end()), more, isOne ? "it" : "them",
                 isOne ? "it" : "each", isOne ? "it" : "them");
}

/// The entries of the package's translations folder; false where the package has none to be read.
bool listTranslations(const std::string& folder, const SLbdInfo& descriptor, std::string& lbdPath,
                      std::vector<platform::FolderEntry>& entries)
{
    // Filled in before the first test, because the callers build the file names of their messages
    // from it. A package without a descriptor, such as an HTML extension, leaves it empty and has
    // no translations to list.
    lbdPath = CUtility::findLbdFile(folder);
    if (!descriptor.Multilingual || lbdPath.empty())
        return false;
    try {
        // The folder lies beside the descriptor and carries its full file name, extension
        // included: "greeter.lbd" goes with "greeter.lbd_Resources".
        entries = platform::fileSystem().list(lbdPath + "_Resources");
    } catch (const Poco::Exception&) { // a folder that cannot be listed was refused before
        return false;
    }
    return true;
}

/// A host shows the translations of its own locales alone: a package whose translations are all for others shows its
/// descriptor's texts to everyone. One that has some for other locales too may well be meant for other machines.
void warnOfTranslationsForNoHost(const std::string& folder, const SLbdInfo& descriptor,
                                 const std::set<std::string>& locales)
{
    std::string lbdPath;
    std::vector<platform::FolderEntry> entries;
    // Without any locale of a host there is nothing to measure the translations against, so
    // nothing is said. The message also reads *locales.begin(), which needs an entry.
    if (locales.empty() || !listTranslations(folder, descriptor, lbdPath, entries))
        return;
    std::string files;
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind != platform::EntryKind::File)
            continue;
        // The file's name without its extension is the locale, and "-" is taken for "_":
        // "de-DE.xml" gives "de_DE", the form that is compared with the locales of the hosts.
        std::string locale = entry.name.substr(0, entry.name.rfind('.'));
        std::replace(locale.begin(), locale.end(), '-', '_');
        // One spelt otherwise than the host spells it has a warning of its own.
        if (std::any_of(locales.begin(), locales.end(),
                        [&](const std::string& hosts) { return Poco::icompare(hosts, locale) == 0; }))
            return;
        // Reached only by files whose locale no host has, as a single match above ends the
        // function. When the loop runs to its end, the list therefore holds all the translation
        // files.
        files += (files.empty() ? "" : ", ") + platform::fileName(lbdPath) + "_Resources/" + entry.name;
    }
    // An empty list means that the folder holds no files at all, which is no mistake in a locale.
    if (!files.empty())
        KELTO_ADVISE("The translations %s are for %s that none of the extension's hosts has (%s), so no one sees "
                     "them: name the file after one of theirs, as in %s.xml.",
                     files, std::string(files.find(", ") == std::string::npos ? "a locale" : "locales"),
                     Poco::cat(std::string(", "), locales.begin(), locales.end()), *locales.begin());
}

/// A description given by its resid alone is empty in the locales that have no translations.
void warnOfDescriptionOnlyTranslated(const std::string& folder, const SLbdInfo& descriptor,
                                     const std::set<std::string>& locales)
{
    std::string lbdPath;
    std::vector<platform::FolderEntry> entries;
    // A text that is more than blanks, an address or a description file gives every locale
    // something to show, so the warning would be wrong. The listing of the translations stands
    // last, as it reads the disk and fills `entries` for the search below.
    if (descriptor.DescResId.empty() || !Poco::trim(descriptor.DescText).empty() || !descriptor.DescHref.empty() ||
        !descriptor.DescSource.empty() || locales.empty() || !listTranslations(folder, descriptor, lbdPath, entries))
        return;
    std::vector<std::string> missing;
    // The search of warnOfTranslationsForNoHost() turned round: here each locale of the hosts
    // looks for its file. With the locales de_DE and en_US and the single file "de-DE.xml", only
    // en_US is missing.
    for (const std::string& locale : locales) {
        if (std::none_of(entries.begin(), entries.end(), [&](const platform::FolderEntry& entry) {
                std::string translated = entry.name.substr(0, entry.name.rfind('.'));
                std::replace(translated.begin(), translated.end(), '-', '_');
                return entry.kind == platform::EntryKind::File && Poco::icompare(translated, locale) == 0;
            }))
            missing.push_back(locale);
    }
    // Without a translation of any host's locale, the warning of translations for no host says what to change.
    if (missing.empty() || missing.size() == locales.size())
        return;
    // The example names the first missing locale, which exists because an empty list has returned
    // above.
    KELTO_ADVISE("The \"description\" has a resid and no text of its own, so the locales without a translation (%s) "
                 "show none: write its text inside it as well, as in <description resid=\"%s\"><![CDATA[...]]>"
                 "</description>, or add %s.xml to the translations.",
                 Poco::cat(std::string(", "), missing.begin(), missing.end()), descriptor.DescResId, missing.front());
}

/// What the install would accept, but an author most likely meant otherwise. Each is only a warning: the install goes
/// on as the descriptor has it.
void warnOfOddities(const std::string& folder, const SLbdInfo& descriptor, const std::vector<CProduct*>& hosts)
{
    platform::EntryKind described = platform::EntryKind::Missing;
    // The source has to be a file: a folder of that name is reported too, since inspect() must
    // both succeed and find a file.
    if (!descriptor.DescSource.empty() &&
        (CFileOperation::inspect(platform::joinPath(folder, descriptor.DescSource), described) != kOk ||
         described != platform::EntryKind::File))
        KELTO_ADVISE("The \"source\" of \"description\", \"%s\", names no file of the package, so the extension has "
                     "no description file.",
                     descriptor.DescSource);
    // listTranslations() gives up early without this attribute, so the translation checks below
    // would pass over the folder in silence. This is the place that tells the author.
    if (const std::string lbdPath = CUtility::findLbdFile(folder);
        !descriptor.Multilingual && !lbdPath.empty() && CFileOperation::isPresent(lbdPath + "_Resources"))
        KELTO_ADVISE("The package has the translations %s_Resources, but the root element has no "
                     "ismultilingual=\"true\", so they are not read: add it.",
                     platform::fileName(lbdPath));
    // Stops at the first such character, and the message names that one alone. A tab is called a
    // blank as well.
    if (const size_t odd = descriptor.ExtVersion.find_first_of(", \t"); odd != std::string::npos)
        KELTO_ADVISE("The version \"%s\" holds a %s: the parts of a version stand apart by points, and a part "
                     "that is no number is compared letter by letter. Write it as in version=\"1.0\".",
                     descriptor.ExtVersion, descriptor.ExtVersion[odd] == ',' ? "comma" : "blank");
    // Catches "1.0." by its end and "1..0" by the two points in a row.
    if (const std::string& version = descriptor.ExtVersion;
        version.ends_with('.') || version.find("..") != std::string::npos)
        KELTO_ADVISE("The version \"%s\" has an empty part between its points or after the last one, which the "
                     "user is shown as it stands: write it without, as in version=\"1.0\".",
                     version);
    // The first character is read only once the version is known not to be empty, and the cast
    // keeps a byte beyond ASCII from reaching isdigit() as a negative value.
    if (!descriptor.ExtVersion.empty() && !std::isdigit(static_cast<unsigned char>(descriptor.ExtVersion[0])))
        KELTO_ADVISE("The version \"%s\" begins with a letter, which ranks it above every version that begins with a "
                     "digit, so that \"1.1\" cannot update it: write it with numbers alone, as in version=\"1.0\".",
                     descriptor.ExtVersion);
    // "1.0-beta" ranks above "1.0", so the release that it tries out could not update it.
    if (const std::string& version = descriptor.ExtVersion;
        !version.empty() && std::isdigit(static_cast<unsigned char>(version[0]))) {
        // For "1.0-beta" this is 3, and `number` becomes "1.0", the release that could not replace
        // it. A version of digits and points alone gives npos and an empty `number`, and no advice
        // follows.
        const size_t rest = version.find_first_not_of("0123456789.");
        const std::string number = version.substr(0, rest == std::string::npos ? 0 : rest);
        // A comma or blank has had its own advice above. A `number` that ends in a point, as in
        // "1.0.beta", shows that the letters are a part of their own and do not go on after a
        // number, so that form is passed over.
        if (rest != std::string::npos && version.find_first_of(", \t") == std::string::npos && !number.ends_with('.'))
            KELTO_ADVISE("The version \"%s\" goes on after its number %s, which ranks it above %s, so that the "
                         "release \"%s\" cannot update it: give a trial version a number of its own below the "
                         "release's, in numbers alone.",
                         version, number, number, number);
    }
    if (const std::string& name = descriptor.ExtName; name != Poco::trim(name))
        KELTO_ADVISE("The name \"%s\" begins or ends with a blank, which belongs to the name, so that the extension "
                     "is not found by the name without it: take the blank out.",
                     name);
    if (const std::string url = Poco::toLower(descriptor.UpdateURL);
        !url.empty() && !url.starts_with("http://") && !url.starts_with("https://"))
        KELTO_ADVISE("The \"url\" of \"update\", \"%s\", is no web address, so no update is ever found: Kelto asks "
                     "over HTTP or HTTPS alone, so write it with http:// or https://.",
                     descriptor.UpdateURL);
    // The user interface opens these addresses in a browser; a file's name there opens nothing.
    const auto isWebAddress = [](const std::string& text) {
        // Blanks around the address and the case of the scheme do not count, unlike in the test of
        // the update's "url", which does not trim.
        const std::string address = Poco::toLower(Poco::trim(text));
        return address.starts_with("http://") || address.starts_with("https://");
    };
    if (!descriptor.DescHref.empty() && !isWebAddress(descriptor.DescHref))
        KELTO_ADVISE("The \"href\" of \"description\", \"%s\", is no web address, so the user interface opens "
                     "nothing there: write it with http:// or https://, or name a file of the package with "
                     "\"source\".",
                     descriptor.DescHref);
    if (!descriptor.EULAHref.empty() && !isWebAddress(descriptor.EULAHref))
        KELTO_ADVISE("The \"href\" of \"license-agreement\", \"%s\", is no web address, so the user interface opens "
                     "nothing there: write it with http:// or https://, or put the text inside the element, as in "
                     "<license-agreement><![CDATA[...]]></license-agreement>.",
                     descriptor.EULAHref);
    for (const SCustomTokenInfo& token : descriptor.FileTokens) {
        // A host has the token only if the lookup succeeds and gives some text. Its first locale
        // stands for all, since only the token's existence is asked about, and a host without
        // locales is asked with an empty one because front() of an empty list is undefined.
        const auto hasToken = [&](const CProduct& host) {
            const CMutedReturnData asked; // a token that the host lacks is the usual case
            const std::vector<std::string>& hostLocales = host.getLocaleList();
            std::string value;
            return host.getTokenValueByLocale('$' + token.TokenName, hostLocales.empty() ? "" : hostLocales.front(),
                                              value) >= 0 &&
                   !value.empty();
        };
        // Stops at the first host that has the token, which is the one that the message names.
        if (const auto owner = std::find_if(hosts.begin(), hosts.end(), [&](auto* host) { return hasToken(*host); });
            owner != hosts.end())
            KELTO_ADVISE("The token \"%s\" of \"file-tokens\" has the name of a token that %s has already, which it "
                         "replaces in this package's destinations: give your token a name of its own.",
                         token.TokenName, (*owner)->getDisplayName());
    }
    // An icon given as an address holds "://" and is not looked for in the package.
    if (!descriptor.Icon.empty() && descriptor.Icon.find("://") == std::string::npos &&
        CFileOperation::exist(platform::joinPath(folder, descriptor.Icon)) != kOk)
        KELTO_ADVISE("The \"icon\", \"%s\", names no file of the package, so the extension has no icon: give the "
                     "path of one, from the package's top folder, with \"/\".",
                     descriptor.Icon);
    warnOfToolsWithoutScript(descriptor);
    bool hasPlugin = false;
    std::set<std::string> locales;
    // The union over all hosts: a translation or a file has a use as soon as one host has its
    // locale. The two translation checks and the loop over the files below share this set.
    for (const CProduct* host : hosts) {
        for (const std::string& locale : host->getLocaleList())
            locales.insert(locale);
    }
    warnOfTranslationsForNoHost(folder, descriptor, locales);
    warnOfDescriptionOnlyTranslated(folder, descriptor, locales);
    for (const SExtFileGroup& group : descriptor.FileGroups) {
        for (const SExtFileInfo& file : group.Files) {
            // Gathered over all files and read after the loop, where a plug-in package without a
            // single plug-in file is reported.
            hasPlugin |= file.FileType == kFileTypePlugin;
            if (file.FileType == kFileTypePlugin && descriptor.PluginManagerType != KELTO_KIND_PLUGIN_ALL_USERS &&
                descriptor.PluginManagerType != KELTO_KIND_PLUGIN_CURRENT_USER)
                KELTO_ADVISE("The file \"%s\" has file-type=\"plugin\", but the root element has no "
                             "\"plugin-manager-type\": it is placed as an ordinary file, and no host's plug-in list "
                             "names it.",
                             file.FileSrc);
            warnOfOwnNameAtTheEnd(folder, file);
            // Only a package of these two kinds gets into a host's plug-in list, so only there can
            // that list name the wrong thing. For the others the advice above has told that the
            // file is placed as an ordinary one.
            if (descriptor.PluginManagerType == KELTO_KIND_PLUGIN_ALL_USERS ||
                descriptor.PluginManagerType == KELTO_KIND_PLUGIN_CURRENT_USER)
                warnOfBundleContentPlaced(folder, file);
            // Only the first name of the destination is compared, up to the first "/", and letter
            // case does not count. "$IconPath/a.js" is caught, "$IconPathOther/a.js" is not, and
            // without a "/" the whole destination is compared.
            if (Poco::icompare(file.FileDest.substr(0, file.FileDest.find('/')), "$IconPath") == 0)
                KELTO_ADVISE("The destination \"%s\" of the file \"%s\" begins with $IconPath, which names the host's "
                             "icon, a file, and no folder, so the file goes into a folder named after the icon: begin "
                             "it with the token of a folder.",
                             file.FileDest, file.FileSrc);
            for (const std::string& host : file.Products) {
                if (host != Poco::trim(host))
                    KELTO_ADVISE("The file \"%s\" names the host \"%s\" in \"products\" with a blank, which no "
                                 "host's name has, so the file is not placed for it: write the names apart by commas "
                                 "alone.",
                                 file.FileSrc, host);
            }
            // Without hosts no locale is known, so every "lang" would look wrong. The locale has
            // to equal one of the hosts' exactly, letter case and "_" included, unlike the names
            // of translation files above.
            if (!hosts.empty() && !file.Locale.empty() && !locales.contains(file.Locale))
                KELTO_ADVISE("The file \"%s\" is for the locale \"%s\", which none of the extension's hosts has, so "
                             "it is placed nowhere: give \"lang\" one of theirs (%s), or leave it out.",
                             file.FileSrc, file.Locale, Poco::cat(std::string(", "), locales.begin(), locales.end()));
        }
    }
    // A line copied from a package for the Mac: every file is passed over, and the extension has nothing placed.
    bool hasFile = false;
    // Starts true and falls with the first file that is not for the Mac. For a descriptor without
    // files it would stay true, which is why hasFile is tested with it.
    bool isAllForMac = true;
    for (const SExtFileGroup& group : descriptor.FileGroups) {
        for (const SExtFileInfo& file : group.Files) {
            hasFile = true;
            isAllForMac &= file.Platform == kPlatformMac;
        }
    }
    if (hasFile && isAllForMac)
        KELTO_ADVISE("Every \"file\" of %s is for platform=\"mac\", so this install places none of them: leave out "
                     "platform, or write platform=\"win\".",
                     descriptor.ExtName);
    // Any other kind counts as no plug-in package here, so the three messages that depend on it
    // stay away from an ordinary extension.
    const bool isPlugin = descriptor.PluginManagerType == KELTO_KIND_PLUGIN_ALL_USERS ||
                          descriptor.PluginManagerType == KELTO_KIND_PLUGIN_CURRENT_USER;
    if (isPlugin && !descriptor.ConfigChanges.empty())
        KELTO_ADVISE("The root element has \"plugin-manager-type\", so the \"configuration-changes\" are not "
                     "applied: a plug-in changes no host's files. Make the changes an extension of their own, or leave "
                     "them out.");
    if (isPlugin && !hasPlugin)
        KELTO_ADVISE("The root element has \"plugin-manager-type\", but no file has file-type=\"plugin\", so no "
                     "host's plug-in list names a file of it: mark the plug-in files.");
    // Only a host whose configuration names a list of plug-ins loads plug-ins through one.
    std::string listless;
    size_t withoutList = 0;
    // A host has a plug-in list if its $PluginConfigFile token can be read and is not empty, so a
    // failed lookup counts as having none.
    const auto hasList = [](const CProduct& host) {
        const CMutedReturnData asked; // a token that a host lacks is no detail of the install
        std::string list;
        return host.getTokenValue("$PluginConfigFile", list) >= 0 && !list.empty();
    };
    for (const CProduct* host : hosts) {
        if (!hasList(*host)) {
            listless += (listless.empty() ? "" : ", ") + host->getDisplayName();
            ++withoutList;
        }
    }
    // One host with a list is enough to give the plug-in a use, so all of them have to lack it.
    // The test against 0 keeps out a package without hosts, where both counts are 0 and would
    // compare equal.
    if (isPlugin && hasPlugin && withoutList > 0 && withoutList == hosts.size())
        KELTO_ADVISE("The root element has \"plugin-manager-type\", but %s %s no list of plug-ins, so no host loads "
                     "the files of file-type=\"plugin\" as plug-ins: Folvane and Textorn load plug-ins. For another "
                     "host, leave out \"plugin-manager-type\" and file-type=\"plugin\".",
                     listless, withoutList > 1 ? "have" : "has");
}

// Puts the signature types in an order that can be compared by number: 3 for the maker, 2 for a
// trusted signer, 1 for one that is not trusted or not determined, 0 for everything else, unsigned
// included. Callers refuse or warn when the rank falls, as from 2 to 1, and let it rise. They take
// 0 to mean that there is no signer to hold an update to.
int trustRank(int signatureType)
{
    switch (signatureType) {
    case KELTO_SIGNATURE_MAKER:
        return 3;
    case KELTO_SIGNATURE_TRUSTED:
        return 2;
    case KELTO_SIGNATURE_UNTRUSTED:
    case KELTO_SIGNATURE_UNDETERMINED:
        return 1;
    default:
        return 0;
    }
}

/// Why `lower` ranks below `installed` for an author who reads versions as decimals, as 1.05 and 1.1: the first part
/// in which they differ has a leading 0 and would rank the other way as a decimal fraction. Else "".
std::string decimalReading(const std::string& installed, const std::string& lower)
{
    // An empty part is no number. Besides deciding whether the explanation fits, this keeps
    // std::stoull() below from throwing on a part without digits.
    const auto isNumber = [](const std::string& part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char digit) {
            return std::isdigit(static_cast<unsigned char>(digit)) != 0;
        });
    };
    const Poco::StringTokenizer above(installed, ".");
    const Poco::StringTokenizer below(lower, ".");
    for (size_t at = 1; at < std::min(above.count(), below.count()); ++at) {
        const std::string& high = above[at];
        const std::string& low = below[at];
        if (high == low)
            continue;
        // Goes on only where reading the parts as fractions explains the surprise. For 1.05 over
        // 1.1 the part "05" sorts before "1" as text, so the author expects 1.1 to be higher. For
        // 1.10 over 1.09 the text order agrees with the version order, and nothing needs
        // explaining.
        if (!isNumber(high) || !isNumber(low) || (high[0] != '0' && low[0] != '0') || low < high)
            return {};
        // The part that the message explains is the one with the leading 0; where both have one,
        // it is the installed version's.
        const std::string zeroed = high[0] == '0' ? high : low;
        std::string next;
        for (size_t part = 0; part < at; ++part)
            next += above[part] + '.';
        // Counts the installed version's part on by one: 1.05 leads to the proposal 1.6. A number
        // of 18 digits fits into 64 bits, so cutting there keeps std::stoull() from throwing on a
        // longer part.
        next += std::to_string(std::stoull(high.substr(0, 18)) + 1);
        return formatText(" The parts of a version compare as numbers, so %s counts as %s, and %s ranks above %s: give "
                          "the package a higher number in that part, as in %s, or write that part with as many digits "
                          "in every release.",
                          {zeroed, std::to_string(std::stoull(zeroed.substr(0, 18))), installed, lower, next});
    }
    return {};
}

/// Why `package` counts as the same version as `installed`, though spelt otherwise, as " (a part \"01\" counts as 1)",
/// and a higher version to give instead, as ", as 1.2"; either is empty where the parts do not tell it.
std::pair<std::string, std::string> sameVersionReading(const std::string& package, const std::string& installed)
{
    // Both end in ".trial", or neither does, as they compare equal; the parts before it are compared.
    constexpr std::string_view kTrial = ".trial";
    const bool isTrial = package.size() > kTrial.size() && package.ends_with(kTrial);
    // Applied to both versions, which is right only while they compare equal, as the caller has
    // made sure. It is used once more at the end, to give the proposed version its ".trial" back.
    const size_t cut = isTrial ? kTrial.size() : 0;
    // Empty parts are dropped, so "1..0" and "1.0" split alike. No part then differs, and both
    // results stay empty.
    const Poco::StringTokenizer ours(package.substr(0, package.size() - cut), ".",
                                     Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    const Poco::StringTokenizer theirs(installed.substr(0, installed.size() - cut), ".",
                                       Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    const size_t common = std::min(ours.count(), theirs.count());
    size_t at = 0;
    while (at < common && ours[at] == theirs[at])
        ++at;
    std::string why;
    // The higher version keeps the parts before the one that differs, and counts that one on.
    const Poco::StringTokenizer* counted = &ours;
    // For the package's 1.01 against an installed 1.1 the loop stops at the second part, where
    // both count as 1. `spelt` takes whichever side is not written as the plain number, here "01".
    // A part that has no number explains nothing and ends in the empty result below.
    if (const std::optional<int> number = at < common ? versionPartNumber(ours[at]) : std::nullopt; number) {
        const std::string& spelt = ours[at] != std::to_string(*number) ? ours[at] : theirs[at];
        why = formatText(" (a part \"%s\" counts as %d)", {spelt, *number});
    } else if (at == common && ours.count() != theirs.count()) {
        why = " (a part \"0\" at the end counts for nothing)";
        // The longer version is counted on, as only it has a part at `at`: for 1.0 against 1 that
        // is the "0", which leads to the proposal 1.1.
        counted = ours.count() > theirs.count() ? &ours : &theirs;
    } else {
        return {};
    }
    const std::optional<int> number = versionPartNumber((*counted)[at]);
    // Keeps the + 1 below from overflowing. The reason is still told, only without a version to
    // give instead.
    if (!number || *number == std::numeric_limits<int>::max())
        return {why, {}};
    std::string next;
    for (size_t part = 0; part < at; ++part)
        next += (*counted)[part] + '.';
    // For a package 1.01 against 1.1 this gives ", as 1.2". With a cut of 0, substr() adds
    // nothing, and otherwise it adds ".trial", so a trial version gets a trial version proposed.
    return {why, ", as " + next + std::to_string(*number + 1) + std::string(kTrial.substr(0, cut))};
}

/// "\"Ann Example\" (trusted)", or "nobody".
std::string signerWords(int signatureType, const std::string& commonName)
{
    // Rank 0 means that there is no signer, so `commonName` is not looked at and may be empty.
    if (trustRank(signatureType) == 0)
        return "nobody";
    const char* trust = signatureType == KELTO_SIGNATURE_MAKER     ? "the maker"
                        : signatureType == KELTO_SIGNATURE_TRUSTED ? "trusted"
                                                                   : "not trusted";
    return '"' + commonName + "\" (" + trust + ')';
}

} // namespace

// The order of the steps matters. The search for hosts comes first, since the block list, the
// dependencies and the warnings read m_targetProducts. The signature comes before
// checkExpectedUpdate() and validateUpdate(), which compare m_signature with the installed one.
// The general warnings come last, once nothing can refuse the package any more. A pre-installed
// extension skips the host search, the dependencies and the warnings. isUpdate and
// installedEnabled are settled by validateUpdate(), so they mean something only with kOk.
int CExtensionBase::validateExtension(const std::string& folder, bool& isUpdate, bool& installedEnabled)
{
    // The catalogue holds each required name once.
    std::set<std::string> named;
    // Keeps the first of each name, letter case included. processCheckDependencyWhenUpdate()
    // compares this list with the catalogue's as a whole, so a name written twice would look like
    // a changed requirement and stop an update.
    std::erase_if(m_lbdInfo.Dependencies, [&](const std::string& name) { return !named.insert(name).second; });

    KELTO_TRACE("CExtensionBase::validateExtension: check supported products...");
    if (!m_isPreinstalled)
        KELTO_TRY(searchAllSupportedProducts(),
                  "CExtensionBase::validateExtension: searchAllSupportedProducts() failed, status = %d!");

    KELTO_TRACE("CExtensionBase::validateExtension: check block list...");
    if (checkBlockList()) {
        KELTO_ERROR("CExtensionBase::validateExtension: extension %s should be blocked!", getExtName());
        return kBlocked;
    }

    // Has to come before checkSignature(), which judges the folder as this step leaves it.
    KELTO_LOG_FAILURE(removeCounterSign(folder),
                      "CExtensionBase::validateExtension: remove counter sign failed for extension %s, status is %d!",
                      getExtName());
    KELTO_PASS(checkSignature(folder));
    // Set only after the check has passed. A later call on the same object then returns from
    // checkSignature() at once and goes on with the m_signature found here.
    m_operationFlags |= kOpSignatureVerified;
    KELTO_PASS(checkExpectedUpdate());

    KELTO_TRACE("CExtensionBase::validateExtension: check dependency...");
    if (!m_isPreinstalled && !m_lbdInfo.Dependencies.empty())
        KELTO_TRY(checkRequiredExtensions(),
                  "CExtensionBase::validateExtension: checkRequiredExtensions() failed for extension %s, status = %d!",
                  getExtName());

    KELTO_TRACE("CExtensionBase::validateExtension: validate update...");
    KELTO_TRY(validateUpdate(isUpdate, installedEnabled),
              "CExtensionBase::validateExtension: validateUpdate() failed for extension %s, status = %d!",
              getExtName());
    if (!m_isPreinstalled)
        warnOfOddities(folder, m_lbdInfo, m_targetProducts);
    if (!m_isPreinstalled && !isDovraExtension())
        warnOfUnplacedFiles(folder, m_lbdInfo);
    return kOk;
}

// Fills m_targetProducts with the installed hosts that fit a requirement by name and version. An
// optional requirement that brings no host is passed over as long as another brings one. A
// descriptor that names no product is for the virtual product: the list stays empty with kOk, and
// later steps read the empty list in that sense.
int CExtensionBase::searchAllSupportedProducts()
{
    if (m_lbdInfo.Products.empty()) {
        KELTO_TRACE("CExtensionBase::searchAllSupportedProducts: extension %s is for virtual product!", getExtName());
        return kOk;
    }

    // Kept for the report. As long as the one remembered has no name, a later unmet requirement
    // takes its place, so that the return data has a name to show where there is one.
    SExtProductInfo firstUnmet;
    const bool isFromManifest = m_lbdInfo.PluginManagerType == KELTO_KIND_HTML;
    for (const SExtProductInfo& requirement : m_lbdInfo.Products) {
        const size_t targetsBefore = m_targetProducts.size();
        bool isMatchedByName = false;
        // contains() passes over a host that an earlier requirement took, so a host stands in
        // m_targetProducts once, however many requirements fit it.
        for (CProduct* product : m_host.getProductList()) {
            if (!product->isProductNameMatched(requirement) || contains(m_targetProducts, product))
                continue;
            // Set before the version is looked at, so that a required product can fail as present
            // in the wrong version instead of as missing.
            isMatchedByName = true;
            if (product->isProductVersionMatched(requirement))
                m_targetProducts.push_back(product);
        }
        if (m_targetProducts.size() > targetsBefore)
            continue;
        if (nameOf(firstUnmet).empty())
            firstUnmet = requirement;
        if (requirement.Required) {
            context().tellCause(unmetCause(requirement, m_host.getProductList(), isFromManifest) +
                                " The product is required=\"true\", so the extension cannot be installed without it.");
            return failWithRequirement(isMatchedByName ? kRequiredProductVersion : kRequiredProductMissing, firstUnmet);
        }
    }
    // Reached when no required product failed. An empty list now means that none of the optional
    // ones brought a host, and a single unmet requirement stands for them in the cause and in the
    // return data.
    if (m_targetProducts.empty())
        context().tellCause(unmetCause(firstUnmet, m_host.getProductList(), isFromManifest));
    return m_targetProducts.empty() ? failWithRequirement(kNoSupportedProduct, firstUnmet) : kOk;
}

// Asks the block list of each target host for the extension's name, so m_targetProducts has to be
// filled before. The first host that blocks it ends the search and is the one published by name.
bool CExtensionBase::checkBlockList() const
{
    for (const CProduct* product : m_targetProducts) {
        std::vector<std::string> blocked;
        if (catalogue().readBlockListFromDB(product->ProdID, blocked) >= 0 && isStringInList(blocked, getExtName())) {
            context().setReturnData(kKeyProductDisplayName, product->getDisplayName());
            return true;
        }
    }
    return false;
}

// Leaves the signer and the type in m_signature, which checkExpectedUpdate() and
// checkAgainstInstalled() compare with the installed version's. An unsigned package passes here
// unless it is a Dovra extension.
int CExtensionBase::checkSignature(const std::string& folder)
{
    if (m_operationFlags & kOpSignatureVerified) {
        KELTO_TRACE("CExtensionBase::validateExtension: sign has been verify for users %s, skip it this time",
                    m_userInfo.UserName);
        return kOk;
    }
    // Nothing is verified for a pre-installed extension. It is entered as signed by the maker, so
    // later comparisons see the highest rank.
    if (m_isPreinstalled) {
        m_signature = {KELTO_SIGNATURE_MAKER, {.cn = kMakerSignerName}};
        return kOk;
    }
    KELTO_TRY(CSignatureValidator::verifySignature(folder, m_signature.signer, m_signature.type),
              "CExtensionBase::validateExtension: verifySignature() failed for folder %s, status = %d!", folder);
    // The factory saw a signature file, but half a counter-signature takes that file away.
    if (isDovraExtension() && m_signature.type == KELTO_SIGNATURE_NONE) {
        KELTO_ERROR("Dovra extension must be signed.");
        return kHtmlExtensionUnsigned;
    }
    return kOk;
}

// Holds a download to the extension that it was fetched for, whose id is in m_expectedExtId.
// Without that id the package was chosen by hand, and checkAgainstInstalled() gives advice about a
// changed signer where this method refuses.
int CExtensionBase::checkExpectedUpdate() const
{
    if (!m_expectedExtId)
        return kOk;
    SExtBasicInfo installed;
    std::vector<int> productIds;
    int idOfThatName = -1;
    KELTO_PASS(catalogue().getExtBasicInfoById(*m_expectedExtId, installed, productIds));
    // The package's own name has to lead back to the expected id. A name that the catalogue does
    // not know is refused like the name of another installed extension.
    if (catalogue().getExtensionHandle(getExtName(), idOfThatName) < 0 || idOfThatName != *m_expectedExtId) {
        KELTO_CAUSE("CExtensionBase::validateExtension: the update of %s holds the extension %s!", installed.ExtName,
                    getExtName());
        return kBadSignature;
    }
    const int installedTrust = trustRank(installed.SignatureType);
    // An installed version without a signer, rank 0, sets no condition. Otherwise the signer's
    // name has to be the same and the rank must not fall: from trusted (2) to the maker's (3)
    // would pass, from trusted to not trusted (1) is refused.
    if (installedTrust > 0 &&
        (m_signature.signer.cn != installed.Publisher || trustRank(m_signature.type) < installedTrust)) {
        KELTO_ERROR("CExtensionBase::validateExtension: the update of %s is not signed as \"%s\" signed it before!",
                    getExtName(), installed.Publisher);
        context().tellCause(formatText("The update of %s is not signed as the installed version is, by \"%s\" with "
                                       "a trusted certificate: sign it as the installed version was signed.",
                                       {getExtName(), installed.Publisher}));
        return kBadSignature;
    }
    return kOk;
}

/// The store lies where every local user may write, so its copy is held to what the install was asked about: signed by
/// the same signer and trusted as much, or unsigned as it was, and whole.
int CExtensionBase::checkStoredCopy(const std::string& folder) const
{
    if (folder.empty())
        return kOk;
    // Another package of the same signer, or another build of the same version, is not what was installed.
    CPackagePlaces places;
    KELTO_PASS(CPackagePlaces::of(m_extId, getExtName(), places));
    // Compared before the return for pre-installed extensions below, so the digest holds for those
    // too, wherever the catalogue's places for the extension exist.
    if (places.exists() && CPackagePlaces::digestOf(folder) != places.digest()) {
        KELTO_ERROR("CExtensionBase::enable: the stored copy \"%s\" of %s is not the package that was installed!",
                    m_packageFilePath, getExtName());
        return kBadSignature;
    }
    // The host's installer vouched for a pre-installed one, whose signature was never looked at.
    if (m_isPreinstalled)
        return kOk;
    SSignature stored;
    KELTO_TRY(CSignatureValidator::verifySignature(folder, stored.signer, stored.type),
              "CExtensionBase::enable: verifySignature() failed for the stored copy of extension %s, status = %d!",
              getExtName());
    SSignature installed;
    KELTO_TRY(catalogue().getSignatureInfo(m_extId, installed.type, installed.signer.cn),
              "CExtensionBase::enable: getSignatureInfo() failed for extension %s, status = %d!", getExtName());
    // Stricter than checkExpectedUpdate(), which asks nothing where the installed version had no
    // signer: here the signer's name has to equal the recorded one in that case too.
    if (stored.signer.cn != installed.signer.cn || trustRank(stored.type) < trustRank(installed.type)) {
        KELTO_ERROR("CExtensionBase::enable: the stored copy of %s is not signed as \"%s\" signed it at the install!",
                    getExtName(), installed.signer.cn);
        return kBadSignature;
    }
    return kOk;
}

// Sorts the required extensions into missing and disabled over all target hosts, and then tells
// every cause that applies, so that the user may see several. A missing one outweighs a disabled
// one, both in the published list and in the result. The ids of the enabled ones are left in
// m_requiredExtIds.
int CExtensionBase::checkRequiredExtensions()
{
    std::vector<std::string> missing;
    std::vector<std::string> disabled;
    // Without target hosts the package is for the virtual product, so its requirements are looked
    // up under that product's id. The loop below then has nothing to do.
    if (m_targetProducts.empty())
        collectRequiredExtensionStates(kVirtualProductId, missing, disabled);
    for (const CProduct* product : m_targetProducts)
        collectRequiredExtensionStates(product->ProdID, missing, disabled);

    publishList("toBeProcessedExtensionName", missing.empty() ? disabled : missing);
    for (const CProduct* product : m_targetProducts) {
        std::vector<SExtBasicInfo> installed;
        // This search only adds a hint for names that are missing, so without one it is skipped,
        // and a host whose extensions cannot be read is passed over.
        if (missing.empty() || catalogue().getExtBasicInfobyProduct(product->ProdID, installed) < 0)
            continue;
        // Finds a required name that differs from an installed one by letter case alone: "greeter"
        // is asked for and "Greeter" is installed. A name that is itself among the missing is left
        // out, since its spelling is not what is wrong.
        for (const SExtBasicInfo& other : installed) {
            if (!contains(missing, other.ExtName) &&
                std::any_of(missing.begin(), missing.end(),
                            [&](const std::string& name) { return Poco::icompare(name, other.ExtName) == 0; }))
                context().tellCause(formatText("An extension is required by its name as it is spelt, letter case "
                                               "included, and installed is \"%s\": write that in \"dependency\".",
                                               {other.ExtName}));
        }
    }
    // One that is installed for another host is missing for this one, which "installed first" does not tell. For all
    // users, the cause below names what is missing.
    for (const std::string& name : missing) {
        // Gathers the target hosts for which the catalogue answered that the extension is not
        // there. A failed lookup adds no host here, although collectRequiredExtensionStates()
        // counts it as missing, so the message names only hosts that are known to lack it.
        std::string lacking;
        for (const CProduct* product : m_targetProducts) {
            int extId = -1;
            bool found = false;
            bool enabled = false;
            std::string version;
            if (catalogue().getExtensionStateByNameForProduct(product->ProdID, name, extId, found, enabled, version) >=
                    0 &&
                !found)
                lacking += (lacking.empty() ? "" : ", ") + product->getDisplayName();
        }
        int extId = -1;
        bool found = false;
        bool enabled = false;
        std::string version;
        // Told only if the same name is found for this user when no host is asked about. Otherwise
        // the extension is not installed for him at all, and advice about hosts would not help.
        if (!lacking.empty() && !(m_operationFlags & kOpInstallForAll) &&
            catalogue().getExtensionStateByName(name, extId, found, enabled, version, false, m_userInfo.UserID) >= 0 &&
            found)
            context().tellCause(formatText("%s is installed, but not for %s, which %s is for: a required extension "
                                           "has to be installed for each host of the extension that requires it, so "
                                           "install %s for that host too, or take the host out of the \"products\" "
                                           "of %s.",
                                           {name, lacking, getExtName(), name, getExtName()}));
    }
    // What another user installed for himself alone is missing for this user; for all users, the cause below tells.
    for (const std::string& name : missing) {
        std::vector<std::string> others;
        std::string self;
        // The text needs the names of the others and the user's own, so it is left out when either
        // cannot be read. It only explains: the result below does not depend on it.
        if (!(m_operationFlags & kOpInstallForAll) &&
            catalogue().getOtherUsersWithExtension(name, context().userId, others) >= 0 && !others.empty() &&
            catalogue().getUserName(context().userId, self) == kOk)
            context().tellCause(
                formatText("%s is installed for %s alone: install it as %s, or for all users with "
                           "--all-users.",
                           {name, Poco::cat(std::string(" and "), others.begin(), others.end()), self}));
    }
    // Adds an explanation and no result of its own: the extension's own name has gone through the
    // same lookup as the other names.
    if (contains(m_lbdInfo.Dependencies, getExtName()))
        context().tellCause(formatText("%s names itself in \"dependency\": an extension cannot require itself, so "
                                       "take its own name out.",
                                       {getExtName()}));
    if (!missing.empty() && (m_operationFlags & kOpInstallForAll)) {
        std::string names;
        for (const std::string& name : missing)
            names += (names.empty() ? "\"" : ", \"") + name + '"';
        context().tellCause(formatText("An extension that is installed for all users can only require extensions "
                                       "that are installed for all users too, and %s is not: install it for all users "
                                       "first, or install %s without the form for all users.",
                                       {names, getExtName()}));
    }
    return !missing.empty() ? kRequiredMissing : !disabled.empty() ? kRequiredDisabled : kOk;
}

// Called once per host, with the lists adding up. A failed lookup counts as missing, so an
// unreadable catalogue never passes for a met requirement. An extension that is enabled for one
// host and disabled for another enters both `disabled` and m_requiredExtIds, and the caller then
// reports it as disabled.
void CExtensionBase::collectRequiredExtensionStates(int productId, std::vector<std::string>& missing,
                                                    std::vector<std::string>& disabled)
{
    for (const std::string& name : m_lbdInfo.Dependencies) {
        int extId = -1;
        bool found = false;
        bool enabled = false;
        std::string version;
        if (catalogue().getExtensionStateByNameForProduct(productId, name, extId, found, enabled, version) < 0 ||
            !found)
            addOnce(missing, name);
        else if (!enabled)
            addOnce(disabled, name);
        else
            addOnce(m_requiredExtIds, extId);
    }
}

// Looks the extension up by name, for all users or for this one, and so settles whether this is a
// first install or an update. m_extId is -1 for a first install. For an update it takes the
// installed id only after checkAgainstInstalled() has agreed, so a refused package does not point
// at the installed extension.
int CExtensionBase::validateUpdate(bool& isUpdate, bool& installedEnabled)
{
    int installedExtId = -1;
    std::string installedVersion;
    // Taking a failed lookup for "not installed" would record the extension a second time.
    KELTO_PASS(catalogue().getExtensionStateByName(getExtName(), installedExtId, isUpdate, installedEnabled,
                                                   installedVersion, m_operationFlags & kOpInstallForAll,
                                                   m_userInfo.UserID));
    if (!isUpdate) {
        KELTO_TRACE("CExtensionBase::validateUpdate:  extension %s is not installed for product %s, status = %d",
                    getExtName(),
                    m_targetProducts.empty() ? kVirtualProductName : m_targetProducts[0]->getProductName(), kOk);
        m_extId = -1;
        // A first install has no earlier state to keep, so it counts as enabled.
        installedEnabled = true;
        return kOk;
    }

    KELTO_TRACE(
        "CExtensionBase::validateUpdate:  extension %s is already installed, it might be reinstall/update case...",
        getExtName());
    KELTO_PASS(checkAgainstInstalled(installedExtId, installedVersion));
    m_extId = installedExtId;
    return kOk;
}

// Goes from what refuses the package to what only warns: a clash with an install for all users,
// another kind, changed requirements and a lower version end it, while an equal version, another
// signer and dropped hosts bring advice and kOk. checkSignature() and searchAllSupportedProducts()
// have to have run, as m_signature and m_targetProducts are read here.
int CExtensionBase::checkAgainstInstalled(int installedExtId, const std::string& installedVersion)
{
    const std::string& name = getExtName();
    SExtBasicInfo installed;
    std::vector<int> productIds;
    KELTO_TRY(catalogue().getExtBasicInfoById(installedExtId, installed, productIds),
              "CExtensionBase::validateUpdate: getExtBasicInfoById() failed for extension %s, status = %d!", name);

    // Every user would find this one version, and each "update" would take the files of the user before.
    if ((m_operationFlags & kOpInstallForAll) && installed.UserID == kAllUsers) {
        context().tellCause(formatText("%s is installed once for all users of the machine already, and cannot also "
                                       "be installed for each user in turn: install it without the form for all "
                                       "users, or remove the installed one first.",
                                       {name}));
        return kNotForAllUsers;
    }
    CPackagePlaces places;
    KELTO_PASS(CPackagePlaces::of(installedExtId, installed.ExtName, places));
    // This and m_replacedVersion are set before the remaining checks, so they can hold values even
    // when the package is refused further down.
    m_replacedPackagePath = places.packageCopy(installed.FilePath);
    m_replacedVersion = installed.ExtVersion;

    // The plug-in type has to be the same, and configuration changes have to be in both or in
    // neither. What the changes contain may differ from version to version. isMarketplacePanel()
    // is the one way past a difference.
    const bool isSameKind = installed.SpecialType == m_lbdInfo.PluginManagerType &&
                            installed.ConfigChanges.empty() == m_lbdInfo.ConfigChanges.empty();
    if (!isSameKind && !isMarketplacePanel()) {
        KELTO_WARNING("There is an extension with the same name(%s) installed which supports different products!",
                      name);
        const auto kindOf = [](int pluginType, bool hasChanges) -> std::string {
            return pluginType == KELTO_KIND_PLUGIN_ALL_USERS      ? "a plug-in for all users"
                   : pluginType == KELTO_KIND_PLUGIN_CURRENT_USER ? "a plug-in for the current user"
                   : hasChanges                                   ? "an extension with configuration changes"
                                                                  : "an extension without configuration changes";
        };
        const std::string installedKind = kindOf(installed.SpecialType, !installed.ConfigChanges.empty());
        const std::string packageKind = kindOf(m_lbdInfo.PluginManagerType, !m_lbdInfo.ConfigChanges.empty());
        // kindOf() has four wordings only, and an HTML extension shares one of them with a plain
        // extension. Where both sides read alike although they differ, the text says "of another
        // kind" instead of repeating the same words.
        KELTO_CAUSE("The installed %s %s is %s, and this package is %s: an update cannot change that (it can neither "
                    "bring the first \"configuration-changes\" nor drop them, nor change \"plugin-manager-type\"). "
                    "Remove %s first, then install this package.",
                    name, installedVersion, installedKind,
                    installedKind == packageKind ? "of another kind" : packageKind, name);
        setInstalledProductsReturnData(productIds);
        return kNameConflict;
    }
    KELTO_TRY(
        processCheckDependencyWhenUpdate(installedExtId),
        "CExtensionBase::validateUpdate: processCheckDependencyWhenUpdate() failed for extension %s, status = %d!",
        name);
    // Puts the signature record's type and signer into `installed`, from which the advice about a
    // changed signer reads them below.
    KELTO_TRY(catalogue().getSignatureInfo(installedExtId, installed.SignatureType, installed.Publisher),
              "CExtensionBase::validateUpdate: getSignatureInfo() failed for extension %s, status = %d!", name);

    // Below 0 the package is the lower version, 0 means equal rank even if spelt otherwise, as
    // 1.01 and 1.1 are, and above 0 it is an update.
    const int order = compareVersion(m_lbdInfo.ExtVersion, installedVersion);
    if (order < 0) {
        KELTO_ERROR("CExtensionBase::validateUpdate:  downgrading extension %s is not allowed!", name);
        const std::string& lower = m_lbdInfo.ExtVersion;
        // "1.0-beta" goes on after "1.0", and what follows a part ranks it higher, as in "1.0beta".
        const bool goesOn = installedVersion.size() > lower.size() && installedVersion.starts_with(lower) &&
                            installedVersion[lower.size()] != '.' &&
                            std::isdigit(static_cast<unsigned char>(installedVersion[lower.size()])) == 0;
        // The extra sentence appears only where the installed version goes on after the package's
        // with neither a point nor a digit: "1.0-beta" over "1.0" gets it, "1.0.1" and "1.05" do
        // not. decimalReading() adds its own sentence, or nothing.
        context().tellCause(
            formatText("Version %s of %s is installed, and this package is the lower version %s: give "
                       "the package a higher \"version\", or remove the installed one first.",
                       {installedVersion, name, lower}) +
            (goesOn ? formatText(" A version that goes on after %s, as %s does, ranks above it: what follows a "
                                 "part's number is compared letter by letter, after it.",
                                 {lower, installedVersion})
                    : "") +
            decimalReading(installedVersion, lower));
        return kDowngrade;
    }
    // A fix release spelt "1.01" after "1.1" is meant as another version, and would replace it unnoticed.
    if (order == 0 && m_lbdInfo.ExtVersion != installedVersion && !m_isPreinstalled) {
        // For 1.01 over an installed 1.1 these are " (a part \"01\" counts as 1)" and ", as 1.2".
        // Either can be empty, and the sentence still reads on without it.
        const auto [why, next] = sameVersionReading(m_lbdInfo.ExtVersion, installedVersion);
        KELTO_ADVISE("%s %s counts as the same version as the installed %s%s, so it replaces it as the same "
                     "version: give each release a higher version%s.",
                     name, m_lbdInfo.ExtVersion, installedVersion, why, next);
    }
    // A download is refused for this (checkExpectedUpdate); what the user installs by hand is theirs to judge.
    if (!m_expectedExtId && trustRank(installed.SignatureType) > 0 &&
        (m_signature.signer.cn != installed.Publisher ||
         trustRank(m_signature.type) < trustRank(installed.SignatureType))) {
        const std::string now = signerWords(m_signature.type, m_signature.signer.cn);
        // The package's signer is the one that later downloads are measured against in
        // checkExpectedUpdate(). The last words therefore depend on its rank: with rank 0 no
        // signer is asked for any more.
        KELTO_ADVISE("The installed %s %s is signed by %s, and this package by %s: it replaces the installed version "
                     "because it is installed by hand, and from now on %s. If this is another extension, not a new "
                     "version of the installed one, give it a \"name\" of its own; if you did not mean to change the "
                     "signer, sign the package as the installed version was signed.",
                     name, installedVersion, signerWords(installed.SignatureType, installed.Publisher), now,
                     trustRank(m_signature.type) == 0 ? "an update that is downloaded is held to no signer"
                                                      : "an update that is downloaded has to be signed by " + now);
    }
    // The install places the extension for the hosts that this package names alone, and takes it from the others.
    for (const int productId : productIds) {
        // The virtual product has no host object, and findProduct() may find none for an id. Both
        // give nullptr and are passed over, as there is no host to speak of.
        CProduct* const host = productId == kVirtualProductId ? nullptr : findProduct(productId);
        // A host that the package still names is passed over even if it is no target now, for
        // example because its version does not fit: the advice to name it in "products" would be
        // wrong there.
        if (!host || m_isPreinstalled || contains(m_targetProducts, host) ||
            std::any_of(m_lbdInfo.Products.begin(), m_lbdInfo.Products.end(),
                        [&](const SExtProductInfo& named) { return host->isProductNameMatched(named); }))
            continue;
        KELTO_ADVISE("%s %s names no %s in \"products\", so this install takes %s from %s, for which %s was "
                     "installed: name %s in \"products\" to keep it there.",
                     name, m_lbdInfo.ExtVersion, usableName(*host), name, host->getDisplayName(), installedVersion,
                     usableName(*host));
    }
    KELTO_TRACE("CExtensionBase::validateUpdate:  it is %s extension %s case, extId is %d...",
                order > 0 ? "updating" : "reinstall", name, installedExtId);
    return kOk;
}

/// The links to the required extensions are kept through an update, so it has to require the same ones.
int CExtensionBase::processCheckDependencyWhenUpdate(int installedExtId) const
{
    std::vector<std::string> before;
    KELTO_PASS(catalogue().getDependencyInfo(installedExtId, before));
    publishTargetNames();
    // Sorted as a copy, so that m_lbdInfo keeps the descriptor's order. Once both lists are
    // sorted, they are equal exactly when they hold the same names, in whatever order they were
    // written; letter case counts.
    std::vector<std::string> now = m_lbdInfo.Dependencies;
    std::sort(before.begin(), before.end());
    std::sort(now.begin(), now.end());
    if (before == now)
        return kOk;
    const auto listed = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "\"" : ", \"") + name + "\"";
        return text.empty() ? std::string("no extension") : "the extensions " + text;
    };
    context().tellCause(formatText("The installed %s requires %s, and this package requires %s: an update has to "
                                   "require the same extensions. Keep its \"dependency\" as it was, or remove %s "
                                   "first.",
                                   {getExtName(), listed(before), listed(now), getExtName()}));
    return kRequirementsChanged;
}

// The virtual product has no host object, so it gets its fixed display name. An id for which
// findProduct() finds nothing is left out, which can make the published list shorter than
// `productIds`.
void CExtensionBase::setInstalledProductsReturnData(const std::vector<int>& productIds) const
{
    std::vector<std::string> names;
    for (const int productId : productIds) {
        if (productId == kVirtualProductId)
            names.push_back(kVirtualProductDisplayName);
        else if (const CProduct* product = findProduct(productId))
            names.push_back(product->getDisplayName());
    }
    publishList(kKeyProductDisplayName, names);
}

} // namespace CORVANE_KELTO
