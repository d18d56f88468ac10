// From destination paths to the list of records, with the folders that the install will have to make.
#include "Extension/FileCopyAnalyzer.h"

#include "Extension/HtmlFolder.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;
using platform::foldCase;

/// Where the search for a path's parents starts: behind the drive's root, or behind the server's name.
size_t afterRoot(const std::string& path)
{
    if (!path.starts_with("\\\\"))
        return 3;
    const size_t serverEnd = path.find('\\', 2);
    return serverEnd == std::string::npos ? path.size() : serverEnd + 1;
}

/// Windows programs, the hosts among them, open no path of MAX_PATH characters or more. The library itself would place
/// it, so the author learns of it on every platform. True when it warned.
bool warnOfLongPath(const SInstalledFileInfo& record)
{
    constexpr size_t kLongestPath = 259;
    size_t length = 0;
    for (const char byte : record.FilePath) {
        const auto bits = static_cast<unsigned char>(byte);
        // UTF-16 units: one for each character, two for one beyond the first plane.
        length += ((bits & 0xC0) != 0x80) + (bits >= 0xF0);
    }
    if (length <= kLongestPath)
        return false;
    KELTO_ADVISE("The file \"%s\" goes to %s, which is %s characters long: Windows programs take paths of at "
                 "most %s, so its hosts cannot open it on Windows. Shorten the destination, or the names of the "
                 "package's folders and files.",
                 record.FileSrc, record.FilePath, std::to_string(length), std::to_string(kLongestPath));
    return true;
}

/// The catalogue, the product configuration, the stored packages and an install's own way back.
std::vector<std::string> libraryFolders(const std::optional<std::string>& targetHome)
{
    std::vector<std::string> folders;
    for (const char* token : {"$shareddatafolder", "$userdatafolder"}) {
        std::string root;
        if (context().tokens.getTokenValue(token, root) < 0)
            continue;
        if (targetHome)
            CUtility::replaceUserHomeFolder(root, *targetHome);
        for (const char* name : {"Configuration\\", "KL Store\\", "Temp\\"})
            folders.push_back(foldCase(platform::joinPath(platform::joinPath(root, kLibraryFolder), name)));
    }
    return folders;
}

int fileInTheWay(const std::string& folder)
{
    KELTO_ERROR("There is already a file with the same name as the directory \"%s\".", folder);
    return failWithPath(kMakeFolderFailed, folder);
}

} // namespace

/// A folder that is one record is later replaced and deleted with all that it holds. So it is one record only where it
/// is this extension's alone; into any other folder, the plug-in's parts go one by one.
int CFileCopyAnalyzer::addPluginFolder(const SExtFileInfo& entry, const std::string& relative,
                                       const std::string& destination)
{
    const std::string key = foldCase(destination);
    bool isOwn = !findRecord(destination);
    if (isOwn && !isStorePath(destination) && !m_ownPluginFolders.contains(key)) {
        EntryKind kind = EntryKind::Missing;
        KELTO_PASS(CFileOperation::inspect(destination, kind));
        isOwn = kind == EntryKind::Missing && !m_createdFolders.contains(key);
    }
    return isOwn ? offer(makeRecord(entry, relative, destination, true))
                 : expandDirectory(entry, relative, destination);
}

int CFileCopyAnalyzer::expandDirectory(const SExtFileInfo& entry, const std::string& relative,
                                       const std::string& destFolder)
{
    const std::string folder = platform::joinPath("", relative);
    std::vector<platform::FolderEntry> items;
    try {
        items = platform::fileSystem().list(platform::joinPath(m_input.packageFolder, folder));
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Error occurred when iterating directory: %s", error.displayText());
        return failWithPath(kListFailed, error.displayText());
    }

    if (items.empty()) {
        SInstalledFileInfo record = makeRecord(entry, folder, destFolder, true);
        record.FileType = kFileTypeOrdinary; // as a plug-in folder it would take along whatever is put into it later
        return offer(std::move(record));
    }
    for (const platform::FolderEntry& item : items) {
        const std::string source = platform::joinPath(folder, item.name);
        const std::string destination = platform::joinPath(destFolder, item.name);
        if (!item.isRealFolder())
            KELTO_PASS(offer(makeRecord(entry, source, destination, false)));
        else if (entry.FileType == kFileTypePlugin)
            KELTO_PASS(addPluginFolder(entry, source, destination));
        else
            KELTO_PASS(expandDirectory(entry, source, destination));
    }
    return kOk;
}

SInstalledFileInfo CFileCopyAnalyzer::makeRecord(const SExtFileInfo& entry, const std::string& relative,
                                                 const std::string& path, bool isFolder) const
{
    return {.FileSrc = relative,
            .FullSrcPath = platform::joinPath(m_input.packageFolder, relative),
            .FilePath = path,
            .FileType = entry.FileType,
            .IsFolder = isFolder,
            .IsShared = entry.Shared,
            .IsSysFile = entry.SysFile,
            .IsResFile = entry.IsResFile,
            .IsKlSpecific = isStorePath(path)};
}

int CFileCopyAnalyzer::offer(SInstalledFileInfo record)
{
    if (record.IsKlSpecific) {
        m_pendingStore.push_back(std::move(record));
        return kOk;
    }
    KELTO_PASS(checkOutsideLibraryFolders(record.FilePath));
    // One is enough to learn of it: a tree would repeat it for each of its files.
    m_warnedOfLongPath = m_warnedOfLongPath || warnOfLongPath(record);
    return isDropped(record) ? kOk : addFileAndFolderInfo(std::move(record));
}

int CFileCopyAnalyzer::checkOutsideLibraryFolders(const std::string& path)
{
    if (m_libraryFolders.empty())
        m_libraryFolders = libraryFolders(m_input.targetHome);
    const std::string key = foldCase(path) + '\\';
    for (const std::string& folder : m_libraryFolders) {
        if (key.starts_with(folder)) {
            KELTO_ERROR("The destination \"%s\" lies among the library's own files.", path);
            context().tellCause(formatText("The destination \"%s\" lies among Kelto's own files in %s, which no "
                                           "package may change: give the file a folder of the extension's own, as "
                                           "\"$userdatafolder/%s\".",
                                           {path, kLibraryFolder, m_input.descriptor.ExtName}));
            return failWithPath(kDestinationGoesUp, path);
        }
    }
    return kOk;
}

int CFileCopyAnalyzer::addFileAndFolderInfo(SInstalledFileInfo record)
{
    KELTO_PASS(addParents(record));
    if (record.IsFolder && record.FileType == kFileTypeOrdinary)
        return addFolder(record);

    const SInstalledFileInfo* earlier = findRecord(record.FilePath);
    if (!record.IsFolder)
        KELTO_PASS(checkNoFolderInTheWay(record.FilePath));
    else if (earlier && !earlier->IsFolder)
        return fileInTheWay(record.FilePath);
    else if (record.FileType == kFileTypeHtml && !placesNothing(m_copyFlags))
        KELTO_PASS(checkHtmlFolderIsReplaceable(record.FilePath, record.FullSrcPath,
                                                m_createdFolders.contains(foldCase(record.FilePath))));
    append(std::move(record));
    return kOk;
}

int CFileCopyAnalyzer::addParents(const SInstalledFileInfo& record)
{
    const std::string& path = record.FilePath;
    if (m_seenFolders.contains(foldCase(platform::parentPath(path))))
        return kOk;
    for (size_t end = afterRoot(path); (end = path.find('\\', end)) != std::string::npos; ++end)
        KELTO_PASS(addFolder({.FileSrc = record.FileSrc, .FilePath = path.substr(0, end), .IsFolder = true}));
    return kOk;
}

/// A folder that existed before any install is not recorded, and so it is never removed.
int CFileCopyAnalyzer::addFolder(const SInstalledFileInfo& folder)
{
    std::string key = foldCase(folder.FilePath);
    if (m_seenFolders.contains(key))
        return kOk;

    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(inspectDestination(folder.FilePath, kind));
    const SInstalledFileInfo* earlier = findRecord(folder.FilePath);
    if (kind == EntryKind::File || (earlier && !earlier->IsFolder))
        return fileInTheWay(folder.FilePath);
    if (!earlier && (kind == EntryKind::Missing || m_createdFolders.contains(key)))
        append(folder);
    m_seenFolders.emplace(std::move(key), kind != EntryKind::Missing && !earlier);
    return kOk;
}

int CFileCopyAnalyzer::inspectDestination(const std::string& path, EntryKind& kind) const
{
    const auto parent = m_seenFolders.find(foldCase(platform::parentPath(path)));
    kind = EntryKind::Missing;
    return parent != m_seenFolders.end() && !parent->second ? kOk : CFileOperation::inspect(path, kind);
}

int CFileCopyAnalyzer::checkNoFolderInTheWay(const std::string& path)
{
    const SInstalledFileInfo* earlier = findRecord(path);
    EntryKind kind = earlier && earlier->IsFolder ? EntryKind::Folder : EntryKind::Missing;
    if (!earlier && !m_input.packageFolder.empty())
        KELTO_PASS(inspectDestination(path, kind));
    if (kind != EntryKind::Folder)
        return kOk;

    if (m_input.targetProducts.empty())
        KELTO_WARNING("Directory \"%s\" exists when trying to copy file with the same name.", path);
    else
        KELTO_WARNING(
            "CFileCopyAnalyzer::analyzeOrdinaryFile:: Directory \"%s\" exists when trying to copy file with the same name.",
            path);
    return failWithPath(kFolderInTheWay, path);
}

const SInstalledFileInfo* CFileCopyAnalyzer::findRecord(const std::string& path) const
{
    const auto found = m_placedIndex.find(foldCase(path));
    return found == m_placedIndex.end() ? nullptr : &m_placed[found->second];
}

/// Of two entries for one path the later wins, as it would if both were copied.
void CFileCopyAnalyzer::append(SInstalledFileInfo record)
{
    const auto [entry, isNew] = m_placedIndex.try_emplace(foldCase(record.FilePath), m_placed.size());
    if (isNew) {
        m_placed.push_back(std::move(record));
        return;
    }
    const SInstalledFileInfo& earlier = m_placed[entry->second];
    // Two files of one name sent into one folder: the author would find one of them missing, without a word.
    if (!m_warnedOfTwoSources && !record.IsFolder && !earlier.IsFolder &&
        foldCase(record.FileSrc) != foldCase(earlier.FileSrc)) {
        m_warnedOfTwoSources = true;
        KELTO_ADVISE("The files \"%s\" and \"%s\" of the package both go to %s, so only \"%s\" is placed there: give "
                     "one of them another destination, or leave one out.",
                     earlier.FileSrc, record.FileSrc, record.FilePath, record.FileSrc);
    }
    record.AddToTrustFile = record.AddToTrustFile || earlier.AddToTrustFile;
    m_placed[entry->second] = std::move(record);
}

} // namespace CORVANE_KELTO
