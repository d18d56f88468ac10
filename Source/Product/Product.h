#pragma once

#include "Product/ProductBase.h"
#include "Product/ProductTokenManager.h"

namespace CORVANE_KELTO {

/// An installed host. It is usable once one of the two init functions has succeeded.
class CProduct : public CProductBase {
public:
    /// For initFromOndriConfig(), with the data and the identifier of the host's entry in the product configuration.
    CProduct(IExtensionSource& extensions, const SHostProductEntry& host, ProductData configData, int id);
    /// For initFromDB().
    CProduct(IExtensionSource& extensions, const SHostProductEntry& host);

    // Setting up (ProductInit.cpp). `locale` is the library's, and serves for a host that reports none.

    /// Also makes the product's store folders and records it in the catalogue.
    int initFromOndriConfig(const std::string& locale);
    /// Writes nothing.
    int initFromDB(const std::string& locale);
    /// Adds the names to the product's block list in the catalogue.
    int initBlackListFromDB(const std::vector<std::string>& extNames);
    int loadBlackList();
    int saveToDB() override;

    // Questions and operations (Product.cpp)

    int getTokenValue(const std::string& name, std::string& value) const override;
    /// The value for one of the host's locales.
    int getTokenValueByLocale(const std::string& name, const std::string& locale, std::string& value) const;
    int disableExtension(int extId, const KeltoStateCallbacks* callbacks) override;
    int uninstallExtension(int extId, const KeltoStateCallbacks* callbacks, const SUserHomeInfo* user) override;
    bool isInBlackList(const std::string& extName) const override;
    bool isProductMatched(const SExtProductInfo& requirement) const override;
    /// Name or family, platform and word size.
    bool isProductNameMatched(const SExtProductInfo& requirement) const;
    bool isProductVersionMatched(const SExtProductInfo& requirement) const;
    bool isRunning() const override;
    KeltoSuiteID getSuiteID() const override;
    /// The folder of the host's executable.
    std::string getAppPath() const { return m_appPath; }
    /// The folders that the host's own path tokens name.
    std::vector<std::string> pathTokenFolders() const { return m_tokenMgr.pathTokenFolders(); }

    // The extensions that come with the host (Preinstalled.cpp)

    /// Installs those that have not been handled yet. One that fails does not stop the others, and is no failure here.
    int processPreinstalledExtension();

private:
    void takeKeysFromTokens();

    static int processForRefreshDB(const std::string& folder);
    int processSinglePreinstalledExtension(const std::string& lbdPath, std::vector<int>& newExtIds);
    int installPreinstalledExtension(const std::string& lbdPath, std::vector<int>& newExtIds);
    int buildUpDependencies(const std::vector<int>& extIds) const;
    int buildUpDependencyForPreinstalledExtension(int extId) const;
    void appendSuiteSuffix(SLbdInfo& info) const;

    std::string m_appPath;
    std::vector<std::string> m_blackList;
    CKeltoProductTokenManager m_tokenMgr;
    ProductData m_configData;
};

} // namespace CORVANE_KELTO
