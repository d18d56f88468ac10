// Taking placed files off the disk: for an update, a disable or a removal. Each goes deepest path first, so a folder
// is looked at when the extension's own files in it are gone.
//
// A path leaves the trust lists whether or not its file is still there: an earlier run may have got only that far.
#include "Extension/ExtensionBase.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Catalogue/Transaction.h"
#include "Extension/PackagePlaces.h"
#include "HostConfig/MadeFiles.h"
#include "HostConfig/TrustFileEditor.h"
#include "Records/ReturnKeys.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Files.h"
#include "platform/Parallel.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;

/// The three operations write the same lines, each under its own name.
constexpr char kUpdating[] = "removeOldFiles";
constexpr char kDisabling[] = "processFileOperationForDisable";
constexpr char kRemoving[] = "processFileOperationForUninstall";

/// Only the rows of what the extension's own package placed: the catalogue is open to every user. Without a record of
/// it, the stored copy `copy` may tell.
int readPlacedFiles(const char* step, int extId, const std::string& name, const std::optional<std::string>& otherHome,
                    const std::vector<CProduct*>& hosts, const std::string& copy, const IExtensionHost& host,
                    PlacedFiles& records, CPackagePlaces* record = nullptr)
{
    CPackagePlaces ownRecord;
    CPackagePlaces& places = record ? *record : ownRecord;
    KELTO_PASS(CPackagePlaces::of(extId, name, places, otherHome));
    KELTO_TRY(catalogue().getInstalledFiles(extId, true, records),
              "CExtensionBase::%s: getInstalledFiles( extId %d ) failed, status = %d!", step, extId);
    if (!places.exists() && !records.empty())
        places.deriveFromStoredCopy(copy, name, hosts, host.getVirtualProduct(), host.getProductList());
    return places.confine(step, records);
}

/// The enabled extensions that are linked to the file.
int readUsers(const char* step, const SInstalledFileInfo& record, std::vector<int>& extIds)
{
    KELTO_TRY(catalogue().getEnabledExtIdListbyFileId(record.FileID, extIds),
              "CExtensionBase::%s: getEnabledExtIdListbyFileId( filedId %d ) failed, status = %d!", step,
              record.FileID);
    return kOk;
}

int isUsedByOthers(const char* step, int extId, const SInstalledFileInfo& record, bool& isUsed)
{
    std::vector<int> users;
    KELTO_PASS(readUsers(step, record, users));
    std::erase(users, extId);
    isUsed = !users.empty();
    if (isUsed)
        KELTO_TRACE("CExtensionBase::%s: file %s is still referred by other extensions, ignore this file...", step,
                    record.FilePath);
    return kOk;
}

bool staysWhenDisabled(const SInstalledFileInfo& record)
{
    return record.IsResFile || record.IsSysFile || record.IsKlSpecific;
}

/// What is at the path may no longer be what was placed: a folder goes with its content only where the record says
/// so, and a file in a folder's place is somebody else's.
int isToBeDeleted(const char* step, const SInstalledFileInfo& record, bool withContent, bool& toBeDeleted)
{
    EntryKind kind = EntryKind::Missing;
    KELTO_TRY(CFileOperation::inspect(record.FilePath, kind),
              "CExtensionBase::%s: CFileOperation::exist() failed for file %s, status = %d!", step, record.FilePath);
    toBeDeleted = kind == EntryKind::Folder || (kind != EntryKind::Missing && !record.IsFolder);
    if (kind != EntryKind::Folder || withContent)
        return kOk;
    if (step != kUpdating)
        return CFileOperation::directoryIsEmpty(record.FilePath, toBeDeleted);

    KELTO_DEBUG("CExtensionBase::removeOldFiles: %s is NOT a DovraExtension and is a folder.", record.FilePath);
    KELTO_TRY(CFileOperation::directoryIsEmpty(record.FilePath, toBeDeleted),
              "CExtensionBase::removeOldFiles: directoryIsEmpty() failed for %s, status is %d!", record.FilePath);
    return kOk;
}

int deletePlaced(const char* step, const SInstalledFileInfo& record, bool withContent)
{
    bool toBeDeleted = false;
    KELTO_PASS(isToBeDeleted(step, record, withContent, toBeDeleted));
    if (toBeDeleted)
        KELTO_TRY(CFileOperation::deleteFile(record.FilePath),
                  "CExtensionBase::%s: CFileOperation::deleteFile() failed for file %s, status is %d!", step,
                  record.FilePath);
    return kOk;
}

int unlinkAll(const char* step, int extId, const PlacedFiles& records)
{
    std::vector<int> fileIds;
    for (const SInstalledFileInfo& record : records)
        fileIds.push_back(record.FileID);
    if (!fileIds.empty())
        KELTO_TRY(catalogue().removeInstalledFileFromFileMapTbl(extId, fileIds),
                  "CExtensionBase::%s: removeInstalledFileFromFileMapTbl( extId %d, fileId %d ) failed, status = %d!",
                  step, extId, fileIds.front());
    return kOk;
}

/// Deletes as deletePlaced() does, but on any thread: it neither logs nor leaves return data, and it asks nobody for
/// higher rights. False when it could not, and the ordinary route has to try.
bool deleteQuietly(const SInstalledFileInfo& record, bool withContent)
{
    const std::string path = Poco::trim(record.FilePath);
    if (path.empty())
        return false;
    try {
        platform::FileSystem& fileSystem = platform::fileSystem();
        const EntryKind kind = fileSystem.status(path).kind;
        if (kind == EntryKind::Missing || (kind != EntryKind::Folder && record.IsFolder))
            return true;
        if (kind == EntryKind::Folder && !withContent && !fileSystem.list(path).empty())
            return true;
        platform::removeTree(path);
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

size_t depthOf(const std::string& path)
{
    return static_cast<size_t>(std::count_if(path.begin(), path.end(), [](char c) { return c == '\\' || c == '/'; }));
}

/// The files that a walk over the records has found to be deleted, deleted on several threads. A record's outcome
/// depends only on what lies at and below its path, so records of one depth are independent of each other, and each
/// depth waits for the deeper ones, as a walk deepest first would. Files of one folder go to one worker together.
class CDeletions {
public:
    explicit CDeletions(const char* step) : m_step(step) {}

    void add(const SInstalledFileInfo& record, bool withContent) { m_records.push_back({record, withContent}); }

    /// Through `files` one by one when they keep a way back, else side by side.
    int run(const CProgress& progress, IFileChanges& files)
    {
        std::map<size_t, std::vector<size_t>, std::greater<>> byDepth;
        for (size_t i = 0; i < m_records.size(); ++i)
            byDepth[depthOf(m_records[i].record.FilePath)].push_back(i);
        size_t done = 0;
        for (const auto& [depth, records] : byDepth) {
            if (&files == &directFileChanges())
                KELTO_PASS(runLevel(records, progress, done));
            else
                KELTO_PASS(runLevelThrough(files, records, progress, done));
        }
        return kOk;
    }

private:
    struct SToDelete {
        SInstalledFileInfo record;
        bool withContent;
    };

    static constexpr size_t kRun = 64;

    int runLevel(const std::vector<size_t>& records, const CProgress& progress, size_t& done)
    {
        const std::vector<std::vector<size_t>> runs = runsByFolder(records);
        std::vector<char> isLeft(m_records.size(), false);
        const auto remove = [&](size_t, size_t run) {
            for (const size_t i : runs[run])
                isLeft[i] = !deleteQuietly(m_records[i].record, m_records[i].withContent);
            return true;
        };
        const auto report = [&](size_t run) {
            done += runs[run].size();
            progress.report(done, m_records.size());
        };
        platform::runInParallel(runs.size(), remove, report);

        // One by one, as they come: the ordinary route logs, tells the caller which path failed and asks the elevated
        // server where the rights do not suffice.
        for (const size_t i : records) {
            if (isLeft[i])
                KELTO_PASS(deletePlaced(m_step, m_records[i].record, m_records[i].withContent));
        }
        return kOk;
    }

    int runLevelThrough(IFileChanges& files, const std::vector<size_t>& records, const CProgress& progress,
                        size_t& done)
    {
        for (const size_t i : records) {
            const SToDelete& toDelete = m_records[i];
            // Inside a folder that goes whole, with one step: the folder's turn comes after the deeper records'.
            if (const std::string* folder = wholeFolderAround(toDelete.record)) {
                if (platform::foldCase(*folder) == platform::foldCase(toDelete.record.FilePath))
                    KELTO_TRY(files.deleteFile(*folder),
                              "CExtensionBase::%s: deleteFile() failed for folder %s, status is %d!", m_step, *folder);
                progress.report(++done, m_records.size());
                continue;
            }
            bool toBeDeleted = false;
            KELTO_PASS(isToBeDeleted(m_step, toDelete.record, toDelete.withContent, toBeDeleted));
            if (toBeDeleted)
                KELTO_TRY(files.deleteFile(toDelete.record.FilePath),
                          "CExtensionBase::%s: deleteFile() failed for file %s, status is %d!", m_step,
                          toDelete.record.FilePath);
            progress.report(++done, m_records.size());
        }
        return kOk;
    }

    /// The outermost folder around the record, or at it, that holds nothing but what is to be deleted here: it is
    /// set aside in one step, everything in it at once, where the way back would otherwise take a step for each file.
    const std::string* wholeFolderAround(const SInstalledFileInfo& record)
    {
        if (!platform::openFilesStayInPlace())
            return nullptr;
        if (m_toDelete.empty()) {
            for (const SToDelete& toDelete : m_records)
                m_toDelete.emplace(platform::foldCase(toDelete.record.FilePath), toDelete.record.IsFolder);
        }
        const std::string* outermost = nullptr;
        std::string folder = record.IsFolder ? record.FilePath : platform::parentPath(record.FilePath);
        while (m_toDelete.contains(platform::foldCase(folder))) {
            if (const std::string* whole = wholeFolder(folder))
                outermost = whole;
            if (!platform::stepUp(folder))
                break;
        }
        return outermost;
    }

    /// The path itself when it is a real folder whose entries are all to be deleted here, and the same holds of each
    /// folder in it. A link, a file where a folder was placed, or anything that no record names keeps the folder to
    /// the walk one record at a time.
    const std::string* wholeFolder(const std::string& path)
    {
        const auto [where, isNew] = m_wholeFolders.try_emplace(platform::foldCase(path));
        if (!isNew)
            return where->second.empty() ? nullptr : &where->second;
        bool isWhole = false;
        try {
            platform::FileSystem& fileSystem = platform::fileSystem();
            if (fileSystem.status(path).isRealFolder()) {
                isWhole = true;
                for (const platform::FolderEntry& entry : fileSystem.list(path)) {
                    const std::string inner = platform::joinPath(path, entry.name);
                    const auto placed = m_toDelete.find(platform::foldCase(inner));
                    isWhole = placed != m_toDelete.end() &&
                              (entry.kind == EntryKind::Folder ? entry.isRealFolder() && wholeFolder(inner)
                                                               : !placed->second);
                    if (!isWhole)
                        break;
                }
            }
        } catch (const Poco::Exception&) {
            isWhole = false; // the walk one record at a time meets the same obstacle, and reports it
        }
        // Looked up again: the folders inside have been added meanwhile.
        std::string& whole = m_wholeFolders[platform::foldCase(path)];
        if (isWhole)
            whole = path;
        return isWhole ? &whole : nullptr;
    }

    /// A deletion holds its folder locked, so the runs that go side by side are of different folders.
    std::vector<std::vector<size_t>> runsByFolder(const std::vector<size_t>& records) const
    {
        std::vector<std::vector<std::vector<size_t>>> runsOfFolders;
        std::map<std::string, size_t> indexOfFolder;
        for (const size_t i : records) {
            const std::string folder = platform::foldCase(platform::parentPath(m_records[i].record.FilePath));
            const auto [found, isNew] = indexOfFolder.try_emplace(folder, runsOfFolders.size());
            if (isNew)
                runsOfFolders.emplace_back();
            std::vector<std::vector<size_t>>& runs = runsOfFolders[found->second];
            if (runs.empty() || runs.back().size() >= kRun)
                runs.emplace_back();
            runs.back().push_back(i);
        }
        return platform::inRounds(std::move(runsOfFolders));
    }

    const char* m_step;
    std::vector<SToDelete> m_records;
    /// By folded path: whether each record is of a folder, and of each folder looked at, its path when it goes whole.
    std::unordered_map<std::string, bool> m_toDelete;
    std::map<std::string, std::string> m_wholeFolders;
};

/// Runs `handle` for each record, which leaves the files to `after`, and deletes them then, reporting on the way.
template <class After, class Handle>
int forEachRecord(const PlacedFiles& records, const CProgress& progress, IFileChanges& files, After& after,
                  Handle handle)
{
    progress.report(20);
    for (const SInstalledFileInfo& record : records)
        KELTO_PASS(handle(record));
    return after.removeFiles(progress.part(20, 80), files);
}

} // namespace

/// Gathers what a walk over the files leaves to be done in the trust lists and the catalogue, and does it in one go.
class CExtensionBase::CAfterFiles {
public:
    explicit CAfterFiles(const char* step) : m_step(step), m_deletions(step) {}

    void remove(const SInstalledFileInfo& record, bool withContent) { m_deletions.add(record, withContent); }

    int removeFiles(const CProgress& progress, IFileChanges& files) { return m_deletions.run(progress, files); }

    void untrust(const SInstalledFileInfo& record)
    {
        if (record.AddToTrustFile)
            m_untrusted.push_back(record.FilePath);
    }

    void forgetIfUnlinked(const SInstalledFileInfo& record)
    {
        if (catalogue().getExtensionCountByFileId(record.FileID))
            return;
        m_forgotten.push_back(record.FileID);
        if (record.IsFolder)
            m_forgottenFolders.push_back(record.FilePath);
    }

    /// It stays on the disk and is no longer anybody's.
    int leaveSystemFile(const SInstalledFileInfo& record)
    {
        KELTO_TRACE("CExtensionBase::%s: file %s is a system file, ignore it...", m_step, record.FilePath);
        m_forgotten.push_back(record.FileID);
        return kOk;
    }

    int finish(const SEditScope& scope) const
    {
        if (!m_untrusted.empty())
            KELTO_TRY(CTrustFileEditor::updateTrustedFile(m_untrusted, true, scope),
                      "CExtensionBase::%s: CTrustFileEditor::removeFileFromTrusted() failed for file %s, status is %d!",
                      m_step, m_untrusted.front());
        if (!m_forgotten.empty())
            KELTO_TRY(catalogue().removeFilePath(m_forgotten),
                      "CExtensionBase::%s: removeFilePath( fileId %d ) failed, status = %d!", m_step,
                      m_forgotten.front());
        // A folder that stays for what the library made in it on a host's behalf goes with that.
        return CMadeFiles::adoptFolders(m_forgottenFolders, scope.otherHome, scope.files);
    }

private:
    const char* m_step;
    CDeletions m_deletions;
    std::vector<std::string> m_untrusted;
    std::vector<int> m_forgotten;
    std::vector<std::string> m_forgottenFolders;
};

bool CExtensionBase::goesWithItsContent(const SInstalledFileInfo& record) const
{
    return record.IsFolder && (isDovraExtension() || record.FileType != kFileTypeOrdinary);
}

/// Disabling has taken the rest away, so whatever is at such a path now is somebody else's. A plain folder may have
/// stayed for its content, and goes only when it is empty anyway.
bool CExtensionBase::isOwnWhileDisabled(const SInstalledFileInfo& record) const
{
    return keepsFilesWhenDisabled() || staysWhenDisabled(record) || (record.IsFolder && !goesWithItsContent(record));
}

int CExtensionBase::removeOldFiles()
{
    if (m_extId < 0) {
        KELTO_WARNING("CExtensionBase::removeOldFiles: removeOldFiles() is not necessary for new extension!");
        return kOk;
    }
    if (keepsOldMarketplaceFiles())
        return kOk;

    KELTO_TRACE("CExtensionBase::removeOldFiles: removing old files for extension %s, extId %d...", getExtName(),
                m_extId);
    KELTO_PASS(readPlacedFiles(kUpdating, m_extId, getExtName(), recordsHome(), m_targetProducts, m_replacedPackagePath,
                               m_host, m_replacedFiles));
    replaced().deferGivingBack();
    KELTO_PASS(unlinkAll(kUpdating, m_extId, m_replacedFiles));
    CAfterFiles after(kUpdating);
    for (const SInstalledFileInfo& record : m_replacedFiles)
        KELTO_PASS(removeOldFile(record, after));
    // What comes back to the hosts waits until the new version is in place, so the deletions can wait for the walk:
    // deepest first, and a folder that holds only the older version's files aside in one step.
    const CProgress unreported(static_cast<const KeltoCallbacks*>(nullptr), KELTO_PHASE_INSTALL, 0, 0);
    KELTO_PASS(after.removeFiles(unreported, files()));
    KELTO_PASS(after.finish(editScope()));

    KELTO_TRY(postProcessForUninstall(),
              "CExtensionBase::removeOldFiles: postProcessForUninstall() for %s failed, status = %d!", getExtName());
    KELTO_TRY(preProcessForUpdatePart2(), "CExtensionBase::removeOldFiles: preProcessForUpdatePart2(), status = %d!");
    KELTO_DEBUG("CExtensionBase::removeOldFiles: done.");
    return kOk;
}

bool CExtensionBase::keepsOldMarketplaceFiles() const
{
    if (!isMarketplacePanel())
        return false;
    KELTO_DEBUG("CExtensionBase::removeOldFiles: it is corvane mercalo panel.");
    SExtBasicInfo installed;
    std::vector<int> productIds;
    if (catalogue().getExtBasicInfoById(m_extId, installed, productIds) < 0) {
        KELTO_ERROR("CExtensionBase::removeOldFiles: Failed to get extension basic info for %s, extId %d!",
                    getExtName(), m_extId);
        return false;
    }
    if (compareVersion(installed.ExtVersion, "1.0.0") > 0)
        return false;
    KELTO_DEBUG("CExtensionBase::removeOldFiles: old version <= 1.0.0, do not remove old files...");
    return true;
}

int CExtensionBase::removeOldFile(const SInstalledFileInfo& record, CAfterFiles& after)
{
    if (!m_isPreinstalled) {
        if (record.IsSysFile)
            return after.leaveSystemFile(record);
        const bool isThere = m_enableOnInstall || isOwnWhileDisabled(record);
        CReplacedFiles::EGiveBack outcome = CReplacedFiles::EGiveBack::NotKept;
        KELTO_PASS(replaced().giveBack(files(), record, isThere, outcome));
        if (outcome == CReplacedFiles::EGiveBack::OthersHoldIt)
            return kOk;
        if (outcome == CReplacedFiles::EGiveBack::GivenBack)
            m_givenBack.push_back(record.FilePath);
        if (outcome == CReplacedFiles::EGiveBack::NotKept) {
            bool isUsed = false;
            KELTO_PASS(isUsedByOthers(kUpdating, m_extId, record, isUsed));
            if (isUsed)
                return kOk;
            if (isThere)
                KELTO_PASS(deleteOldFile(record, after));
        }
        after.untrust(record);
    }
    after.forgetIfUnlinked(record);
    KELTO_TRY(preProcessForUpdatePart1(record),
              "CExtensionBase::removeOldFiles: preProcessForUpdatePart1() for %s failed, status = %d!",
              record.FilePath);
    return kOk;
}

int CExtensionBase::deleteOldFile(const SInstalledFileInfo& record, CAfterFiles& after) const
{
    // A plug-in folder that still holds files stays. The new version replaces it, if it has one of that name.
    const bool withContent = goesWithItsContent(record) && record.FileType != kFileTypePlugin;
    // A panel of the marketplace goes on where a file of its older version cannot be deleted.
    if (!isMarketplacePanel()) {
        after.remove(record, withContent);
        return kOk;
    }
    bool toBeDeleted = false;
    KELTO_PASS(isToBeDeleted(kUpdating, record, withContent, toBeDeleted));
    const int status = toBeDeleted ? files().deleteFile(record.FilePath) : kOk;
    if (status < 0)
        KELTO_WARNING("CExtensionBase::removeOldFiles: CFileOperation::deleteFile() failed for file %s, status is %d!",
                      record.FilePath, status);
    return kOk;
}

int CExtensionBase::processFileOperationForDisable(const CProgress& progress)
{
    // Enabling takes the files from the stored package. Without one, what is deleted here could never come back.
    if (!keepsFilesWhenDisabled() && !m_packageFilePath.empty()) {
        CTransaction reading; // the questions about each file are quick only inside one
        KELTO_PASS(reading.status());
        PlacedFiles records;
        KELTO_PASS(readPlacedFiles(kDisabling, m_extId, getExtName(), recordsHome(), m_targetProducts,
                                   m_packageFilePath, m_host, records));
        CAfterFiles after(kDisabling);
        KELTO_PASS(
            forEachRecord(records, progress, files(), after, [&](auto& record) { return disableFile(record, after); }));
        KELTO_PASS(after.finish(editScope()));
        KELTO_PASS(tidyGivenBack({}));
        KELTO_PASS(reading.commit());
    }
    progress.finish();
    return kOk;
}

int CExtensionBase::disableFile(const SInstalledFileInfo& record, CAfterFiles& after)
{
    if (staysWhenDisabled(record)) {
        KELTO_TRACE(
            "CExtensionBase::processFileOperationForDisable: file %s is a resource file or system file or Kelto specific file, ignore it...",
            record.FilePath);
        return kOk;
    }
    CReplacedFiles::EGiveBack outcome = CReplacedFiles::EGiveBack::NotKept;
    KELTO_PASS(replaced().giveBack(files(), record, true, outcome));
    if (outcome == CReplacedFiles::EGiveBack::OthersHoldIt)
        return kOk;
    if (outcome == CReplacedFiles::EGiveBack::GivenBack) {
        m_givenBack.push_back(record.FilePath);
        after.untrust(record);
        return kOk;
    }
    bool isUsed = false;
    KELTO_PASS(isUsedByOthers(kDisabling, m_extId, record, isUsed));
    if (isUsed)
        return kOk;
    after.untrust(record);
    after.remove(record, goesWithItsContent(record));
    return kOk;
}

int CExtensionBase::processFileOperationForUninstall(const CProgress& progress)
{
    CPackagePlaces places;
    PlacedFiles records;
    KELTO_PASS(readPlacedFiles(kRemoving, m_extId, getExtName(), recordsHome(), m_targetProducts, m_packageFilePath,
                               m_host, records, &places));
    m_packageFilePath = places.packageCopy(m_packageFilePath);
    // Whether any user has the extension enabled shows in the users of any of its files.
    std::vector<int> users;
    if (!records.empty())
        KELTO_PASS(readUsers(kRemoving, records.front(), users));
    const bool isEnabled = std::erase(users, m_extId) > 0;

    KELTO_PASS(unlinkAll(kRemoving, m_extId, records));
    CAfterFiles after(kRemoving);
    KELTO_PASS(forEachRecord(records, progress, files(), after,
                             [&](auto& record) { return uninstallFile(record, isEnabled, after); }));
    KELTO_PASS(after.finish(editScope()));
    KELTO_PASS(tidyGivenBack({}));
    m_packageCopyGoes = true;
    progress.finish();
    return kOk;
}

int CExtensionBase::uninstallFile(const SInstalledFileInfo& record, bool isEnabled, CAfterFiles& after)
{
    if (record.IsSysFile) {
        // It stays for good, which suits a file that the hosts share and not one of the extension's own: the caller
        // can tell the author so.
        if (!record.IsFolder && CFileOperation::isPresent(record.FilePath)) {
            int count = 0;
            while (context().getReturnData(kKeyKeptSystemFile + std::to_string(count)))
                ++count;
            context().setReturnData(kKeyKeptSystemFile + std::to_string(count), record.FilePath);
        }
        return after.leaveSystemFile(record);
    }
    const bool isThere = isEnabled || isOwnWhileDisabled(record);
    CReplacedFiles::EGiveBack outcome = CReplacedFiles::EGiveBack::NotKept;
    KELTO_PASS(replaced().giveBack(files(), record, isThere, outcome));
    if (outcome == CReplacedFiles::EGiveBack::OthersHoldIt)
        return kOk;
    if (outcome == CReplacedFiles::EGiveBack::GivenBack)
        m_givenBack.push_back(record.FilePath);
    bool isUsed = false;
    if (outcome == CReplacedFiles::EGiveBack::NotKept)
        KELTO_PASS(isUsedByOthers(kRemoving, m_extId, record, isUsed));
    if (isUsed)
        return kOk;
    if (outcome == CReplacedFiles::EGiveBack::NotKept && isThere)
        after.remove(record, goesWithItsContent(record));
    after.untrust(record);
    after.forgetIfUnlinked(record);
    return kOk;
}

/// A user's copy of a host's file that comes back as the host's file is now has nothing of anybody's: it goes, so that
/// the host reads its own again.
int CExtensionBase::tidyGivenBack(const PlacedFiles& placedAgain)
{
    std::vector<std::string> paths = std::exchange(m_givenBack, {});
    if (paths.empty())
        return kOk;
    std::unordered_set<std::string> again;
    std::vector<std::string> folders;
    for (const SInstalledFileInfo& record : placedAgain) {
        again.insert(platform::foldCase(record.FilePath));
        if (record.IsFolder)
            folders.push_back(record.FilePath);
    }
    std::erase_if(paths, [&](const std::string& path) { return again.contains(platform::foldCase(path)); });
    return CMadeFiles::tidyComeBack(paths, folders, otherHome(), files());
}

int CExtensionBase::removePackageFile() const
{
    bool toBeDeleted = false;
    if (!m_packageFilePath.empty())
        KELTO_PASS(isToBeDeleted(kRemoving, {.FilePath = m_packageFilePath}, false, toBeDeleted));
    return toBeDeleted ? files().deleteFile(m_packageFilePath) : kOk;
}

} // namespace CORVANE_KELTO
