/*
 * Works out which files of the host a change concerns and drives the edit of each, while derived
 * classes do the editing in insertIntoFile and removeFromFile. Products and their locales give
 * pairs of a user's file and the application's file. Applying first makes sure that the user's
 * file exists, then edits it, along with the copy kept while an extension's own file holds its
 * place. What is found of the host's is recorded under the change's key before the write, and
 * reverting forgets that record only after the removal, so a run that stopped can be repeated.
 */
#include "HostConfig/CfgChangeMDBase.h"

#include "HostConfig/MadeFiles.h"
#include "Product/ProductBase.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <algorithm>
#include <set>

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;
using platform::joinPath;

struct SHost {
    /// What the names of its products begin with.
    const char* name;
    /// Names the user's configuration folder, as "...\<locale>\Configuration".
    const char* userToken;
    // Looked up in the product like userToken, but it leads to the application's folder, and
    // appConfigurationFolder is joined below it.
    const char* appToken;
    const char* appConfigurationFolder;
};

// Chooses the host by the kind of change alone: ToolPanel belongs to kStrobix, and every other
// type falls to kBrontel. A new type for kStrobix has to be named in this condition.
const SHost& hostOf(EChangeType type)
{
    static constexpr SHost kBrontel{"Brontel", "$brontel/configuration", "$brontel", "configuration"};
    static constexpr SHost kStrobix{"Strobix", "$strobix", "$InstallFolder", "Common\\First Run"};
    return type == EChangeType::ToolPanel ? kStrobix : kBrontel;
}

/// Holds back the one write of a file that an insertion makes, and passes every other change on.
class CDeferredWrite final : public IFileChanges {
public:
    explicit CDeferredWrite(IFileChanges& files) : m_files(files) {}

    int makeDirectory(const std::string& path) override { return m_files.makeDirectory(path); }
    int copyFile(const std::string& source, const std::string& destination) override
    {
        return m_files.copyFile(source, destination);
    }
    int deleteFile(const std::string& path) override { return m_files.deleteFile(path); }
    // Answers kOk although nothing is on disk yet, so a failure to write shows only in finish().
    // Until then, reading the path still gives the old content.
    int writeContentTofile(const std::string& path, const std::string& content) override
    {
        m_writes.emplace_back(path, content);
        return kOk;
    }

    // Makes the held writes in the order they came and stops at the first that fails. Without this
    // call they are dropped with the object, which is what happens when keeping the found entries
    // fails.
    int finish()
    {
        for (const auto& [path, content] : m_writes)
            KELTO_PASS(m_files.writeContentTofile(path, content));
        return kOk;
    }

private:
    IFileChanges& m_files;
    std::vector<std::pair<std::string, std::string>> m_writes;
};

// A failed lookup and an empty value look alike to the callers, which take both to mean that the
// product has no such folder.
std::string tokenOrEmpty(const CProductBase& product, const char* token)
{
    std::string value;
    return product.getTokenValue(token, value) == kOk ? value : std::string();
}

} // namespace

int CCfgChangeMDBase::parseAttributes(const XmlElement& element)
{
    // Compared letter for letter with the locales of a product in getHostFiles, so "en_us" does
    // not select "en_US". Empty selects every locale.
    m_language = element.getAttribute("xml:lang");
    // Such an element is merged into one of the host's, and nothing finds it again to take it out.
    for (const XmlElement* child : childElements(element)) {
        if (!child->hasAttribute("id"))
            KELTO_ADVISE("The \"%s\" in \"%s\" has no \"id\", so it is merged into the host's first element without "
                         "one and stays when the change is taken out: give it an \"id\" of your own.",
                         child->nodeName(), element.nodeName());
    }
    return kOk;
}

// Takes the files one after another: provide the user's copy, look for a kept copy, then insert. A
// failure returns at once, and the files finished before it keep the change.
int CCfgChangeMDBase::applyChange(const std::string& key, const std::vector<CProductBase*>& products,
                                  const SEditScope& scope) const
{
    // Also true for an empty list of products, in which case the cause gives the extension's hosts
    // as "none".
    if (std::none_of(products.begin(), products.end(), [&](const CProductBase* product) { return isHost(*product); })) {
        std::string names;
        for (const CProductBase* product : products)
            names += (names.empty() ? "" : ", ") + product->getDisplayName();
        KELTO_CAUSE("The change \"%s\" is made in the files of %s, and the extension's hosts are %s: add %s to its "
                    "products, or take the change out.",
                    std::string(m_kind.element), hostOf(type()).name, names.empty() ? "none" : names,
                    hostOf(type()).name);
        return kProductNotFound;
    }
    for (const SHostFile& file : getHostFiles(products, scope)) {
        // The status is held back instead of passed on at once, so that a missing file can first
        // be explained by the group's attribute that named it.
        const int provided = provideUserFile(file, scope);
        if (provided == kFileNotFound)
            tellOfMissingGroupFile(file);
        KELTO_PASS(provided);
        std::string held;
        KELTO_PASS(keptCopyOf(file, scope, held));
        // Applied once already, the change would take its own entries for the host's.
        if (!scope.kept || scope.kept->find(key, file.userFile)) {
            // A null list asks for no record: either there is no store to put it in, or the first
            // run's record stands and must not be overwritten by what this run finds. This is also
            // how a run that stopped after keep() but before finish() is completed.
            KELTO_PASS(insertIntoFile(file.userFile, scope.files, nullptr));
            if (!held.empty())
                KELTO_PASS(insertIntoFile(held, scope.files, nullptr));
            continue;
        }
        // What is found is kept before the file is written: a run that stops in between has not changed the file,
        // and the run that completes it must not find the change's own entries there and keep them as the host's.
        // While an extension's own file holds the place, what is found of the host's is in the copy that comes back.
        CDeferredWrite deferred(scope.files);
        // Filled from one file only: the user's file when nothing is held, otherwise the held
        // copy. revertChange hands the record back to the same one of the two.
        KeptEntries found;
        KELTO_PASS(insertIntoFile(file.userFile, deferred, held.empty() ? &found : nullptr));
        if (!held.empty())
            KELTO_PASS(insertIntoFile(held, deferred, &found));
        KELTO_PASS(scope.kept->keep(key, file.userFile, found));
        KELTO_PASS(deferred.finish());
    }
    return kOk;
}

// Undoes applyChange file by file. With a keeping store, the record under `key` decides whether
// the change is there at all; without one, the removal runs with no record, and nothing is given
// back.
int CCfgChangeMDBase::revertChange(const std::string& key, const std::vector<CProductBase*>& products,
                                   const SEditScope& scope) const
{
    const bool isKeeping = scope.kept && scope.kept->isKeeping();
    for (const SHostFile& file : getHostFiles(products, scope)) {
        // Where the change is not, the entries of its kind are all somebody else's.
        const KeptEntries* kept = isKeeping ? scope.kept->find(key, file.userFile) : nullptr;
        if (isKeeping && !kept) {
            // A run that stopped after taking the change out may have left the copy to tidy away.
            KELTO_PASS(tidyUserFile(file, scope, true));
            continue;
        }
        // A user's file that is gone is no failure: the removal is skipped, but the record below
        // is still forgotten, so it cannot be mistaken for an applied change later.
        EntryKind kind = EntryKind::Missing;
        if (!file.userFile.empty())
            KELTO_PASS(CFileOperation::inspect(file.userFile, kind));
        std::string held;
        if (kind != EntryKind::Missing)
            KELTO_PASS(keptCopyOf(file, scope, held));
        // The extension's own file in place goes with it: what is the host's comes back in the kept copy.
        if (kind != EntryKind::Missing)
            KELTO_PASS(removeFromFile(file.userFile, scope.files, held.empty() ? kept : nullptr));
        if (!held.empty())
            KELTO_PASS(removeFromFile(held, scope.files, kept));
        // Only now: a run that stops before this gives the same back again.
        if (kept)
            KELTO_PASS(scope.kept->forget(key, file.userFile));
        // With a held copy, the user's path belongs to the extension's own file, so it is not
        // tidied here; the copy is only compared with the host's file.
        if (!held.empty())
            KELTO_PASS(tellIfHeldStays(file, held, scope));
        else if (kind != EntryKind::Missing)
            KELTO_PASS(tidyUserFile(file, scope, false));
    }
    return kOk;
}

// The default puts the file directly in the kind's folder. An override changes the user's path,
// the application's path and hostFileName() together, since each is built through it.
std::string CCfgChangeMDBase::getFileInFolder(const std::string& name) const
{
    return name;
}

// Built from the kind's usual file name, not from `appFile`, so changes of one user's file give
// the same text.
std::string CCfgChangeMDBase::hostFileName() const
{
    return joinPath(m_kind.folder, getFileInFolder(m_kind.file));
}

// The pointer leads into m_addedLater, so a later noteAddedLater() may invalidate it.
const std::string* CCfgChangeMDBase::addedLaterBy(const std::string& id) const
{
    const auto found =
        std::find_if(m_addedLater.begin(), m_addedLater.end(), [&](const auto& added) { return added.first == id; });
    return found == m_addedLater.end() ? nullptr : &found->second;
}

// Only adds a cause; applyChange still returns the status it had. With no path of the
// application's file there is no folder to list, and nothing is told.
void CCfgChangeMDBase::tellOfMissingGroupFile(const SHostFile& file) const
{
    const std::string named = getFileInFolder(m_kind.file);
    // Relies on the order of EChangeType: DataSource to ServerFormatDefinition are the consecutive
    // values 9 to 12. A type inserted between them would be taken for a server model's file too.
    if (type() >= EChangeType::DataSource && type() <= EChangeType::ServerFormatDefinition && !file.appFile.empty()) {
        tellOfMissingServerModel(file, named);
        return;
    }
    // A toolbar file of the author's own is no file that the host reads; the status names only the path.
    if ((type() != EChangeType::Toolbar && type() != EChangeType::ToolbarItem) || named == m_kind.file ||
        file.appFile.empty())
        return;
    // A set, so that the names are told in sorted order.
    std::set<std::string> names;
    try {
        for (const platform::FolderEntry& entry : platform::fileSystem().list(platform::parentPath(file.appFile))) {
            if (!entry.isRealFolder())
                names.insert(entry.name);
        }
    } catch (const Poco::Exception&) {
        // The listing only enriches the message. If it fails, the names found so far are dropped
        // and the message says "none", and the first failure stays the one that is reported.
        names.clear();
    }
    const std::string present = Poco::cat(std::string(", "), names.begin(), names.end());
    KELTO_CAUSE("The \"file\" of \"toolbar-changes\", %s, names a toolbar file that %s lacks in its Toolbars folder "
                "(it has %s): leave out \"file\" to change %s, or add a toolbar of your own with toolbar-insert.",
                named, std::string(hostOf(type()).name), present.empty() ? std::string("none") : present,
                std::string(m_kind.file));
}

void CCfgChangeMDBase::tellOfMissingServerModel(const SHostFile& file, const std::string& named) const
{
    // The host keeps the file once for each server model, in a folder of the model's name below the kind's folder.
    std::string kindFolder = platform::parentPath(file.appFile);
    // Climbs one folder for each name in `named` before the file itself. For "PHP/a.xml" there are
    // two names, so one step leads from the PHP folder to the kind's folder; for "a.xml" the loop
    // does not run.
    for (size_t i = 1; i < platform::splitPath(named).size(); ++i)
        kindFolder = platform::parentPath(kindFolder);
    std::set<std::string> models;
    try {
        for (const platform::FolderEntry& entry : platform::fileSystem().list(kindFolder)) {
            // A folder counts as a server model only when it holds the kind's file, so unrelated
            // folders are not offered to the author. One that cannot be inspected is passed over.
            EntryKind kind = EntryKind::Missing;
            if (entry.isRealFolder() &&
                CFileOperation::inspect(joinPath(joinPath(kindFolder, entry.name), m_kind.file), kind) == kOk &&
                kind == EntryKind::File)
                models.insert(entry.name);
        }
    } catch (const Poco::Exception&) {
        models.clear();
    }
    const std::string group(m_kind.group);
    // The first model in sorted order serves as the example, or "PHP" when none was found.
    const std::string example = models.empty() ? std::string("PHP") : *models.begin();
    const std::string present =
        models.empty() ? std::string("none") : Poco::cat(std::string(", "), models.begin(), models.end());
    // An unchanged name means that the group gave no folder; otherwise the folder it gave is the
    // part of `named` above the file.
    if (named == m_kind.file)
        KELTO_CAUSE("The \"%s\" names no \"servermodelfolder\", and %s keeps %s in a folder for each server model "
                    "(it has %s): name the server model's folder, as in servermodelfolder=\"%s\".",
                    group, std::string(hostOf(type()).name), std::string(m_kind.file), present, example);
    else
        KELTO_CAUSE("The \"servermodelfolder\" of \"%s\", \"%s\", names no server model's folder that holds %s in "
                    "%s's %s folder (it has %s): name one of those, as in servermodelfolder=\"%s\".",
                    group, platform::parentPath(named), std::string(m_kind.file), std::string(hostOf(type()).name),
                    std::string(m_kind.folder), present, example);
}

// The element must stand inside a group element, because its parent is cast without a check.
// `value` is set even when it is refused, so it is good for use only after kOk.
int CCfgChangeMDBase::parseGroupPath(const XmlElement& element, const char* attribute, std::string& value)
{
    value = static_cast<const XmlElement*>(element.parentNode())->getAttribute(attribute);
    const auto names = platform::splitPath(value);
    // The value becomes part of a path that is written to, so two things must hold: the path as a
    // whole stays inside its folder, and each of its names is a plain one.
    const bool isSafe =
        platform::staysInsideFolder(value) && std::all_of(names.begin(), names.end(), platform::isPlainName);
    return isSafe ? kOk : refuseValue(element, value);
}

// Logs the value, tells the author the rule it broke, and returns kBadDescriptor so that a parser
// can return the call itself. The rule is chosen by the element's name, with the one for group
// paths as the fallback, so a new element with another rule needs its own branch.
int CCfgChangeMDBase::refuseValue(const XmlElement& element, const std::string& value)
{
    KELTO_ERROR("CCfgChangeMDBase::parseAttributes: \"%s\" cannot be used in %s!", value, element.nodeName());
    const std::string& name = element.nodeName();
    const char* rule =
        name == "extension-insert"
            ? " An \"extension\" is ASCII letters, digits, \"_\", \"-\" and blanks, without its dot, several stand "
              "apart by commas, and the \"description\" is one line that is not empty."
        : name == "ftp-extension-insert"
            ? " The \"extension\" and the \"type\" are each one word of ASCII letters, digits, \"_\", \"-\", \"?\" and "
              "\"!\", without a dot or a blank."
            : " A group's folder is a path of plain names, with \"/\", that stays inside its folder.";
    context().tellCause(
        formatText("The value \"%s\" cannot be used in \"%s\" of the configuration changes.", {value, name}) + rule);
    context().setReturnData(kKeyToken, value);
    return kBadDescriptor;
}

// Compares the beginning only, so "Brontel 7" is a host as well as "Brontel". Letter case counts.
bool CCfgChangeMDBase::isHost(const CProductBase& product) const
{
    return product.getProductName().starts_with(hostOf(type()).name);
}

// Gives one entry for each host product and selected locale: two locales and no xml:lang make two
// entries with different user's files and the same application's file. A product without locales
// adds none.
std::vector<CCfgChangeMDBase::SHostFile> CCfgChangeMDBase::getHostFiles(const std::vector<CProductBase*>& products,
                                                                        const SEditScope& scope) const
{
    std::vector<SHostFile> files;
    std::set<std::string> locales;
    for (const CProductBase* product : products) {
        if (!isHost(*product))
            continue;
        for (const std::string& locale : product->getLocaleList()) {
            // Gathered before the filter, so that the advice below can list the locales that the
            // author could have named.
            locales.insert(locale);
            if (!m_language.empty() && m_language != locale)
                continue;
            files.push_back({getUserConfigFilePath(*product, locale), getAppConfigFilePath(*product)});
            // Only the user's path moves to the other home; the application's file is the same for
            // both.
            if (scope.otherHome)
                CUtility::replaceUserHomeFolder(files.back().userFile, *scope.otherHome);
        }
    }
    // Such a change is made nowhere, and nothing else would tell.
    if (files.empty() && !locales.empty())
        KELTO_ADVISE("A change has xml:lang=\"%s\", which is no locale of its hosts, so it changes nothing: give it "
                     "one of theirs (%s), spelt so, or leave it out.",
                     m_language, Poco::cat(std::string(", "), locales.begin(), locales.end()));
    return files;
}

/// The user's copy that the library made goes once it is the host's file again, so that the host reads its own.
int CCfgChangeMDBase::readHostsFile(const SHostFile& file, bool& isThere, std::string& hosts)
{
    // Stays Missing when there is no path, which gives `isThere` false and empty `hosts`. That is
    // no failure; only an inspection or a read that fails is one.
    EntryKind kind = EntryKind::Missing;
    if (!file.appFile.empty())
        KELTO_PASS(CFileOperation::inspect(file.appFile, kind));
    isThere = kind == EntryKind::File;
    hosts.clear();
    return isThere ? CUtility::readContentFromFile(file.appFile, hosts) : kOk;
}

// Without the host's own file there is nothing to compare the user's copy with, so the copy is
// left as it is.
int CCfgChangeMDBase::tidyUserFile(const SHostFile& file, const SEditScope& scope, bool quietly)
{
    bool isThere = false;
    std::string hosts;
    KELTO_PASS(readHostsFile(file, isThere, hosts));
    return isThere ? CMadeFiles::tidy(file.userFile, hosts, scope.otherHome, scope.files, quietly) : kOk;
}

int CCfgChangeMDBase::keptCopyOf(const SHostFile& file, const SEditScope& scope, std::string& held)
{
    // Cleared first, because the callers take an empty `held` to mean that no copy is kept.
    held.clear();
    return scope.held && !file.userFile.empty() ? scope.held->keptCopy(file.userFile, held) : kOk;
}

int CCfgChangeMDBase::tellIfHeldStays(const SHostFile& file, const std::string& held, const SEditScope& scope)
{
    bool isThere = false;
    std::string hosts;
    KELTO_PASS(readHostsFile(file, isThere, hosts));
    return isThere ? CMadeFiles::tellIfStays(file.userFile, held, hosts, scope.otherHome) : kOk;
}

// Leaves a user's file that exists untouched, since it may hold the user's own settings. Otherwise
// the application's file is copied to its place.
int CCfgChangeMDBase::provideUserFile(const SHostFile& file, const SEditScope& scope)
{
    IFileChanges& files = scope.files;
    const std::string folder = platform::parentPath(file.userFile);
    // A product without the token gives an empty path. The status kFileNotFound makes applyChange
    // try to explain it.
    if (folder.empty())
        return failWithPath(kFileNotFound, file.userFile);
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(file.userFile, kind));
    if (kind != EntryKind::Missing)
        return kOk;

    if (!file.appFile.empty())
        KELTO_PASS(CFileOperation::inspect(file.appFile, kind));
    // `kind` is still Missing here when there is no application's path, so that case fails the
    // same way as a file that is not there.
    if (kind != EntryKind::File)
        return failToOpen(file.appFile);
    // Noted before the folder and the copy are made, so a run that stops in between leaves no copy
    // that the library does not know as its own.
    KELTO_PASS(CMadeFiles::note(file.userFile, scope.otherHome, files, file.appFile));
    KELTO_PASS(files.makeDirectory(folder));
    return files.copyFile(file.appFile, file.userFile);
}

std::string CCfgChangeMDBase::getUserConfigFilePath(const CProductBase& product, const std::string& locale) const
{
    const std::string folder = getUserConfigPathForLocale(product, locale);
    // An empty folder stays empty; joined to the file's name, it would look like a usable relative
    // path.
    return folder.empty() ? folder : getFileBelow(folder, m_kind.file);
}

// Needs only the product, as the application has one copy for all locales. `appFile` replaces the
// usual name where the kind gives one.
std::string CCfgChangeMDBase::getAppConfigFilePath(const CProductBase& product) const
{
    const SHost& host = hostOf(type());
    const std::string folder = tokenOrEmpty(product, host.appToken);
    if (folder.empty())
        return {};
    return getFileBelow(joinPath(folder, host.appConfigurationFolder), m_kind.appFile ? m_kind.appFile : m_kind.file);
}

// The token names the folder of one locale, so the locale is swapped: from
// "X\en_US\Configuration", two steps up give "X", and with "fr_FR" the result is
// "X\fr_FR\Configuration". A path too short for two steps comes back as it is.
std::string CCfgChangeMDBase::getUserConfigPathForLocale(const CProductBase& product, const std::string& locale) const
{
    std::string current = tokenOrEmpty(product, hostOf(type()).userToken);
    const std::string localesFolder = platform::parentPath(platform::parentPath(current));
    if (locale.empty() || localesFolder.empty())
        return current;
    return joinPath(joinPath(localesFolder, locale), platform::fileName(current));
}

std::string CCfgChangeMDBase::getFileBelow(const std::string& configurationFolder, const char* name) const
{
    return joinPath(joinPath(configurationFolder, m_kind.folder), getFileInFolder(name));
}

} // namespace CORVANE_KELTO
