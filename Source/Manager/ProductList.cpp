// The list of hosts comes from the catalogue while nothing has changed. It is built anew, from the product
// configuration and the hosts that KeltoRelaykoCmd lists, when either of the two has changed or the catalogue is new.
#include "Manager/ExtensionManager.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Catalogue/Transaction.h"
#include "Product/OndriConfig.h"
#include "Product/Product.h"
#include "Product/ProductEnumerator.h"
#include "Product/RelaykoWrapper.h"
#include "Product/VirtualProduct.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "Util/WebTransfer.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

/// True when no library has left its version in the catalogue, which then has no product list to go by.
bool checkLibraryVersion()
{
    std::string stored;
    if (const int status = catalogue().getKeltoVersionFromDB(stored); status < 0) {
        KELTO_ERROR("CExtensionManager::initProductList: failed to get KeltoCoreLibVersion from DB, status is %d!",
                    status);
        return true;
    }
    if (stored.empty()) {
        KELTO_DEBUG("CExtensionManager::initProductList: KeltoCoreLibVersion does not exist in DB!");
    } else if (compareVersion(stored, kKeltoVersion) < 0) {
        KELTO_DEBUG(
            "CExtensionBase::validateUpdate:  KeltoCoreLibVersion \"%s\" in DB is lower than the version in code "
            "\"%s\"!",
            stored, kKeltoVersion);
    } else {
        return false;
    }
    KELTO_LOG_FAILURE(catalogue().updateKeltoVersion(),
                      "CExtensionManager::initProductList: failed to update KeltoCoreLibVersion in DB, status = %d!");
    return stored.empty();
}

int createOndriConfigPath()
{
    std::string data;
    KELTO_TRY(context().tokens.getTokenValue("$shareddatafolder", data),
              "CExtensionManager::createOndriConfigPath: getTokenValue() failed, status = %d!");
    context().ondriConfigPath = platform::joinPath(data, kLibraryFolder) + "\\Configuration\\OndriConfigV2.xml";
    return kOk;
}

/// The local file is read whole at every start. One larger than a download may be came from elsewhere, and is not read:
/// it gives way to the built-in text, as a file that cannot be read does. True when it was removed.
bool removeOversizedOndriConfig(const std::string& path)
{
    uint64_t size = 0;
    try {
        size = platform::fileSystem().status(path).size;
    } catch (const Poco::Exception&) {
        return false;
    }
    if (size <= kDocumentLimits.maxBodySize)
        return false;
    KELTO_ERROR(
        "CExtensionManager::initProductList: the local OndriConfig.xml has %d bytes, more than %d; it is removed",
        static_cast<long long>(size), static_cast<long long>(kDocumentLimits.maxBodySize));
    CFileOperation::deleteFile(path);
    return true;
}

/// A local file that cannot be read has no version, and so counts as older.
void removeOlderOndriConfig(const std::string& path, const std::string& builtIn)
{
    KELTO_TRACE("CExtensionManager::initProductList: local OndriConfig.xml exists.");
    if (compareVersion(CUtility::getOndriConfigVersion(builtIn, false), CUtility::getOndriConfigVersion(path, true)) >
        0) {
        KELTO_TRACE(
            "CExtensionManager::initProductList: OndriConfig ver in the code > OndriConfig's ver in local file, "
            "remove the local OndriConfig...");
        CFileOperation::deleteFile(path);
    } else {
        KELTO_TRACE(
            "CExtensionManager::initProductList: OndriConfig ver in the code <= OndriConfig's ver in local file.");
    }
}

int updateOndriConfigFromCode()
{
    std::string builtIn;
    const int loaded = loadOndriConfigFromResource(builtIn);
    KELTO_TRY(loaded < 0 ? loaded : createOndriConfigPath(),
              "CExtensionManager::initProductList: createOndriConfigPath() failed, status = %d!");

    const std::string& path = context().ondriConfigPath;
    if (CFileOperation::isPresent(path) && !removeOversizedOndriConfig(path))
        removeOlderOndriConfig(path, builtIn);
    // Only nothing at all is replaced by the built-in text.
    if (platform::EntryKind kind = platform::EntryKind::Missing;
        CFileOperation::inspect(path, kind) != kOk || kind != platform::EntryKind::Missing)
        return kOk;

    KELTO_TRACE(
        "CExtensionManager::initProductList: local OndriConfig.xml does NOT exist, load OndriConfig in the code...");
    KELTO_TRACE("CExtensionManager::initProductList: save OndriConfig in the code to local OndriConfig file...");
    if (const int status = CUtility::writeContentTofile(path, builtIn); status < 0) {
        KELTO_ERROR("CExtensionManager::initProductList: generate OndriConfig.xml failed: %s",
                    "status " + std::to_string(status));
        return kConfigNotWritten;
    }
    CUtility::makeWritableForAllUsers(path);
    return kOk;
}

enum class EHostSource { Catalogue, Enumerator };

int listHosts(EHostSource source, std::vector<SHostProductEntry>& hosts)
{
    const int status = source == EHostSource::Catalogue ? catalogue().getProductRqxInfoList(hosts)
                                                        : CKeltoProductEnumerator::getProductRqxInfoList(hosts);
    if (status < 0) {
        KELTO_ERROR("CExtensionManager::initProductList: getProductRqxInfoList() failed, status = %d!", status);
        // Whatever was the reason for asking, the next start has to ask again.
        CRelaykoWrapper::forgetModifiedTime();
    }
    return status;
}

void logUnusableHost(const SHostProductEntry& host, int status)
{
    if (status == kLibraryTooOld) {
        KELTO_TRACE(
            "CExtensionManager::initProductList: product %s version %s is not supported by this kelto core lib, "
            "ignore it...",
            host.specifier, host.version);
    } else {
        KELTO_ERROR("CExtensionManager::initProductList: getProductRqxInfoList() failed for product %s version %s, "
                    "status = %d!",
                    host.specifier, host.version, status);
    }
}

std::string valueOr(const ProductData& data, const std::string& key, const char* otherwise)
{
    const auto found = data.find(key);
    return found == data.end() ? otherwise : found->second;
}

} // namespace

int CExtensionManager::createVirtualProduct()
{
    m_virtualProduct = std::make_unique<CVirtualProduct>(m_extensions);
    KELTO_TRACE("CExtensionManager::createVirtualProduct: init virtual product...");
    KELTO_TRY(m_virtualProduct->init(),
              "CExtensionManager::createVirtualProduct: init() failed for virtual product, status = %d!");
    return kOk;
}

int CExtensionManager::rebuildProductList()
{
    return initProductList(true);
}

int CExtensionManager::refreshProductList()
{
    if (std::string time; !CRelaykoWrapper::isModified(time))
        return kOk;
    CTransaction transaction;
    KELTO_PASS(transaction.status());
    KELTO_TRY(initProductList(false), "CExtensionManager::refreshProductList: initProductList() failed, status is %d!");
    KELTO_TRY(removeUninstalledProduct(),
              "CExtensionManager::refreshProductList: removeUninstalledProduct() failed, status is %d!");
    return transaction.commit();
}

int CExtensionManager::initProductList(bool force)
{
    KELTO_TRACE("CExtensionManager::initProductList: init product list...");
    // The old list answers other threads until the new one is whole.
    ProductList products;
    const int status = readProducts(force, products);
    setProducts(status < 0 ? ProductList() : std::move(products));
    return status;
}

int CExtensionManager::readProducts(bool force, ProductList& products)
{
    const bool libraryChanged = checkLibraryVersion();
    KELTO_TRY(updateOndriConfigFromCode(),
              "CExtensionManager::initProductList: updateOndriConfigFromCode() failed, status = %d!");

    // A forced rebuild records no time, since nobody removes the vanished hosts from the catalogue after it.
    std::string time;
    const bool hasNewTime = !force && CRelaykoWrapper::isModified(time);
    const bool changed = force || hasNewTime || libraryChanged;
    if (changed)
        KELTO_TRACE("CExtensionManager::initProductList: rqx was changed or db need to update, load rqx again...");
    else
        KELTO_TRACE("CExtensionManager::initProductList: rqx is not changed, get product from DB...");
    std::vector<SHostProductEntry> hosts;
    KELTO_PASS(listHosts(changed ? EHostSource::Enumerator : EHostSource::Catalogue, hosts));
    reportProgress(75);

    KELTO_TRACE("CExtensionManager::initProductList: parse local OndriConfig file...");
    const std::string& path = context().ondriConfigPath;
    std::vector<SProductConfigEntry> entries;
    const int parsed = CWebOndriConfigParser(changed).parse(path, context().locale, hosts, entries);
    // With the time recorded, the next start gets past a broken configuration and can download a better one.
    if (parsed < 0 && hasNewTime)
        catalogue().saveLumoLastModifiedTime(time);
    KELTO_TRY(parsed, "CExtensionManager::initProductList: failed to parse local OndriConfig file \"%s\", status = %d!",
              path);

    if (parsed != kConfigUnchanged)
        KELTO_TRACE("CExtensionManager::initProductList: OndriConfig was changed, load rqx again...");
    if (parsed == kConfigUnchanged || listHosts(EHostSource::Enumerator, hosts) < 0) {
        loadFromCatalogue(hosts, products);
        return kOk;
    }

    CTransaction transaction;
    KELTO_PASS(transaction.status());
    if (!buildFromConfig(hosts, entries, products))
        CRelaykoWrapper::forgetModifiedTime();
    else if (hasNewTime)
        catalogue().saveLumoLastModifiedTime(time);
    return transaction.commit();
}

bool CExtensionManager::buildFromConfig(const std::vector<SHostProductEntry>& hosts,
                                        const std::vector<SProductConfigEntry>& entries, ProductList& products)
{
    KELTO_TRACE(
        "CExtensionManager::initProductList: Either the local OndriConfig file or RQX was changed, or it is first "
        "launch.");
    bool isFinal = true;
    for (const SHostProductEntry& host : hosts) {
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const SProductConfigEntry& each) { return each.name == host.specifier; });
        if (entry == entries.end())
            continue;
        KELTO_TRACE("CExtensionManager::initProductList: product %s version %s in rqx matches OndriConfig.xml...",
                    host.specifier, host.version);
        if (entry->id == kNoProductId)
            continue;

        auto product = std::make_shared<CProduct>(m_extensions, host, entry->data, entry->id);
        if (const int status = product->initFromOndriConfig(context().locale); status < 0) {
            logUnusableHost(host, status);
            isFinal = isFinal && (status == kLibraryTooOld || status == kTokenNotExpanded);
            continue;
        }
        product->initBlackListFromDB(entry->extensionNames);
        product->loadBlackList();
        products.push_back(std::move(product));
    }

    m_nonQbkFileTypes.clear();
    for (const SProductConfigEntry& entry : entries)
        addNonQbkFileTypes(entry);
    catalogue().saveNonQbkFileType(m_nonQbkFileTypes);
    return isFinal;
}

void CExtensionManager::loadFromCatalogue(const std::vector<SHostProductEntry>& hosts, ProductList& products)
{
    KELTO_TRACE(
        "CExtensionManager::initProductList: The OndriConfig.xml and RQX were not changed, init products from DB...");
    for (const SHostProductEntry& host : hosts) {
        auto product = std::make_shared<CProduct>(m_extensions, host);
        if (const int status = product->initFromDB(context().locale); status < 0) {
            logUnusableHost(host, status);
            // The host is about to lose its row, and only an enumeration brings it back.
            CRelaykoWrapper::forgetModifiedTime();
            continue;
        }
        product->loadBlackList();
        products.push_back(std::move(product));
    }
    catalogue().readNonQbkFileType(m_nonQbkFileTypes);
}

void CExtensionManager::addNonQbkFileTypes(const SProductConfigEntry& entry)
{
    if (entry.id == kVirtualProductId)
        m_nonQbkFileTypes["others"].push_back({entry.id, "", valueOr(entry.data, "others-destination", "$downloads")});

    using Poco::StringTokenizer;
    const StringTokenizer types(valueOr(entry.data, "nonqbkfiletype", ""), ",",
                                StringTokenizer::TOK_TRIM | StringTokenizer::TOK_IGNORE_EMPTY);
    for (const std::string& type : types) {
        const auto destination = entry.data.find(Poco::toLower(type) + "-destination");
        if (destination != entry.data.end())
            m_nonQbkFileTypes[type].push_back({entry.id, valueOr(entry.data, "productname", ""), destination->second});
    }
}

int CExtensionManager::removeUninstalledProduct()
{
    KELTO_TRACE("CExtensionManager::removeUninstalledProduct: remove uninstalled product...");
    std::map<int, std::string> specifiers;
    KELTO_TRY(catalogue().getProductSpeciferAndId(specifiers),
              "CExtensionManager::removeUninstalledProduct: getProductSpeciferAndId() failed, status = %d!");

    int status = kOk;
    for (const auto& [productId, specifier] : specifiers) {
        if (isProductInstalled(specifier))
            continue;
        KELTO_TRACE("CExtensionManager::removeUninstalledProduct: product %s not found, remove it from DB...",
                    specifier);
        status = catalogue().removeProduct(productId);
        KELTO_LOG_FAILURE(status,
                          "CExtensionManager::removeUninstalledProduct: removeProduct( productId %d ) failed for "
                          "product %s, status = %d!",
                          productId, specifier);
    }
    return status;
}

bool CExtensionManager::isProductInstalled(const std::string& specifier) const
{
    return specifier == kVirtualProductSpecifier ||
           std::any_of(m_products.begin(), m_products.end(),
                       [&](const auto& product) { return product->getRQXEntryName() == specifier; });
}

} // namespace CORVANE_KELTO
