// The list is a text of lines, each "F" or "D", a tab, and the path of a file or a folder that was made; for a copy of
// a host's file, a tab and the path of that file follow, and for a list of plug-ins a tab and "*". A Windows name holds
// neither tabs nor line ends nor "*".
#include "HostConfig/MadeFiles.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "HostConfig/PlugInCfgEditor.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"
#include "platform/Owner.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/StringTokenizer.h>

#include <map>
#include <unordered_set>

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;

constexpr char kListName[] = "MadeForHosts.txt";
/// Some thousand paths of the longest that Windows takes.
constexpr uint64_t kLargestList = 16u << 20;

struct SMade {
    std::string path;
    bool isFolder = false;
    /// The host's file that it is a copy of, if it is one.
    std::string from;
};

/// By the folded path.
using MadeList = std::map<std::string, SMade>;

std::string listPath(const std::optional<std::string>& otherHome)
{
    std::string path = platform::joinPath(context().perUserKLStorePath, kListName);
    if (otherHome)
        CUtility::replaceUserHomeFolder(path, *otherHome);
    return path;
}

/// Whether the list's entry lies in the home folder of the user whose list it is. That user can write the list, and
/// what it asks for is done for nobody outside that home, least of all by an administrator's operation for all users.
bool isInListsHome(const std::string& entry, const std::optional<std::string>& otherHome)
{
    std::string home;
    std::string universalName;
    const bool hasUniversalName = context().getHomeFolderUNC(home, universalName);
    if (otherHome)
        return CUtility::isBelowFolder(entry, *otherHome);
    return (!home.empty() && CUtility::isBelowFolder(entry, home)) ||
           (hasUniversalName && CUtility::isBelowFolder(entry, universalName));
}

/// For an operation for all users: whether what the entry names is missing, or lies in a folder of the user's own,
/// that folder itself and not what a link there leads to, as the owner of the home folder shows; the user could take
/// it away himself. What the user could not change himself, his list does not make an administrator change. The
/// entry itself may be the administrator's: an operation for all users writes the user's copies of a host's files
/// again.
bool isTheUsers(const std::string& entry, const std::string& home)
{
    try {
        if (platform::fileSystem().status(entry).kind == EntryKind::Missing)
            return true;
    } catch (const Poco::Exception&) {
        return false;
    }
    return platform::hasOwnerOf(platform::parentPath(entry), home);
}

int readList(const std::string& path, const std::optional<std::string>& otherHome, MadeList& list)
{
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(path, kind));
    if (kind != EntryKind::File)
        return kOk;
    std::string text;
    KELTO_PASS(CUtility::readContentFromFile(path, text, kLargestList));
    for (const std::string& line : Poco::StringTokenizer(text, "\n", Poco::StringTokenizer::TOK_IGNORE_EMPTY)) {
        if (line.size() < 3 || line[1] != '\t' || (line[0] != 'F' && line[0] != 'D')) {
            KELTO_WARNING("CMadeFiles: line \"%s\" of \"%s\" is not understood, ignore it...", line, path);
            continue;
        }
        const size_t tab = line.find('\t', 2);
        SMade made{line.substr(2, tab - 2), line[0] == 'D', tab == std::string::npos ? "" : line.substr(tab + 1)};
        if (!isInListsHome(made.path, otherHome)) {
            KELTO_WARNING("CMadeFiles: refused \"%s\" of \"%s\": it lies outside the home folder of the list",
                          made.path, path);
            continue;
        }
        if (otherHome && !isTheUsers(made.path, *otherHome)) {
            KELTO_WARNING("CMadeFiles: refused \"%s\" of \"%s\": the user whose list it is does not own its folder",
                          made.path, path);
            continue;
        }
        list[platform::foldCase(made.path)] = std::move(made);
    }
    return kOk;
}

int writeList(const std::string& path, const MadeList& list, IFileChanges& files)
{
    if (list.empty()) {
        EntryKind kind = EntryKind::Missing;
        KELTO_PASS(CFileOperation::inspect(path, kind));
        return kind == EntryKind::File ? files.deleteFile(path) : kOk;
    }
    std::string text;
    for (const auto& [key, made] : list)
        text += (made.isFolder ? "D\t" : "F\t") + made.path + (made.from.empty() ? "" : '\t' + made.from) + '\n';
    return files.writeContentTofile(path, text);
}

/// The folders that an install made, and that go when the last extension that placed files in them goes. Without the
/// catalogue none is known, and a folder that is not known to be made stays.
std::unordered_set<std::string> readCreatedFolders()
{
    std::unordered_set<std::string> folders;
    std::vector<std::string> paths;
    if (catalogue().getAllCreatedFolders(paths) < 0)
        KELTO_WARNING("CMadeFiles: the folders that installs made are not known, so those that they share stay");
    for (const std::string& folder : paths)
        folders.insert(platform::foldCase(folder));
    return folders;
}

bool hasEntryBelow(const MadeList& list, const std::string& key)
{
    const std::string below = key + '\\';
    const auto next = list.lower_bound(below);
    return next != list.end() && next->first.starts_with(below);
}

/// The folders that were made and hold nothing any more, deepest first. A run that was stopped may have deleted some
/// of them already. One that holds an extension's files and was made by its install, or taken for made by it, goes
/// with that extension.
int deleteEmptyFolders(MadeList& list, IFileChanges& files, const std::vector<std::string>& placedFolders)
{
    std::optional<std::unordered_set<std::string>> created;
    for (auto made = list.end(); made != list.begin();) {
        --made;
        if (!made->second.isFolder || hasEntryBelow(list, made->first))
            continue;
        const std::string& folder = made->second.path;
        EntryKind kind = EntryKind::Missing;
        KELTO_PASS(CFileOperation::inspect(folder, kind));
        bool isEmpty = kind == EntryKind::Missing;
        if (kind == EntryKind::Folder)
            KELTO_PASS(CFileOperation::directoryIsEmpty(folder, isEmpty));
        if (!isEmpty) {
            if (!created) {
                created = readCreatedFolders();
                for (const std::string& placed : placedFolders)
                    created->insert(platform::foldCase(placed));
            }
            if (created->contains(made->first))
                made = list.erase(made);
            continue;
        }
        if (kind == EntryKind::Folder)
            KELTO_PASS(files.deleteFile(folder));
        made = list.erase(made);
    }
    return kOk;
}

int tidyListed(const std::string& list, MadeList& made, const std::string& path, const std::string& pristine,
               IFileChanges& files, bool quietly, const std::vector<std::string>& placedFolders = {})
{
    const auto found = made.find(platform::foldCase(path));
    if (found == made.end())
        return kOk;

    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(path, kind));
    if (kind == EntryKind::File) {
        std::string content;
        KELTO_PASS(CUtility::readContentFromFile(path, content));
        if (content != pristine) {
            if (!quietly)
                KELTO_WARNING(
                    "CMadeFiles::tidy: \"%s\" stays: it holds more than it was made with, an extension's change "
                    "or what the user or the host changed",
                    path);
            return kOk;
        }
        KELTO_PASS(files.deleteFile(path));
    }
    made.erase(found);
    KELTO_PASS(deleteEmptyFolders(made, files, placedFolders));
    return writeList(list, made, files);
}

} // namespace

int CMadeFiles::note(const std::string& path, const std::optional<std::string>& otherHome, IFileChanges& files,
                     const std::string& from)
{
    const std::string list = listPath(otherHome);
    MadeList made;
    KELTO_PASS(readList(list, otherHome, made));
    made[platform::foldCase(path)] = {path, false, from};
    std::optional<std::unordered_set<std::string>> created;
    for (std::string folder = platform::parentPath(path); !folder.empty() && folder != platform::parentPath(folder);
         folder = platform::parentPath(folder)) {
        EntryKind kind = EntryKind::Missing;
        KELTO_PASS(CFileOperation::inspect(folder, kind));
        if (kind != EntryKind::Missing) {
            if (!created)
                created = readCreatedFolders();
            if (!created->contains(platform::foldCase(folder)))
                break;
        }
        made[platform::foldCase(folder)] = {folder, true, {}};
    }
    KELTO_PASS(files.makeDirectory(platform::parentPath(list)));
    return writeList(list, made, files);
}

int CMadeFiles::tidy(const std::string& path, const std::string& pristine, const std::optional<std::string>& otherHome,
                     IFileChanges& files, bool quietly)
{
    const std::string list = listPath(otherHome);
    MadeList made;
    KELTO_PASS(readList(list, otherHome, made));
    return tidyListed(list, made, path, pristine, files, quietly);
}

int CMadeFiles::tidyComeBack(const std::vector<std::string>& paths, const std::vector<std::string>& placedFolders,
                             const std::optional<std::string>& otherHome, IFileChanges& files)
{
    if (paths.empty())
        return kOk;
    const std::string list = listPath(otherHome);
    MadeList made;
    KELTO_PASS(readList(list, otherHome, made));
    for (const std::string& path : paths) {
        const auto found = made.find(platform::foldCase(path));
        if (found == made.end() || found->second.from.empty())
            continue;
        const std::string from = found->second.from;
        std::string pristine(CPlugInCfgEditor::emptyList());
        if (from != kEmptyPlugInList) {
            EntryKind kind = EntryKind::Missing;
            KELTO_PASS(CFileOperation::inspect(from, kind));
            if (kind != EntryKind::File)
                continue;
            KELTO_PASS(CUtility::readContentFromFile(from, pristine));
        }
        KELTO_PASS(tidyListed(list, made, path, pristine, files, true, placedFolders));
    }
    return kOk;
}

int CMadeFiles::madeFolders(const std::optional<std::string>& otherHome, std::vector<std::string>& folders)
{
    MadeList made;
    KELTO_PASS(readList(listPath(otherHome), otherHome, made));
    for (const auto& [key, entry] : made) {
        if (entry.isFolder)
            folders.push_back(entry.path);
    }
    return kOk;
}

int CMadeFiles::adoptFolders(const std::vector<std::string>& folders, const std::optional<std::string>& otherHome,
                             IFileChanges& files)
{
    if (folders.empty())
        return kOk;
    const std::string list = listPath(otherHome);
    MadeList made;
    KELTO_PASS(readList(list, otherHome, made));
    bool isAdopted = false;
    for (const std::string& folder : folders) {
        const std::string key = platform::foldCase(folder);
        if (made.contains(key) || !hasEntryBelow(made, key))
            continue;
        EntryKind kind = EntryKind::Missing;
        KELTO_PASS(CFileOperation::inspect(folder, kind));
        if (kind != EntryKind::Folder)
            continue;
        made[key] = {folder, true, {}};
        isAdopted = true;
    }
    return isAdopted ? writeList(list, made, files) : kOk;
}

int CMadeFiles::tellIfStays(const std::string& path, const std::string& copy, const std::string& pristine,
                            const std::optional<std::string>& otherHome)
{
    MadeList made;
    KELTO_PASS(readList(listPath(otherHome), otherHome, made));
    if (!made.contains(platform::foldCase(path)))
        return kOk;
    std::string content;
    KELTO_PASS(CUtility::readContentFromFile(copy, content));
    if (content != pristine)
        KELTO_WARNING("CMadeFiles: \"%s\" stays once it comes back: it holds more than it was made with, an "
                      "extension's change or what the user or the host changed",
                      path);
    return kOk;
}

} // namespace CORVANE_KELTO
