/*
 * Turns a package folder, a lone descriptor file or a catalogue record into the extension object
 * whose class fits its kind. Every route to an object ends in makeOfKind(), which goes by the
 * descriptor alone. A package supplies that descriptor itself or has one converted from its
 * manifest, while an installed extension gets a reduced one from its basic record and is then
 * completed by loadInstalled(). A failed creation leaves the caller with an empty pointer, and
 * where the package's author can put it right, the cause is also told through the context.
 */
#include "Extension/ExtensionFactory.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/CfgChangeExtension.h"
#include "Extension/DovraExtension.h"
#include "Extension/PluginExtension.h"
#include "Package/LbdParser.h"
#include "Package/Manifest.h"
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

/// An installed extension needs no more of its descriptor than this.
SLbdInfo fillLbdInfoFromBasicInfo(const SExtBasicInfo& basicInfo)
{
    // Fields left out keep their defaults, so file groups and products stay empty; the hosts come
    // from the product identifiers given to loadInstalled(). ConfigChanges has to be here because
    // makeOfKind() chooses the class by it. A flag counts as set only when its column holds
    // exactly 1.
    return {.ExtIDInFile = basicInfo.ExtIDInFile,
            .ExtName = basicInfo.ExtName,
            .ExtVersion = basicInfo.ExtVersion,
            .NeedRestart = basicInfo.NeedRestart == 1,
            .ForceQuit = basicInfo.ForceQuit == 1,
            .Multilingual = basicInfo.Multilingual == 1,
            .PluginManagerType = basicInfo.SpecialType,
            .ConfigChanges = basicInfo.ConfigChanges};
}

/// The names of the entries of `folder` whose name ends in `ending`, in any letter case; "name/" for a folder.
std::vector<std::string> entriesOf(const std::string& folder, const std::string& ending = {})
{
    // Only the entry's name is lowered, so the ending has to be passed in lower case; an empty
    // ending matches every entry. A folder that cannot be listed gives an empty result, which is
    // enough for the messages and advice built from it.
    std::vector<std::string> names;
    try {
        for (const platform::FolderEntry& entry : platform::fileSystem().list(folder)) {
            if (Poco::toLower(entry.name).ends_with(ending))
                names.push_back(entry.name + (entry.kind == platform::EntryKind::Folder ? "/" : ""));
        }
    } catch (const Poco::Exception&) {
    }
    // Sorted so that the messages, and the entry that front() picks, do not depend on the order of
    // the listing.
    std::sort(names.begin(), names.end());
    return names;
}

std::string listed(const std::vector<std::string>& names)
{
    // Quotes each name and separates them with commas: a.txt and img/ become "a.txt", "img/". No
    // names give an empty text.
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "\"" : ", \"") + name + '"';
    return text;
}

/// A package that was zipped with its folder has its descriptor one folder down.
std::string causeOfNoDescriptor(const std::string& folder)
{
    // The guesses run from the most specific to the most general, and the first that fits is the
    // one told.
    const std::vector<std::string> top = entriesOf(folder);
    for (const std::string& name : top) {
        if (!name.ends_with('/'))
            continue;
        // The name still carries its slash, so the message can join it directly to the
        // descriptor's: "greeter/" and "greeter.lbd" read as "greeter/greeter.lbd".
        const std::vector<std::string> descriptors = entriesOf(platform::joinPath(folder, name), ".lbd");
        if (!descriptors.empty())
            return "The package's top folder holds no descriptor, but the folder \"" + name + "\" holds \"" + name +
                   descriptors.front() + "\": zip the content of the extension's folder, not the folder itself.";
    }
    const std::string holds =
        "The package's top folder holds no descriptor (a file whose name ends in \".lbd\") and no "
        "HVLX/manifest.xml" +
        (top.empty() ? std::string(", and nothing else") : ", only " + listed(top));
    // The manifest, or a descriptor saved under the ending of any XML file, lies where the author put it.
    for (const std::string& name : top) {
        if (Poco::toLower(name) == "manifest.xml")
            return holds + ": the manifest of an HTML extension is read from HVLX/manifest.xml alone, so move \"" +
                   name + "\" into the folder HVLX.";
    }
    // A manifest.xml has already returned above, so it is never proposed as a descriptor. Cutting
    // four characters is within bounds because the name is known to end in ".xml": "Greeter.xml"
    // becomes "Greeter.lbd".
    for (const std::string& name : top) {
        if (Poco::toLower(name).ends_with(".xml"))
            return holds + ": a descriptor's name ends in \".lbd\", so if \"" + name +
                   "\" is the descriptor, name it \"" + name.substr(0, name.size() - 4) + ".lbd\".";
    }
    return holds + ": add the descriptor, as in greeter.lbd, beside the folders of the files.";
}

int unknownKind(int kind)
{
    KELTO_ERROR("Extension type is not supported! Special type is %d.", kind);
    return kUnknownExtensionKind;
}

} // namespace

CExtensionFactory& CExtensionFactory::getInstance()
{
    static CExtensionFactory instance;
    return instance;
}

int CExtensionFactory::createExtension(const std::string& folder, std::unique_ptr<CExtensionBase>& extension,
                                       bool forAllUsers) const
{
    // Emptied first, so that no early return leaves an older object with the caller.
    extension.reset();
    SLbdInfo lbdInfo;
    // A path that ends in ".lbd" is parsed as the descriptor itself; then neither the manifest nor
    // the grouping of files by type comes into play.
    KELTO_PASS(folder.ends_with(".lbd") ? parseLbdFile(folder, lbdInfo) : readPackage(folder, lbdInfo));

    // Copied out because the descriptor is moved away below, and the kind is still needed for the
    // error after that.
    const int kind = lbdInfo.PluginManagerType;
    if (forAllUsers && kind != KELTO_KIND_ORDINARY) {
        const bool isHtml = kind == KELTO_KIND_HTML;
        KELTO_ERROR(
            "CORVANE_KELTO::CExtensionFactory::createExtension : Extension type is not supported! Special type is %d. Is Dovra extension is %d",
            isHtml ? 0 : kind, isHtml);
        // A plug-in of one user that is meant for every user is one of the other kind, placed once.
        context().tellCause(
            std::string(isHtml ? "An HTML extension" : "A plug-in") +
            " is installed once for the machine's hosts, not for each user in turn: install it without the form for "
            "all users." +
            (kind == KELTO_KIND_PLUGIN_CURRENT_USER
                 ? " A plug-in reaches every user as plugin-manager-type=\"all-users\", with its files where the "
                   "host loads plug-ins by itself, such as $folvane/Plug-ins: Kelto then enables it for every user."
                 : ""));
        return kNotForAllUsers;
    }
    extension = makeOfKind(std::move(lbdInfo));
    return extension ? kOk : unknownKind(kind);
}

int CExtensionFactory::readPackage(const std::string& folder, SLbdInfo& lbdInfo) const
{
    // A descriptor takes precedence: the manifest is looked at only when the folder has none.
    const std::string lbdPath = CUtility::findLbdFile(folder);
    if (lbdPath.empty())
        return convertManifest(folder, lbdInfo);
    if (const std::vector<std::string> descriptors = entriesOf(folder, ".lbd"); descriptors.size() > 1)
        KELTO_ADVISE("The package's top folder holds the descriptors %s, and only \"%s\" is read: keep one.",
                     listed(descriptors), platform::fileName(lbdPath));
    KELTO_PASS(parseLbdFile(lbdPath, lbdInfo));
    // File groups in the descriptor are taken as they are; the hosts' table of file types is used
    // only when there are none.
    return lbdInfo.FileGroups.empty() ? buildFileGroupFromFolder(folder, lbdInfo) : kOk;
}

int CExtensionFactory::convertManifest(const std::string& folder, SLbdInfo& lbdInfo) const
{
    const std::string manifestPath = CUtility::findManifestFile(folder);
    if (manifestPath.empty()) {
        KELTO_CRITICAL("Neither LBD file nor manifest.xml can be found.");
        context().tellCause(causeOfNoDescriptor(folder));
        return kNoDescriptor;
    }
    // Tested before the conversion, so an unsigned package is turned down without a descriptor
    // being written into its folder. Only the presence of the signature file is tested here.
    if (CUtility::findSignatureFile(folder).empty()) {
        KELTO_ERROR("Dovra extension must be signed.");
        context().tellCause(
            "An HTML extension installs only signed, and the package has no META-INF/signatures.xml: "
            "sign it, as with openssl cms -sign -binary -nodetach -outform DER, as the documentation for "
            "authors shows.");
        return kHtmlExtensionUnsigned;
    }

    std::string lbdFileName;
    KELTO_PASS(convertManifestToLbd(manifestPath, folder, m_host->getProductList(), lbdFileName));
    const std::string lbdPath = platform::joinPath(folder, lbdFileName);
    KELTO_PASS(parseLbdFile(lbdPath, lbdInfo));
    // Set after the parsing, so that it overrides whatever kind the converted descriptor gave.
    lbdInfo.PluginManagerType = KELTO_KIND_HTML;
    // The signature does not cover this file, and the hosts are not to get it.
    return CFileOperation::deleteFile(lbdPath);
}

/// A package that does not say where its files go leaves that to the hosts, by each file's type.
int CExtensionFactory::buildFileGroupFromFolder(const std::string& folder, SLbdInfo& lbdInfo) const
{
    std::vector<platform::FolderEntry> entries;
    try {
        entries = platform::fileSystem().list(folder);
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Error occurred when iterating directory: %s", error.displayText());
        return failWithPath(kListFailed, folder);
    }

    const NonQbkFileTypes& types = m_host->getNonQbkFileTypes();
    // One group takes all the files. The reference points into FileGroups, so nothing may be added
    // to that list while it is in use.
    SExtFileGroup& group = lbdInfo.FileGroups.emplace_back();
    for (const platform::FolderEntry& entry : entries) {
        // Only files directly in the package's folder are placed; subfolders are not entered.
        if (entry.kind != platform::EntryKind::File || Poco::toLower(entry.name).ends_with(".lbd"))
            continue;
        // The type is what follows the last dot: "a.tar.gz" is looked up as "gz", and a name
        // without a dot as the empty type. A type not in the table falls back to "others", and
        // without that entry the file is passed over with no error.
        const size_t dot = entry.name.rfind('.');
        auto type = types.find(dot == std::string::npos ? "" : entry.name.substr(dot + 1));
        if (type == types.end() && (type = types.find("others")) == types.end())
            continue;

        // A type with two destinations yields two entries for the same source file. A destination
        // that names a host also adds it to the products, once for each such entry, so the list
        // can hold repeats.
        for (const SNonQbkFileDest& destination : type->second) {
            SExtFileInfo file{.FileSrc = entry.name, .FileDest = destination.Destination};
            if (!destination.ProdName.empty()) {
                lbdInfo.Products.push_back({.ProdName = destination.ProdName});
                file.setProducts(destination.ProdName);
            }
            group.applyDefaults(std::move(file));
        }
    }
    return kOk;
}

int CExtensionFactory::createExtension(int extId, const SExtBasicInfo& basicInfo, const std::vector<int>& productIds,
                                       std::unique_ptr<CExtensionBase>& extension) const
{
    extension.reset();
    // Built in a local, so that the caller's pointer stays empty if loading fails.
    auto made = makeOfKind(fillLbdInfoFromBasicInfo(basicInfo));
    if (!made)
        return unknownKind(basicInfo.SpecialType);
    KELTO_PASS(made->loadInstalled(extId, basicInfo, productIds));
    extension = std::move(made);
    return kOk;
}

// Reports failure only as a null pointer; the status itself goes no further than the log.
std::unique_ptr<CExtensionBase> CExtensionFactory::createExtension(int extId) const
{
    SExtBasicInfo basicInfo;
    std::vector<int> productIds;
    int status = catalogue().getExtBasicInfoById(extId, basicInfo, productIds);
    if (status >= 0 && basicInfo.ExtName.empty()) // the query answers an unknown identifier with an empty record
        status = kDbNoRow;
    if (status < 0) {
        KELTO_ERROR("CExtensionFactory::createExtension: getExtBasicInfoById( extId %d ) failed, status = %d!", extId,
                    status);
        return nullptr;
    }

    auto extension = makeOfKind(fillLbdInfoFromBasicInfo(basicInfo));
    if (!extension)
        KELTO_ERROR("CExtensionFactory::createExtension: Unknown special type %d for extId %d!", basicInfo.SpecialType,
                    extId);
    else if (extension->loadInstalled(extId, basicInfo, productIds) < 0)
        return nullptr;
    return extension;
}

std::unique_ptr<CExtensionBase> CExtensionFactory::makeOfKind(SLbdInfo lbdInfo) const
{
    // A null result stands for a kind that is not known, and each caller turns it into its own
    // error. The host pointer has to be set by then, as it is dereferenced for each known kind.
    switch (lbdInfo.PluginManagerType) {
    case KELTO_KIND_ORDINARY:
        if (lbdInfo.ConfigChanges.empty())
            return std::make_unique<COrdinaryExtension>(*m_host, std::move(lbdInfo));
        return std::make_unique<CCfgChangeExtension>(*m_host, std::move(lbdInfo));
    case KELTO_KIND_PLUGIN_ALL_USERS:
        return std::make_unique<CVQAllUserExtension>(*m_host, std::move(lbdInfo));
    case KELTO_KIND_PLUGIN_CURRENT_USER:
        return std::make_unique<CVQCurUserExtension>(*m_host, std::move(lbdInfo));
    case KELTO_KIND_HTML:
        return std::make_unique<CDovraExtension>(*m_host, std::move(lbdInfo));
    default:
        return nullptr;
    }
}

int CExtensionFactory::openDescriptor(const std::string& lbdPath, std::unique_ptr<IExtension>& extension)
{
    // A pointer to the base class cannot be passed where a reference to the interface's pointer is
    // held, so the object is made here and then moved over. After a failure the move empties the
    // caller's pointer.
    std::unique_ptr<CExtensionBase> made;
    const int status = createExtension(lbdPath, made, false);
    extension = std::move(made);
    return status;
}

int CExtensionFactory::readDescriptor(const std::string& lbdPath, SLbdInfo& info)
{
    // Parses only: no object is made, the kind is not checked, and missing file groups are not
    // filled in.
    return parseLbdFile(lbdPath, info);
}

} // namespace CORVANE_KELTO
