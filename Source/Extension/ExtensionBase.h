#pragma once

#include "Extension/ExtensionHost.h"
#include "Extension/FileCopyAnalyzer.h"
#include "Extension/Progress.h"
#include "Extension/ReplacedFiles.h"
#include "HostConfig/EditScope.h"
#include "Product/ExtensionSource.h"
#include "Records/Status.h"

#include <functional>

namespace CORVANE_KELTO {

/// The places that an operation's kept copies stand for, as the host changes see them.
class CHeldPlaces final : public IHeldPlaces {
public:
    explicit CHeldPlaces(const CReplacedFiles& replaced) : m_replaced(replaced) {}
    int keptCopy(const std::string& path, std::string& copy) override { return m_replaced.hostsCopy(path, copy); }

private:
    const CReplacedFiles& m_replaced;
};

class CProductBase;

/// What the signature check found.
struct SSignature {
    /// A KeltoSignatureType.
    int type = KELTO_SIGNATURE_UNDETERMINED;
    SSignerCertInfo signer;
};

/// One extension, for one operation: the steps that all kinds share, and the hooks that each kind fills. The factory
/// makes these objects; their callers hold the process lock.
class CExtensionBase : public IExtension {
public:
    CExtensionBase(IExtensionHost& host, SLbdInfo lbdInfo);
    /// Makes this the object of an installed extension.
    virtual int loadInstalled(int extId, const SExtBasicInfo& basicInfo, const std::vector<int>& productIds);

    SLbdInfo& descriptor() override { return m_lbdInfo; }
    const std::string& getExtName() const { return m_lbdInfo.ExtName; }
    const std::string& getEULA() const { return m_lbdInfo.EULA; }
    void setUserContext(unsigned flags, const SUserHomeInfo& user) override;
    unsigned getOperationFlags() const { return m_operationFlags; }
    void setPreinstalledFor(CProduct& product) override;
    /// An install for all users hands the first user's verdict to the objects of the others.
    SSignature& signature() { return m_signature; }
    /// Nobody will be asked about this package, so it has to be that extension's, and its publisher's.
    void expectUpdateOf(int extId) { m_expectedExtId = extId; }

    int install(const std::string& packagePath, const std::string& folder, const KeltoCallbacks* callbacks, int base,
                int weight, int* extId) override;
    /// `folder` holds the stored package, unpacked; it is empty when there is none. All or nothing, like install().
    int enable(const std::string& folder, const KeltoStateCallbacks* callbacks, int base, int weight);
    /// After a failure, these two can be run again and then complete.
    int disable(const KeltoStateCallbacks* callbacks, int base, int weight, bool recursive) override;
    int uninstall(const KeltoStateCallbacks* callbacks, int base, int weight, bool recursive) override;

protected:
    virtual bool isDovraExtension() const { return false; }
    /// True where one user's disabling must not take the files from the others.
    virtual bool keepsFilesWhenDisabled() const { return false; }
    /// Refuses what is wrong with the package whatever the disk holds. It runs before anything is changed.
    virtual int checkPackage(const std::string& folder) = 0;
    virtual int copyTargetFilesForInstall(const std::string& folder, const CProgress& progress, unsigned copyFlags,
                                          PlacedFiles& placedFiles) = 0;
    virtual int copyTargetFilesForEnable(const std::string& folder, const CProgress& progress) = 0;
    /// The rows that an enable from the stored copy unpacked in `folder` places: only what the package placed, as
    /// CPackagePlaces tells. Where neither a record nor that copy says what it placed and a row lies outside the
    /// library's folders and the caller's home, fails with kBadSignature (logged).
    int readRowsForEnable(const std::string& folder, PlacedFiles& records) const;

    // Changes to the hosts' own files
    virtual int postProcessForInstall() { return kOk; }
    virtual int postProcessForUninstall() { return kOk; }
    virtual int postProcessForEnable() { return kOk; }
    virtual int postProcessForDisable() { return kOk; }
    /// Hears of each file of an older version before postProcessForUninstall() runs for that version ...
    virtual int preProcessForUpdatePart1(const SInstalledFileInfo&) { return kOk; }
    /// ... and this runs after it.
    virtual int preProcessForUpdatePart2() { return kOk; }

    virtual int updateDBOnInstall(const std::string& storePath, const PlacedFiles& placedFiles, int& extId);
    virtual int updateDBOnUninstall();
    virtual int processFileOperationForUninstall(const CProgress& progress);

    /// Every change to a file outside the temporary folder goes through this.
    IFileChanges& files() const { return *m_files; }
    SEditScope editScope() const { return {files(), otherHome()}; }
    /// What this operation's files take the place of, and give back.
    CReplacedFiles& replaced();
    /// The copy in the store of the version whose host changes are in place: in an update, first the older version's,
    /// then, once the new one's is chosen, that one.
    const std::string& appliedPackageCopy() const
    {
        return m_packageFilePath.empty() ? m_replacedPackagePath : m_packageFilePath;
    }
    /// The home folder of the user on whose behalf the operation runs, if it runs on anybody's.
    std::optional<std::string> otherHome() const;
    /// The hosts that the descriptor was matched to or, with `fromCatalogue`, that the installed version was.
    int getSupportedProductsForConfigrationChanges(bool fromCatalogue, std::vector<CProductBase*>& products) const;
    /// The marketplace panel replaces itself while it is in use, so some failures do not count for it.
    bool isMarketplacePanel() const { return m_lbdInfo.ExtName == "CorvaneMercalo"; }

    IExtensionHost& m_host;
    /// -1 until the catalogue is known to have the extension.
    int m_extId = -1;
    SLbdInfo m_lbdInfo;
    /// None means the virtual product.
    std::vector<CProduct*> m_targetProducts;
    std::vector<int> m_requiredExtIds;
    int m_extDestType = kDestUndetermined;
    bool m_isPreinstalled = false;
    /// Cleared when the install replaces a version that is disabled.
    bool m_enableOnInstall = true;
    unsigned m_operationFlags = 0;
    SUserHomeInfo m_userInfo;
    /// What the version that this install replaces had placed.
    PlacedFiles m_replacedFiles;

private:
    struct SInstall;
    struct SShownTexts;
    class CAfterFiles;

    // ExtensionBase.cpp
    CProduct* findProduct(int productId) const;
    /// Runs the steps with an undo log and inside a transaction, and keeps either all of their work or none.
    int allOrNothing(const std::function<int()>& steps);
    void publishTargetNames() const;
    void publishHandle() const;
    static void publishList(const std::string& key, const std::vector<std::string>& values);

    // Install.cpp
    int parseResources(const std::string& folder);
    SShownTexts textsForCaller(const std::string& folder);
    int askCaller(const SInstall& job, const SShownTexts& texts);
    int confirmLicense(const KeltoCallbacks* callbacks, const SShownTexts& texts) const;
    int confirmSignature(const KeltoCallbacks* callbacks) const;
    int placeAndRecord(const SInstall& job, int& extId);
    int replaceOlderVersion();

    // Validation.cpp
    int validateExtension(const std::string& folder, bool& isUpdate, bool& installedEnabled);
    int searchAllSupportedProducts();
    bool checkBlockList() const;
    int checkSignature(const std::string& folder);
    int checkExpectedUpdate() const;
    /// Before an enable places the files of the unpacked stored copy in `folder`.
    int checkStoredCopy(const std::string& folder) const;
    int checkRequiredExtensions();
    void collectRequiredExtensionStates(int productId, std::vector<std::string>& missing,
                                        std::vector<std::string>& disabled);
    int validateUpdate(bool& isUpdate, bool& installedEnabled);
    int checkAgainstInstalled(int installedExtId, const std::string& installedVersion);
    int processCheckDependencyWhenUpdate(int installedExtId) const;
    void setInstalledProductsReturnData(const std::vector<int>& productIds) const;

    // Confirmations.cpp
    int processForceQuit(void* callerContext, KeltoForceQuitFn forceQuit, KeltoOperation operation) const;
    int processForceQuit(const KeltoStateCallbacks* callbacks, KeltoOperation operation) const;
    int processConflictExtension(const KeltoCallbacks* callbacks) const;

    // InstallRecords.cpp
    /// Makes the folder of the copy and chooses its name, unless `storePath` names it already.
    int chooseStorePath(const std::string& packagePath, std::string& storePath) const;
    int copyQbkToKLStorePath(const std::string& packagePath, std::string& storePath) const;
    int removeReplacedPackage(const std::string& packagePath, const std::string& storePath) const;
    SExtBasicInfo makeBasicInfo(const std::string& storePath) const;
    int saveBasicInfoToDB(const std::string& storePath, int& extId) const;
    int saveLbdFileInfoToDB(int extId) const;
    int saveRecords(const std::string& storePath, const PlacedFiles& placedFiles, int& extId);
    int saveDependencies(int extId) const;

    // FileRemoval.cpp
    int removeOldFiles();
    bool keepsOldMarketplaceFiles() const;
    int removeOldFile(const SInstalledFileInfo& record, CAfterFiles& after);
    int deleteOldFile(const SInstalledFileInfo& record, CAfterFiles& after) const;
    int processFileOperationForDisable(const CProgress& progress);
    int disableFile(const SInstalledFileInfo& record, CAfterFiles& after);
    int uninstallFile(const SInstalledFileInfo& record, bool isEnabled, CAfterFiles& after);
    int removePackageFile() const;
    /// Tidies what this operation gave back, but for the places that its new files took again.
    int tidyGivenBack(const PlacedFiles& placedAgain);
    bool isOwnWhileDisabled(const SInstalledFileInfo& record) const;
    /// The home to which an operation for another user keeps: none for a plug-in or an HTML extension, whose files lie
    /// in the hosts' folders for every user.
    /// None either for the caller's own home.
    std::optional<std::string> recordsHome() const;
    bool goesWithItsContent(const SInstalledFileInfo& record) const;

    // StateChanges.cpp
    int enableRequiredExtensions(const KeltoStateCallbacks* callbacks, int& start, int& width) const;
    int uninstallAlone(const CProgress& progress);
    int takeAwayAndForget(const CProgress& progress);
    int revertHostChanges();
    int disableRecursiveImpl(const KeltoStateCallbacks* callbacks, int base, int weight) const;
    int uninstallRecursiveImpl(const KeltoStateCallbacks* callbacks, int base, int weight) const;

    IFileChanges* m_files = &directFileChanges();
    SSignature m_signature;
    /// The copy of the package in the store. Empty for an extension that came without a package.
    std::string m_packageFilePath;
    /// The copy from which the version that this install replaces was installed.
    std::string m_replacedPackagePath;
    /// The version that this install replaces.
    std::string m_replacedVersion;
    /// One status row stands for all users.
    bool m_isEverybodys = false;
    /// Set by a removal that takes the files away: the package copy goes too, once the host changes are out.
    bool m_packageCopyGoes = false;
    /// What this operation's files gave back of the host's and the user's, to be tidied once it is in place.
    std::vector<std::string> m_givenBack;
    L10nInfos m_l10nInfos;
    std::optional<int> m_expectedExtId;
    /// Made when the operation first needs it, once the extension's identifier is known.
    std::optional<CReplacedFiles> m_replaced;
};

} // namespace CORVANE_KELTO
