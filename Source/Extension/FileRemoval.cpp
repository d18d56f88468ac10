// Taking placed files off the disk: for an update, a disable or a removal. Each goes deepest path first, so a folder
// is looked at when the extension's own files in it are gone.
//
// A path leaves the trust lists whether or not its file is still there: an earlier run may have got only that far.
#include "Extension/ExtensionBase.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Catalogue/Transaction.h"
#include "HostConfig/TrustFileEditor.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;

/// The three operations write the same lines, each under its own name.
constexpr char kUpdating[] = "removeOldFiles";
constexpr char kDisabling[] = "processFileOperationForDisable";
constexpr char kRemoving[] = "processFileOperationForUninstall";

int readPlacedFiles(const char* step, int extId, PlacedFiles& records)
{
    KELTO_TRY(catalogue().getInstalledFiles(extId, true, records),
              "CExtensionBase::%s: getInstalledFiles( extId %d ) failed, status = %d!", step, extId);
    return kOk;
}

/// The enabled extensions that are linked to a file.
struct SUsers {
    bool own = false;
    bool others = false;
};

int readUsers(const char* step, int extId, const SInstalledFileInfo& record, SUsers& users)
{
    std::vector<int> extIds;
    KELTO_TRY(catalogue().getEnabledExtIdListbyFileId(record.FileID, extIds),
              "CExtensionBase::%s: getEnabledExtIdListbyFileId( filedId %d ) failed, status = %d!", step,
              record.FileID);
    for (const int user : extIds)
        (user == extId ? users.own : users.others) = true;
    if (users.others)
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

int unlink(const char* step, int extId, const SInstalledFileInfo& record)
{
    KELTO_TRY(catalogue().removeInstalledFileFromFileMapTbl(extId, record.FileID),
              "CExtensionBase::%s: removeInstalledFileFromFileMapTbl( extId %d, fileId %d ) failed, status = %d!", step,
              extId, record.FileID);
    return kOk;
}

int forgetPath(const char* step, const SInstalledFileInfo& record)
{
    KELTO_TRY(catalogue().removeFilePath(record.FileID),
              "CExtensionBase::%s: removeFilePath( fileId %d ) failed, status = %d!", step, record.FileID);
    return kOk;
}

int forgetPathIfUnlinked(const char* step, const SInstalledFileInfo& record)
{
    return catalogue().getExtensionCountByFileId(record.FileID) ? kOk : forgetPath(step, record);
}

/// A system file stays on the disk and is no longer anybody's.
int leaveSystemFile(const char* step, const SInstalledFileInfo& record)
{
    KELTO_TRACE("CExtensionBase::%s: file %s is a system file, ignore it...", step, record.FilePath);
    return forgetPath(step, record);
}

int removeFromTrusted(const char* step, const std::vector<std::string>& paths, const SEditScope& scope)
{
    if (!paths.empty())
        KELTO_TRY(CTrustFileEditor::updateTrustedFile(paths, true, scope),
                  "CExtensionBase::%s: CTrustFileEditor::removeFileFromTrusted() failed for file %s, status is %d!",
                  step, paths.front());
    return kOk;
}

/// Runs `handle` for each placed file, and reports on the way.
template <class Handle>
int forEachPlacedFile(const char* step, int extId, const CProgress& progress, const SEditScope& scope, Handle handle)
{
    PlacedFiles records;
    KELTO_PASS(readPlacedFiles(step, extId, records));
    progress.report(20);

    std::vector<std::string> untrusted;
    for (size_t i = 0; i < records.size(); ++i) {
        KELTO_PASS(handle(records[i], untrusted));
        progress.part(20, 80).report(i + 1, records.size());
    }
    return removeFromTrusted(step, untrusted, scope);
}

} // namespace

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
    KELTO_PASS(readPlacedFiles(kUpdating, m_extId, m_replacedFiles));
    std::vector<std::string> untrusted;
    for (const SInstalledFileInfo& record : m_replacedFiles)
        KELTO_PASS(removeOldFile(record, untrusted));
    KELTO_PASS(removeFromTrusted(kUpdating, untrusted, editScope()));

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

int CExtensionBase::removeOldFile(const SInstalledFileInfo& record, std::vector<std::string>& untrusted)
{
    KELTO_PASS(unlink(kUpdating, m_extId, record));
    if (!m_isPreinstalled) {
        if (record.IsSysFile)
            return leaveSystemFile(kUpdating, record);
        SUsers users;
        KELTO_PASS(readUsers(kUpdating, m_extId, record, users));
        if (users.others)
            return kOk;
        if (m_enableOnInstall || isOwnWhileDisabled(record))
            KELTO_PASS(deleteOldFile(record));
        if (record.AddToTrustFile)
            untrusted.push_back(record.FilePath);
    }
    KELTO_PASS(forgetPathIfUnlinked(kUpdating, record));
    KELTO_TRY(preProcessForUpdatePart1(record),
              "CExtensionBase::removeOldFiles: preProcessForUpdatePart1() for %s failed, status = %d!",
              record.FilePath);
    return kOk;
}

int CExtensionBase::deleteOldFile(const SInstalledFileInfo& record) const
{
    // A plug-in folder that still holds files stays. The new version replaces it, if it has one of that name.
    const bool withContent = goesWithItsContent(record) && record.FileType != kFileTypePlugin;
    bool toBeDeleted = false;
    KELTO_PASS(isToBeDeleted(kUpdating, record, withContent, toBeDeleted));
    const int status = toBeDeleted ? files().deleteFile(record.FilePath) : kOk;
    if (status < 0)
        KELTO_WARNING("CExtensionBase::removeOldFiles: CFileOperation::deleteFile() failed for file %s, status is %d!",
                      record.FilePath, status);
    return isMarketplacePanel() ? kOk : status;
}

int CExtensionBase::processFileOperationForDisable(const CProgress& progress)
{
    // Enabling takes the files from the stored package. Without one, what is deleted here could never come back.
    if (!keepsFilesWhenDisabled() && !m_packageFilePath.empty()) {
        CTransaction reading; // the questions about each file are quick only inside one
        KELTO_PASS(reading.status());
        KELTO_PASS(forEachPlacedFile(kDisabling, m_extId, progress, editScope(),
                                     [this](auto& record, auto& untrusted) { return disableFile(record, untrusted); }));
        KELTO_PASS(reading.commit());
    }
    progress.finish();
    return kOk;
}

int CExtensionBase::disableFile(const SInstalledFileInfo& record, std::vector<std::string>& untrusted) const
{
    if (staysWhenDisabled(record)) {
        KELTO_TRACE(
            "CExtensionBase::processFileOperationForDisable: file %s is a resource file or system file or Kelto specific file, ignore it...",
            record.FilePath);
        return kOk;
    }
    SUsers users;
    KELTO_PASS(readUsers(kDisabling, m_extId, record, users));
    if (users.others)
        return kOk;
    if (record.AddToTrustFile)
        untrusted.push_back(record.FilePath);
    return deletePlaced(kDisabling, record, goesWithItsContent(record));
}

int CExtensionBase::processFileOperationForUninstall(const CProgress& progress)
{
    KELTO_PASS(forEachPlacedFile(kRemoving, m_extId, progress, editScope(),
                                 [this](auto& record, auto& untrusted) { return uninstallFile(record, untrusted); }));
    KELTO_PASS(removePackageFile());
    progress.finish();
    return kOk;
}

int CExtensionBase::uninstallFile(const SInstalledFileInfo& record, std::vector<std::string>& untrusted) const
{
    if (record.IsSysFile)
        return leaveSystemFile(kRemoving, record);
    SUsers users;
    KELTO_PASS(readUsers(kRemoving, m_extId, record, users));
    if (users.others)
        return kOk;
    if (users.own || isOwnWhileDisabled(record))
        KELTO_PASS(deletePlaced(kRemoving, record, goesWithItsContent(record)));
    if (record.AddToTrustFile)
        untrusted.push_back(record.FilePath);
    KELTO_PASS(unlink(kRemoving, m_extId, record));
    return forgetPathIfUnlinked(kRemoving, record);
}

int CExtensionBase::removePackageFile() const
{
    return m_packageFilePath.empty() ? kOk : deletePlaced(kRemoving, {.FilePath = m_packageFilePath}, false);
}

} // namespace CORVANE_KELTO
