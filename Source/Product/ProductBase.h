#pragma once

#include "Product/ExtensionSource.h"
#include "Records/Product.h"

#include <string>
#include <vector>

namespace CORVANE_KELTO {

/// Something that extensions are installed for: a host, or the virtual product. The manager owns the products. Each is
/// filled once, under the process lock, and only read afterwards.
class CProductBase {
public:
    virtual ~CProductBase() = default;
    CProductBase(const CProductBase&) = delete;
    CProductBase& operator=(const CProductBase&) = delete;

    virtual int saveToDB() = 0;
    /// Fully expanded. A token that neither the product nor the shared map knows is left in the return data.
    virtual int getTokenValue(const std::string& name, std::string& value) const = 0;
    /// Both take the extensions that require this one along.
    virtual int disableExtension(int extId, const KeltoStateCallbacks* callbacks) = 0;
    /// With `user`, on that user's behalf.
    virtual int uninstallExtension(int extId, const KeltoStateCallbacks* callbacks, const SUserHomeInfo* user) = 0;
    virtual bool isInBlackList(const std::string& extName) const = 0;
    virtual bool isProductMatched(const SExtProductInfo& requirement) const = 0;
    /// Starts a process to find out. Whatever goes wrong counts as not running.
    virtual bool isRunning() const = 0;
    virtual KeltoSuiteID getSuiteID() const { return 0; }

    std::string getProductName() const { return m_prodName; }
    std::string getDisplayName() const { return m_displayName; }
    std::string getFamilyName() const { return m_familyName; }
    std::string getProductVersion() const { return m_prodVersion; }
    KeltoProductBitType getBit() const { return m_bit; }
    /// The specifier: the host's name in the installer database.
    std::string getRQXEntryName() const { return m_rqxEntryName; }
    std::string getIconPath() const { return m_iconPath; }
    /// The code by which the manifests of HTML extensions name the host.
    std::string getHostNameForHVLX() const { return m_hostNameForHVLX; }
    std::vector<std::string> getLocaleList() const { return m_locales; }
    /// The locale that was installed last. Empty when the host reports none.
    std::string getLocale() const { return m_locale; }

    /// The identifier in the product configuration and in the catalogue.
    int ProdID = kVirtualProductId;

protected:
    /// `extensions` outlives the product.
    explicit CProductBase(IExtensionSource& extensions) : m_extensions(extensions) {}

    /// Makes the product's folder in both package stores.
    int createKLStore();
    /// The product's catalogue row, as far as every product has it.
    SProductInfo toRecord() const;

    /// `className` goes into the log.
    int runDisable(const char* className, int extId, const KeltoStateCallbacks* callbacks);
    int runUninstall(const char* className, int extId, const KeltoStateCallbacks* callbacks, const SUserHomeInfo* user);

    IExtensionSource& m_extensions;
    std::string m_prodName;
    std::string m_displayName;
    std::string m_familyName;
    std::string m_prodVersion;
    KeltoProductBitType m_bit = kBitUnspecified;
    std::string m_rqxEntryName;
    std::string m_iconPath;
    std::string m_hostNameForHVLX;
    std::vector<std::string> m_locales;
    std::string m_locale;

private:
    int createPerMachineKLStore();
    int createPerUserKLStore();
};

} // namespace CORVANE_KELTO
