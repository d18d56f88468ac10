// The catalogue: the one SQLite file that records products, extensions, their files and the settings.
#pragma once

#include "Catalogue/FileLinks.h"
#include "Records/Extension.h"
#include "Records/Product.h"
#include "Records/Status.h"

#include <kelto/version.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct KeltoEntitlementInfo;
struct KeltoStoreProductInfo;
struct SFailedExtension;

namespace CORVANE_KELTO {

class CConnection;

/// Any thread may call. Unless its comment says otherwise, a query
/// - returns kDbNotOpen while the catalogue is closed, and kDbError, with "msgdberrormsg" set, when the engine fails;
/// - returns kOk when nothing matches, and leaves a single output as it was;
/// - appends to a list;
/// - writes all or nothing, or, inside a CTransaction, leaves what it wrote to that transaction.
/// "The user" is the context's current user. Products of a release that this library does not know are never seen.
/// Where several rows could answer, the user's own wins, then the one for all users, then the lowest identifier.
class CKeltoDBWrapper {
public:
    // Life and transactions (KeltoDBWrapper.cpp)

    static CKeltoDBWrapper& getInstance();
    /// Shuts the catalogue down and deletes the wrapper. No other thread may be using it.
    static void destroyInstance();
    ~CKeltoDBWrapper();

    /// Opens or creates the file and brings its tables up to date. Sets the context's isNewDB when it creates them.
    /// The catalogue stays open after any failure but that of the opening itself.
    int startup(const std::string& path);
    int shutdown();

    /// Use CTransaction. A begin that fails opens no level; an end or a rollback closes its level in any case.
    int beginTransaction();
    int endTransaction();
    int rollbackTransaction();

    // Products (Products.cpp)

    /// Finds the product by its RQXEntryName and fills all but LocaleInfo and SuiteID. kDbNoRow leaves it unchanged.
    int loadProduct(SProductInfo& product);
    /// Inserts or updates. kProductNotFound for a negative identifier.
    int saveProduct(const SProductInfo& product);
    /// Inserts it without path and locales, and fails when it is there already.
    int saveVirtualProduct(const SProductInfo& product);
    /// With its tokens and its block list. Its extensions stay recorded.
    int removeProduct(int productId);
    /// Replaces the content of the map.
    int getProductSpeciferAndId(std::map<int, std::string>& specifiers);
    /// All but the virtual product.
    int getProductRqxInfoList(std::vector<SHostProductEntry>& entries);
    /// Sorted.
    int getProductDisplayNameList(std::vector<std::string>& displayNames);
    int getProductSpecifierByDisplayName(const std::string& displayName, std::string& specifier);
    int getProductDisplayNameByName(const std::string& name, std::string& displayName);
    int getProductIdBySpecifier(const std::string& specifier, int& productId);
    int getProductCount(int& count);
    /// These four empty their outputs and return kDbNoRow when there is no such product.
    int getProductIdByName(const std::string& name, int& productId);
    int getProductIdByDisplayName(const std::string& displayName, int& productId);
    int getProductInfoByProductId(int productId, SProductInfo& product);
    int getProductNameAndVersionById(int productId, std::string& name, std::string& version);

    // What the product configuration says of a product (ProductConfiguration.cpp)
    // The writers delete nothing. The readers replace the content of their output.

    int writeProductTokensToDB(int productId, const std::map<std::string, std::string>& tokens);
    int readProductTokenFromDB(int productId, std::map<std::string, std::string>& tokens);
    int writeBlockListToDB(int productId, const std::vector<std::string>& extensionNames);
    int readBlockListFromDB(int productId, std::vector<std::string>& extensionNames);
    int saveNonQbkFileType(const NonQbkFileTypes& types);
    int readNonQbkFileType(NonQbkFileTypes& types);

    // Extensions and their products (ExtensionProducts.cpp)

    /// Replaces the extension's requirements.
    int saveExtProductInfo(int extId, const std::vector<SExtProductInfo>& requirements);
    /// Replaces the extension's products. Without any it belongs to the virtual product.
    int saveProductForExtension(int extId, const std::vector<int>& productIds);
    /// These four meet an extension once for the user's status row and once for that of all users.
    int getExtensionIdbyProductId(const std::string& specifier, std::vector<int>& extIds);
    int getExtensionIdbyProductDisplayName(const std::string& displayName, std::vector<int>& extIds);
    int getExtensionCountbyProductName(int& count, const std::string& specifier);
    int getExtensionCountbyProductDisplayName(int& count, const std::string& displayName);
    /// kDbNoRow in place of a count of 0.
    int getProductCountByExtId(int extId, int& count);
    int getProductIdListByExtId(int extId, std::vector<int>& productIds);
    /// Each requirement with its extension, for the extensions whose package is in the store.
    int getExtProductInfoList(std::vector<std::pair<int, SExtProductInfo>>& requirements);
    /// kOk or kDbNoRow.
    int isExtProductMapExists(int extId, int productId);

    // Extensions (Extensions.cpp)

    /// Updates the row of a positive `extId`; otherwise inserts one and gives its identifier.
    int saveExtBasicInfo(const SExtBasicInfo& info, int& extId);
    /// Never sets ExtID. Without a status row for the user it is not enabled, and UserID stays as it was.
    int getExtBasicInfoById(int extId, SExtBasicInfo& info, std::vector<int>& productIds);
    /// The extensions of every user. One that has no status row for the user reads as not enabled.
    int getExtBasicInfobyProduct(int productId, std::vector<SExtBasicInfo>& infos);
    int getSignatureInfo(int extId, int& signatureType, std::string& publisher);
    int getEULAbyExtensionHandle(int extId, std::string& eula);
    /// Of every user.
    int getAllextensionIds(std::vector<int>& extIds);
    /// Deletes all of the extension's rows, but not its paths, nor the dependencies of others on it.
    int removeExtension(int extId);

    // Who has an extension, and whether it is enabled (ExtensionStatus.cpp)

    /// Looks for `userId` when `forGivenUser` is set, else for the user. Sets only `found` when there is none.
    int getExtensionStateByName(const std::string& name, int& extId, bool& found, bool& enabled, std::string& version,
                                bool forGivenUser, int userId);
    int getExtensionStateByNameForProduct(int productId, const std::string& name, int& extId, bool& found,
                                          bool& enabled, std::string& version);
    /// kDbNoRow, and not enabled, when no status row holds for the user.
    int getExtensionStateById(int extId, bool& enabled);
    /// Sets the user's row and that of all users.
    int setExtensionStateById(int extId, bool enabled);
    /// kDbNoRow, and 0, when the user has no extension of that name.
    int getExtensionHandle(const std::string& name, int& extId);
    int getExtensionHandleForUser(int userId, const std::string& name, int& extId);
    /// Adds an enabled row unless one holds for that user already.
    int saveExtStatus(int extId, int userId);
    /// Deletes that user's status row and nothing else.
    int removeExtensionBasicInfo(int extId, int userId);
    /// True when the extension has at most one status row, or when that cannot be told.
    bool getUserCountByExtId(int extId);

    // Users (Users.cpp)

    /// kDbNoRow, and -1, for a name that is new.
    int getUserId(const std::string& userName, int& userId);
    /// The new user gets every plug-in that is installed for all users.
    int addUser(const std::string& userName, int& userId);
    int getUserIdList(std::vector<int>& userIds);
    /// kDbNoRow, and an empty name, for a number that is unknown.
    int getUserName(int userId, std::string& userName);
    /// The users other than `userId` who have the extension of that name for themselves alone, sorted.
    int getOtherUsersWithExtension(const std::string& name, int userId, std::vector<std::string>& userNames);

    // What a package says of itself (DescriptorRows.cpp)
    // The writers replace the extension's rows. The readers empty the texts and return kDbNoRow for an unknown locale.

    int saveExtL10nInfo(int extId, const L10nInfos& infos);
    int saveExtFileInfo(int extId, const std::vector<SExtFileGroup>& groups);
    int saveCustomTokenInfo(int extId, const std::vector<SCustomTokenInfo>& tokens);
    int getDisplayNameOfExtension(int extId, const std::string& locale, std::string& displayName);
    /// Leaves the record's Locale alone.
    int getExtL10nInfoByLocale(int extId, const std::string& locale, SExtL10nInfo& info);

    // Placed files and folders (InstalledFiles.cpp)

    /// Links each path to the extension, once. A path that is stored already, whatever the case of its letters A to Z,
    /// keeps its row as it is.
    int saveInstalledFiles(int extId, const std::vector<SInstalledFileInfo>& files);
    /// Replaces the content of the list. `deepestFirst` puts what a folder holds before the folder.
    int getInstalledFiles(int extId, bool deepestFirst, std::vector<SInstalledFileInfo>& files);
    /// Walks the files that are no folders: start with -1 and pass `nextFileId` back in until it is -1.
    int getNextInstalledFile(int extId, int fileId, std::string& path, int& nextFileId);
    /// Without the folders.
    int getInstalledFilesCount(int extId, int& count);
    /// Of every extension.
    int getAllCreatedFolders(std::vector<std::string>& paths);
    int removeInstalledFileFromFileMapTbl(int extId, const std::vector<int>& fileIds);
    /// With the links of every extension.
    int removeFilePath(const std::vector<int>& fileIds);
    /// The next two are meant to be called for file after file inside one CTransaction, where they take a time that
    /// does not depend on the number of files.
    /// True when an extension is linked to the file; false when none is, or when that cannot be told.
    bool getExtensionCountByFileId(int fileId);
    /// Those that are linked to the file and whose file stands there: enabled for any user, or a plug-in for all users,
    /// whose files stay while it is disabled.
    int getEnabledExtIdListbyFileId(int fileId, std::vector<int>& extIds);
    /// The same for a path, matched as saveInstalledFiles() matches it, every letter folded. None when no extension
    /// placed it.
    int getEnabledExtIdListByPath(const std::string& path, std::vector<int>& extIds);
    /// Every placed path, and whether it is a folder that is placed with all it holds (a plug-in's, an HTML
    /// extension's).
    int getPlacedPaths(std::vector<std::pair<std::string, bool>>& paths);

    // Dependencies (Dependencies.cpp)

    /// The names that an extension declares as required.
    int saveExtDependencyInfo(int extId, const std::string& requiredName);
    int getExtDependencyCount(int extId, int& count);
    int getDependencyInfo(int extId, std::vector<std::string>& requiredNames);
    /// The installed extensions that those names stand for.
    int saveExtDependency(int extId, int requiredExtId);
    int deleteExtDependency(int extId);
    int getRequiredExtensions(int extId, std::vector<int>& extIds);
    int getDependentExtensions(int extId, std::vector<int>& extIds);
    int getRequiredExtensionsCount(int extId, int& count);
    int getDependentExtensionsCount(int extId, int& count);

    // Store installations that failed (FailedInstallations.cpp)

    /// Inserts or updates. CorvaneId and ExtensionId are the key.
    int saveFailedExtension(const SFailedExtension& record);
    int removeFailedExtension(const SFailedExtension& key);
    /// kDbNoRow empties the record, which may be the key itself.
    int getFailedExtensions(const SFailedExtension& key, SFailedExtension& record);
    int getFailedExtensionList(std::vector<int>& extensionIds, const std::string& corvaneId);
    /// kDbNoRow in place of a count of 0.
    int getCountFailedExtensions(int& count, const std::string& corvaneId);

    // What the user acquired in the store (StoreRecords.cpp)

    /// Inserts or updates. BundleId stays as it was first saved.
    int MPSaveEntitlementInfo(const KeltoEntitlementInfo& info);
    int MPGetAllProdInfo(std::vector<KeltoStoreProductInfo>& products);
    /// An unknown item gives a record that holds only `bazloId`.
    int MPGetEntitlementInfo(const std::string& bazloId, KeltoEntitlementInfo& info);
    int MPRemoveBazloExtension(int bazloId);
    /// The array needs 1024 entries. -1 ends the list.
    int MPGetBazloExtensionIds(int* bazloIds);
    /// kDbNoRow, and 0, when the item is not installed.
    int MPGetExtensionHandleByBazloId(int bazloId, int& extId);

    // Named settings (Settings.cpp)

    int getConfigValueByKey(const std::string& name, std::string& value);
    int updateConfigValueByKey(const std::string& name, const std::string& value);
    int removeConfigValueByKey(const std::string& name);
    /// The version of the library that last built the product list.
    int getKeltoVersionFromDB(std::string& version);
    int updateKeltoVersion();
    /// When the hosts' installer database had last changed, at the time the product list was built.
    int getLumoLastModifiedTime(std::string& time);
    int saveLumoLastModifiedTime(const std::string& time);
    /// The version of the product configuration that was last read in full.
    int getOndriConfigVersion(std::string& version);
    int setOndriConfigVersion(const std::string& version);

private:
    using Work = std::function<void(CConnection&)>;
    using Question = std::function<bool(CConnection&)>;

    CKeltoDBWrapper();

    // The frames of the queries. They own the lock, the test for a connection, the transaction and the error
    // convention. `failure` is what the log says when the engine fails.

    int read(const char* failure, const Work& work);
    /// kDbNoRow when `search` returns false.
    int find(const char* failure, const Question& search);
    int write(const char* failure, const Work& work);
    /// For the queries without a status: the answer is `fallback` when the question cannot be asked.
    bool ask(bool fallback, const Question& question);

    /// Gives up the level's hold on the lock; the caller has one of its own. True when it was the outermost.
    bool closeLevel();

    // Bringing the file into shape (Schema.cpp)

    int prepareTables(const std::string& path);
    int checkDBVersion(const std::string& version);

    std::unique_ptr<CConnection> m_session;
    int m_transactionRefCnt = 0;
    CFileLinks m_fileLinks;
    std::recursive_mutex m_lock;
};

/// The latest release of the hosts that this library knows.
constexpr KeltoSuiteID kLatestSuite = 8;

/// The version that updateKeltoVersion records.
constexpr char kKeltoVersion[] = KELTO_VERSION;

/// Short for CKeltoDBWrapper::getInstance().
inline CKeltoDBWrapper& catalogue()
{
    return CKeltoDBWrapper::getInstance();
}

} // namespace CORVANE_KELTO
