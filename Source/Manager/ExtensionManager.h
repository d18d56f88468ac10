#pragma once

#include "Extension/ExtensionHost.h"
#include "Manager/ExtensionUpdate.h"
#include "Records/Extension.h"
#include "Util/Https.h"

#include <kelto/records.h>
#include <kelto/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SFailedExtension;

namespace CORVANE_KELTO {

class CProductBase;
class IExtensionSource;
struct SProductConfigEntry;

/// Whose extension a query accepts. Another user's counts as not enabled.
enum class EOwner { CurrentUser, AnyUser };

/// The library's state between calls, and the operations behind the exported functions. There is one, made on first
/// use. Its callers hold the process lock unless a function says otherwise. Each group below has a file of its own.
class CExtensionManager final : public IExtensionHost {
public:
    // The object itself (ExtensionManager.cpp)

    /// Needs no process lock.
    static CExtensionManager& getInstance();
    /// Deletes the manager, if there is one, and resets the context.
    static void destroyInstance();

    /// The products live as long as the manager.
    std::vector<CProduct*> getProductList() const override;
    /// The host with that identifier, or null. Needs no process lock: the answer outlives a new list.
    std::shared_ptr<const CProduct> findHostProduct(int productId) const;
    CVirtualProduct* getVirtualProduct() const override;
    const NonQbkFileTypes& getNonQbkFileTypes() const override;

    // Initialisation (Initialisation.cpp)

    /// Empties the return data first. `info` may be null. Throws when the library is initialised already.
    int init(const std::string& locale, const KeltoInitInfo* info);

    // The list of products (ProductList.cpp)

    /// Lists the hosts again, whether or not anything has changed.
    int rebuildProductList();
    /// The same, but only when the hosts' installer database has changed.
    int refreshProductList();

    // Operations on extensions (Operations.cpp)

    static int installExtension(const std::string& packagePath, const KeltoCallbacks* callbacks, int* handle);
    /// Installs a package that the library downloaded, provided that it is an update of that extension by its
    /// publisher.
    static int installDownloadedUpdate(const std::string& packagePath, int extId);
    /// With `user`, on that user's behalf.
    int uninstallExtension(int extId, const KeltoStateCallbacks* callbacks, const SUserHomeInfo* user = nullptr);
    int disableExtension(int extId, const KeltoStateCallbacks* callbacks);
    static int enableExtension(int extId, const KeltoStateCallbacks* callbacks, int base, int range);
    int enableRequiredExtension(int extId, const KeltoStateCallbacks* callbacks, int base, int range) override;
    /// Whether the package's licence text differs from that of the installed extension.
    static int validateEULAUpdated(const std::string& packagePath, int extId, bool& isUpdated);

    // Operations for all users (AllUsers.cpp)

    int installExtensionForAll(const std::string& packagePath, const KeltoCallbacks* callbacks);
    int removeExtensionForAll(const std::string& extName, const KeltoStateCallbacks* callbacks);
    /// Names, in the return data, the other users whom the catalogue gives an extension of that name; with
    /// `enabledOnly`, those whose copy of it is enabled.
    static void publishOtherUsersWith(const std::string& extName, bool enabledOnly = false);
    /// For a name that the current user has no extension of: the users who have one, in words; else empty.
    static std::string otherUsersInstead(const std::string& extName);
    /// Warns of the other users whom the catalogue gives another version of the extension than `handle`'s.
    static void warnOfOtherUsersVersions(int handle);

    // Migration (Migration.cpp)

    /// Installs extensions again where a host that they are meant for has been installed since.
    int migrationExtensions();

    // Queries (Queries.cpp)

    int getProductIconPath(const std::string& displayName, std::string& iconPath) const;
    /// Called without the process lock. False for the virtual product, for an unknown one and after a failure.
    bool isProductRunning(const std::string& displayName) const;
    /// Leaves the record alone when it fails.
    static int KeltoGetExtensionMetadata(int extId, KeltoExtensionMetadata& metadata, EOwner owner);
    /// The description for the library's locale, or else that of the descriptor.
    static int getExtensionLocalizedDescription(int extId, std::string& text);

    // Failed store installations (FailedInstallations.cpp). Every failure is kFailed; the log has the reason.

    static int saveFailedExtension(const SFailedExtension& record);
    static int getFailedExtension(const SFailedExtension& key, SFailedExtension& record);
    static int removeFailedExtension(const SFailedExtension& key);
    static int getCountFailedExtensions(const std::string& corvaneId, int& count);
    /// Writes at most as many as getCountFailedExtensions() last reported for the account in this process.
    static int getFailedExtensionList(int* extensionIds, const std::string& corvaneId);

    // Updates and the background threads (UpdateCheck.cpp)

    /// Only the first call in a process can start the check. True when none runs. Called without the process lock.
    bool startCheckUpdate();
    /// The check itself, which fills the table. Called without the process lock.
    void initUpdateInfo();
    /// Leaves `records` alone for an unknown product and for the virtual one.
    int getUpdateInfo(const std::string& specifier, std::vector<KeltoUpdateInfo>& records) const;
    UpdateTable& updateTable() { return m_updateTable; }
    /// These two are called without the process lock, which the check needs in order to end.
    static void waitForUpdateCheck();
    static void waitForBackgroundThreads();
    /// The same, for at most that long. True when both have ended.
    static bool waitForBackgroundThreads(std::chrono::milliseconds timeLimit);
    /// The check or the download of the product configuration.
    static bool isBackgroundThreadRunning();

private:
    CExtensionManager();
    ~CExtensionManager();

    using ProductList = std::vector<std::shared_ptr<CProduct>>;

    struct SInstallRun;
    static int runInstall(const std::string& packagePath, const KeltoCallbacks* callbacks, int* handle,
                          SInstallRun& run);
    int getProductId(int extId) const;
    /// The product that runs `step` for the extension.
    int findOwner(const char* step, int extId, CProductBase*& owner) const;
    static int getUserHomeDirectories(std::vector<SUserHomeInfo>& users);
    static int initAllUserInfo(std::vector<SUserHomeInfo>& users);

    void reportProgress(int percent) const;
    void setProducts(ProductList products);
    int processPreinstalledExtension();

    int createVirtualProduct();
    /// Replaces the list, by an empty one when it fails.
    int initProductList(bool force);
    int readProducts(bool force, ProductList& products);
    /// False when a host is left out for a reason that may have passed by the next start.
    bool buildFromConfig(const std::vector<SHostProductEntry>& hosts, const std::vector<SProductConfigEntry>& entries,
                         ProductList& products);
    void loadFromCatalogue(const std::vector<SHostProductEntry>& hosts, ProductList& products);
    void addNonQbkFileTypes(const SProductConfigEntry& entry);
    int removeUninstalledProduct();
    bool isProductInstalled(const std::string& specifier) const;

    CHttpsClientSetup m_https;
    IExtensionSource& m_extensions;
    KeltoInitInfo m_initInfo{};
    /// Changed under both the process lock and the mutex, so either suffices for reading.
    ProductList m_products;
    /// An export that is called from a callback can replace the list under an operation that still uses it.
    ProductList m_formerProducts;
    mutable std::mutex m_productsMutex;
    std::unique_ptr<CVirtualProduct> m_virtualProduct;
    NonQbkFileTypes m_nonQbkFileTypes;

    UpdateTable m_updateTable;
};

} // namespace CORVANE_KELTO
