#include "Extension/OrdinaryExtension.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/ExtensionFactory.h"
#include "Extension/HtmlFolder.h"
#include "HostConfig/TrustFileEditor.h"
#include "Package/Unpackager.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "platform/Parallel.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;

/// Runs `step` for each record, and reports before each.
template <class Step>
int forEachRecord(const PlacedFiles& records, const CProgress& progress, Step step)
{
    for (size_t i = 0; i < records.size(); ++i) {
        progress.report(i, records.size());
        try {
            KELTO_PASS(step(records[i]));
        } catch (const Poco::Exception& error) {
            KELTO_ERROR("Error occurred during copying files: %s", error.displayText());
            context().setReturnData(kKeyDestinationPath, records[i].FilePath);
            return failWithPath(kCopyFailed, records[i].FullSrcPath);
        }
    }
    return kOk;
}

/// The records after which their source file is not needed again. A plug-in folder may hold any of them.
std::unordered_set<const SInstalledFileInfo*> lastUsesOfSources(const PlacedFiles& records)
{
    std::unordered_set<const SInstalledFileInfo*> lastUses;
    std::unordered_set<std::string> usedLater;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        if (record->IsFolder && record->FileType == kFileTypePlugin)
            break;
        if (!record->IsFolder &&
            usedLater.insert(platform::foldCase(platform::normalizePath(record->FullSrcPath))).second)
            lastUses.insert(&*record);
    }
    return lastUses;
}

/// A folder that an install makes, and the folder of the unpacked package that it can take whole.
struct SWholeFolder {
    const SInstalledFileInfo* folder;
    std::string source;
};

/// The folders that the install makes whose records below all come from the same places below one folder of the
/// unpacked package, as the last use of each source, while that folder holds nothing else: such a folder goes into
/// place whole, in one step. For each record in one, the outermost.
class CWholeFolders {
public:
    CWholeFolders(const PlacedFiles& records, const std::unordered_set<const SInstalledFileInfo*>& lastUses)
    {
        for (const SInstalledFileInfo& record : records) {
            m_recorded.insert(platform::foldCase(record.FilePath));
            if (record.IsFolder && record.FileType == kFileTypeOrdinary)
                m_candidates.try_emplace(platform::foldCase(record.FilePath), SCandidate{&record});
        }
        for (const SInstalledFileInfo& record : records)
            note(record, lastUses.contains(&record));
        findOutermost(records);
    }

    const SWholeFolder* find(const SInstalledFileInfo& record) const
    {
        const auto found = m_wholes.find(&record);
        return found == m_wholes.end() ? nullptr : &found->second;
    }

private:
    struct SCandidate {
        const SInstalledFileInfo* record;
        std::string source;
        bool isPossible = true;
        /// The records below it.
        size_t count = 0;
        std::optional<bool> isWhole;
    };

    /// Outermost first, so that the folders inside one that goes whole are never looked at.
    void findOutermost(const PlacedFiles& records)
    {
        std::vector<SCandidate*> around;
        for (const SInstalledFileInfo& record : records) {
            around.clear();
            std::string folder = record.IsFolder ? record.FilePath : platform::parentPath(record.FilePath);
            for (auto found = m_candidates.end();
                 (found = m_candidates.find(platform::foldCase(folder))) != m_candidates.end();) {
                around.push_back(&found->second);
                if (!platform::stepUp(folder))
                    break;
            }
            for (auto candidate = around.rbegin(); candidate != around.rend(); ++candidate) {
                if (isWhole(**candidate)) {
                    m_wholes.emplace(&record, SWholeFolder{(*candidate)->record, (*candidate)->source});
                    break;
                }
            }
        }
    }

    void note(const SInstalledFileInfo& record, bool isLastUse)
    {
        std::string folder = platform::parentPath(record.FilePath);
        for (auto found = m_candidates.end();
             (found = m_candidates.find(platform::foldCase(folder))) != m_candidates.end();) {
            SCandidate& candidate = found->second;
            ++candidate.count;
            if (record.IsFolder ? record.FileType != kFileTypeOrdinary : !isLastUse)
                candidate.isPossible = false;
            // The source of the folder is where the record's source is, less what lies below the folder.
            const std::string& source = record.FullSrcPath;
            const std::string below = record.FilePath.substr(candidate.record->FilePath.size());
            if (!source.empty() && candidate.isPossible) {
                if (source.size() <= below.size() ||
                    platform::foldCase(source.substr(source.size() - below.size())) != platform::foldCase(below))
                    candidate.isPossible = false;
                else if (std::string root = source.substr(0, source.size() - below.size()); candidate.source.empty())
                    candidate.source = std::move(root);
                else if (root != candidate.source)
                    candidate.isPossible = false;
            }
            if (!platform::stepUp(folder))
                break;
        }
    }

    bool isWhole(SCandidate& candidate) const
    {
        if (!candidate.isWhole)
            candidate.isWhole = candidate.isPossible && !candidate.source.empty() &&
                                holdsOnly(candidate.source, candidate.record->FilePath) == candidate.count;
        return *candidate.isWhole;
    }

    /// How many entries the source holds, all told, when each of them is recorded at the same place below
    /// `destination`, and otherwise a count that matches none. Level by level, with the folders of a level listed
    /// side by side: a package of thousands of folders is read in as many rounds as it is deep.
    size_t holdsOnly(const std::string& source, const std::string& destination) const
    {
        constexpr size_t kNone = static_cast<size_t>(-1);
        using Places = std::vector<std::pair<std::string, std::string>>; // source, destination
        size_t count = 0;
        try {
            for (Places level{{source, destination}}; !level.empty();) {
                std::vector<Places> below(level.size());
                std::vector<size_t> counts(level.size());
                const bool holdsOnlyRecorded = platform::runInParallel(level.size(), [&](size_t, size_t i) {
                    const auto& [from, to] = level[i];
                    for (const platform::FolderEntry& entry : platform::fileSystem().list(from)) {
                        std::string placed = platform::joinPath(to, entry.name);
                        if (entry.isLink || !m_recorded.contains(platform::foldCase(placed)))
                            return false;
                        ++counts[i];
                        if (entry.kind == EntryKind::Folder)
                            below[i].emplace_back(platform::joinPath(from, entry.name), std::move(placed));
                    }
                    return true;
                });
                if (!holdsOnlyRecorded)
                    return kNone;
                level.clear();
                for (size_t i = 0; i < below.size(); ++i) {
                    count += counts[i];
                    std::move(below[i].begin(), below[i].end(), std::back_inserter(level));
                }
            }
        } catch (const Poco::Exception&) {
            return kNone;
        }
        return count;
    }

    std::unordered_set<std::string> m_recorded;
    std::unordered_map<std::string, SCandidate> m_candidates;
    std::unordered_map<const SInstalledFileInfo*, SWholeFolder> m_wholes;
};

} // namespace

/// The catalogue has one row for a path, with the source of whichever extension placed it first. When this package has
/// no such source, its own descriptor tells which of its files goes there.
class COrdinaryExtension::CSourceFinder {
public:
    CSourceFinder(const COrdinaryExtension& extension, const std::string& folder)
        : m_extension(extension), m_folder(folder)
    {}

    int find(const SInstalledFileInfo& record, std::string& source, EntryKind& kind)
    {
        source = record.FullSrcPath;
        KELTO_PASS(CFileOperation::inspect(source, kind));
        if (kind != EntryKind::Missing)
            return kOk;
        if (!m_sources)
            KELTO_PASS(analyze());
        const auto own = m_sources->find(platform::foldCase(record.FilePath));
        if (own == m_sources->end())
            return kOk;
        source = platform::joinPath(m_folder, own->second);
        return CFileOperation::inspect(source, kind);
    }

private:
    int analyze()
    {
        std::unique_ptr<CExtensionBase> package;
        KELTO_PASS(CExtensionFactory::getInstance().createExtension(m_folder, package, false));
        int destType = kDestUndetermined;
        PlacedFiles records;
        KELTO_PASS(CFileCopyAnalyzer(m_extension.analysisInput(package->descriptor(), m_folder))
                       .analyzeFileDestination(0, destType, records));
        m_sources.emplace();
        for (const SInstalledFileInfo& record : records) {
            if (!record.IsFolder || record.FileType != kFileTypeOrdinary)
                m_sources->emplace(platform::foldCase(record.FilePath), record.FileSrc);
        }
        return kOk;
    }

    const COrdinaryExtension& m_extension;
    const std::string& m_folder;
    std::optional<std::unordered_map<std::string, std::string>> m_sources;
};

SAnalysisInput COrdinaryExtension::analysisInput(const SLbdInfo& lbdInfo, const std::string& folder) const
{
    return {lbdInfo,         m_host.getVirtualProduct(), m_targetProducts,       folder, otherHome(),
            m_replacedFiles, &m_nestedPackages,          m_host.getProductList()};
}

int COrdinaryExtension::checkPackage(const std::string& folder)
{
    KELTO_TRY(CFileCopyAnalyzer(analysisInput(m_lbdInfo, folder)).checkDestinations(),
              "COrdinaryExtension::copyTargetFilesForInstall: analyzeFileDestination() failed, status is %d!");
    return kOk;
}

int COrdinaryExtension::copyTargetFilesForInstall(const std::string& folder, const CProgress& progress,
                                                  unsigned copyFlags, PlacedFiles& placedFiles)
{
    CFileCopyAnalyzer analyzer(analysisInput(m_lbdInfo, folder));
    const int status = analyzer.analyzeFileDestination(copyFlags, m_extDestType, placedFiles);
    // How a host has laid out its own files is the host's business.
    if (!m_isPreinstalled || status != kMakeFolderFailed)
        KELTO_TRY(status,
                  "COrdinaryExtension::copyTargetFilesForInstall: analyzeFileDestination() failed, status is %d!");

    if (placesNothing(copyFlags)) {
        progress.finish();
        KELTO_TRACE("COrdinaryExtension::copyTargetFilesForInstall: no need to copy file for extension %s...",
                    getExtName());
        return kOk;
    }
    KELTO_PASS(checkDependencyScope());

    // In an install for all users, the next user's files come from the same folder.
    const auto lastUses =
        otherHome() ? std::unordered_set<const SInstalledFileInfo*>() : lastUsesOfSources(placedFiles);
    KELTO_PASS(notePlaces(placedFiles));
    // A panel of the marketplace goes on without a file that cannot be placed, so its files go one by one.
    std::optional<CWholeFolders> wholeFolders;
    if (!isMarketplacePanel())
        wholeFolders.emplace(placedFiles, lastUses);
    std::unordered_set<const SInstalledFileInfo*> moved;
    const auto placeOne = [&](const SInstalledFileInfo& record) {
        if (const SWholeFolder* whole = wholeFolders ? wholeFolders->find(record) : nullptr) {
            if (moved.contains(whole->folder))
                return kOk;
            if (whole->folder == &record) {
                bool isMoved = false;
                KELTO_PASS(files().moveSpentFolder(whole->source, record.FilePath, isMoved));
                if (isMoved) {
                    moved.insert(&record);
                    return kOk;
                }
            }
        }
        return place(record, lastUses.contains(&record));
    };
    KELTO_PASS(forEachRecord(placedFiles, progress, placeOne));
    return addToTrusted(placedFiles);
}

/// What all users get must not rest on what only one has.
int COrdinaryExtension::checkDependencyScope() const
{
    if (m_extDestType != kDestPerMachine && m_extDestType != kDestMixed)
        return kOk;
    for (const int requiredId : m_requiredExtIds) {
        SExtBasicInfo required;
        std::vector<int> productIds;
        if (catalogue().getExtBasicInfoById(requiredId, required, productIds) < 0)
            continue;
        if (required.ExtDestType == kDestPerUser ||
            (required.ExtDestType == kDestMixed && m_extDestType == kDestPerMachine)) {
            KELTO_ERROR(
                "Dependency is invalid. Per-machine extension can only depend on per-machine extensions.                        Mixed extension can't depend on per-user extensions.");
            context().tellCause(formatText(
                "%s places files for every user of the machine, outside the home folder, and requires %s, which has "
                "%s in this user's home folder, which the other users lack: place the files of %s in the user's own "
                "folders too, or take %s out of its \"dependency\".",
                {getExtName(), required.ExtName,
                 required.ExtDestType == kDestPerUser ? "all its files" : "some of its files", getExtName(),
                 required.ExtName}));
            return kDependencyScope;
        }
    }
    return kOk;
}

int COrdinaryExtension::place(const SInstalledFileInfo& record, bool sourceIsSpent)
{
    if (record.IsFolder && record.FileType == kFileTypeOrdinary)
        return files().makeDirectory(record.FilePath);
    KELTO_PASS(keepWhatIsInTheWay(record));

    const int status = sourceIsSpent ? files().copySpentFile(record.FullSrcPath, record.FilePath)
                                     : files().copyFile(record.FullSrcPath, record.FilePath);
    if (status != kCopyFailed || record.IsFolder || !isMarketplacePanel())
        return status;
    KELTO_WARNING("COrdinaryExtension::copyTargetFilesForInstall: Failed to copy file from %s to %s!",
                  record.FullSrcPath, record.FilePath);
    return kOk;
}

int COrdinaryExtension::addToTrusted(const PlacedFiles& records) const
{
    std::vector<std::string> paths;
    for (const SInstalledFileInfo& record : records) {
        if (record.AddToTrustFile && !record.IsFolder)
            paths.push_back(record.FilePath);
    }
    if (!paths.empty())
        KELTO_TRY(CTrustFileEditor::updateTrustedFile(paths, false, editScope()),
                  "Failed to register file as local trusted. Error code is %d");
    return kOk;
}

int COrdinaryExtension::copyTargetFilesForEnable(const std::string& folder, const CProgress& progress)
{
    PlacedFiles records;
    KELTO_PASS(readRowsForEnable(folder, records));
    for (SInstalledFileInfo& record : records)
        record.FullSrcPath = platform::joinPath(folder, record.FileSrc);

    CSourceFinder sources(*this, folder);
    KELTO_PASS(notePlaces(records));
    KELTO_PASS(
        forEachRecord(records, progress, [&](const SInstalledFileInfo& record) { return restore(record, sources); }));
    return addToTrusted(records);
}

/// A system file stays for good, so what it replaces could never come back.
/// A system file stays for good, so what it replaces could never come back.
bool COrdinaryExtension::mayReplace(const SInstalledFileInfo& record)
{
    return !record.IsFolder && record.FileType != kFileTypeHtml && !record.IsSysFile;
}

int COrdinaryExtension::notePlaces(const PlacedFiles& records)
{
    std::vector<std::string> paths;
    for (const SInstalledFileInfo& record : records) {
        if (mayReplace(record))
            paths.push_back(record.FilePath);
        else if (record.IsFolder && record.FileType != kFileTypeOrdinary)
            paths.push_back(record.FilePath + '\\');
    }
    return replaced().notePlaces(paths);
}

int COrdinaryExtension::keepWhatIsInTheWay(const SInstalledFileInfo& record)
{
    return mayReplace(record) ? replaced().keep(files(), record.FilePath) : kOk;
}

int COrdinaryExtension::restore(const SInstalledFileInfo& record, CSourceFinder& sources)
{
    // Disabling leaves these in place, but an update of the disabled extension has never placed them.
    if (record.IsResFile || record.IsKlSpecific || record.IsSysFile || record.IsShared) {
        EntryKind present = EntryKind::Missing;
        KELTO_PASS(CFileOperation::inspect(record.FilePath, present));
        // A shared file that is there is somebody else's, which this extension now holds the place of all the same.
        const bool isOthers = record.IsShared && !record.IsResFile && !record.IsKlSpecific && !record.IsSysFile;
        if (present != EntryKind::Missing)
            return isOthers ? keepWhatIsInTheWay(record) : kOk;
    }
    if (record.IsFolder && record.FileType == kFileTypeOrdinary)
        return files().makeDirectory(record.FilePath);

    std::string source;
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(sources.find(record, source, kind));
    // Another extension's folder, in which this one only has files.
    if (record.IsFolder && kind == EntryKind::Missing)
        return files().makeDirectory(record.FilePath);

    // Rows that extensions share can stand before the rows of their folders.
    KELTO_PASS(files().makeDirectory(platform::parentPath(record.FilePath)));
    // Files that stay while the extension is disabled are its own where they stand, and no host's.
    if (mayReplace(record))
        KELTO_PASS(replaced().keep(files(), record.FilePath, keepsFilesWhenDisabled()));
    return record.FileType == kFileTypeHtml ? restoreHtmlFolder(source, record) : restoreInto(source, record.FilePath);
}

int COrdinaryExtension::restoreHtmlFolder(const std::string& nestedPackage, const SInstalledFileInfo& record) const
{
    const std::string& destination = record.FilePath;
    CTempPath unpacked;
    KELTO_TRY(
        CExtensionUnpackager::decompressQbkFile(nestedPackage, nullptr, 0, 0, nullptr, KELTO_PHASE_ENABLE, unpacked),
        "COrdinaryExtension::copyTargetFilesForEnable: decompressQbkFile() failed for \"%s\", status = %d!",
        nestedPackage);
    KELTO_PASS(checkHtmlFolderIsRestorable(destination, record.FileID, unpacked.path()));
    KELTO_TRY(files().copyFile(unpacked.path(), destination),
              "COrdinaryExtension::copyTargetFilesForEnable: copyFile() failed to copy \"%s\" to \"%s\", status = %d!",
              unpacked.path(), destination);
    return kOk;
}

/// A folder that is there already is filled up and not replaced: others may have put things into it meanwhile.
int COrdinaryExtension::restoreInto(const std::string& source, const std::string& destination) const
{
    EntryKind present = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(destination, present));
    if (present != EntryKind::Folder)
        return files().copyFile(source, destination);

    if (platform::fileSystem().status(source).kind != EntryKind::Folder) {
        KELTO_WARNING("Directory \"%s\" exists when trying to copy file with the same name.", destination);
        return failWithPath(kFolderInTheWay, destination);
    }
    for (const platform::FolderEntry& item : platform::fileSystem().list(source))
        KELTO_PASS(restoreInto(platform::joinPath(source, item.name), platform::joinPath(destination, item.name)));
    return kOk;
}

} // namespace CORVANE_KELTO
