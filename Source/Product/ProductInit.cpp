#include "Product/Product.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"

namespace CORVANE_KELTO {

CProduct::CProduct(IExtensionSource& extensions, const SHostProductEntry& host)
    : CProductBase(extensions), m_appPath(host.path), m_tokenMgr(host.specifier)
{
    m_rqxEntryName = host.specifier;
    m_locales = host.locales;
    m_locale = host.locale;
    m_prodVersion = host.version;
}

CProduct::CProduct(IExtensionSource& extensions, const SHostProductEntry& host, ProductData configData, int id)
    : CProduct(extensions, host)
{
    ProdID = id;
    m_configData = std::move(configData);
}

int CProduct::initFromOndriConfig(const std::string& locale)
{
    KELTO_TRACE("CProduct::initFromOndriConfig: keltolocale is \"%s\", product %s current locale is \"%s\"", locale,
                m_rqxEntryName, m_locale);
    KELTO_TRY(m_tokenMgr.initFromOndriConfig(m_configData, m_appPath, m_locale.empty() ? locale : m_locale),
              "CProduct::initFromOndriConfig: m_tokenMgr.initFromOndriConfig() failed for %s, status = %d!",
              m_rqxEntryName);

    if (const std::string needed = m_tokenMgr.getMinKeltoVersion();
        needed.empty() || compareVersion(needed, kKeltoVersion) > 0) {
        KELTO_TRACE("CProduct::initFromOndriConfig: product's MinKeltoVersion is %s, not meet requirement, ignore it!",
                    needed);
        context().setReturnData(kKeyProductName, m_tokenMgr.getProductName());
        context().setReturnData(kKeyProductVersion, needed);
        return kLibraryTooOld;
    }

    takeKeysFromTokens();
    KELTO_TRACE("CProduct::initFromOndriConfig: product %s's icon path is \"%s\"", m_prodName, m_iconPath);

    KELTO_TRY(createKLStore(),
              "CProduct::initFromOndriConfig: createProductKLStore() failed for product %s, status = %d!", m_prodName);
    KELTO_TRY(saveToDB(), "CProduct::initFromOndriConfig: saveToDB() failed for product %s, status = %d!",
              m_rqxEntryName);
    KELTO_TRY(m_tokenMgr.saveTokensToDB(ProdID),
              "CProduct::initFromOndriConfig: m_tokenMgr.saveTokensToDB( %d ) failed for product %s, status = %d!",
              ProdID, m_rqxEntryName);
    return kOk;
}

int CProduct::initFromDB(const std::string& locale)
{
    KELTO_TRACE("CProduct::initFromDB: keltolocale is \"%s\", product %s current locale is \"%s\"", locale,
                m_rqxEntryName, m_locale);
    const std::string& ownLocale = m_locale.empty() ? locale : m_locale;

    SProductInfo record{.RQXEntryName = m_rqxEntryName};
    KELTO_TRY(catalogue().loadProduct(record),
              "CProduct::initFromDB: CKeltoDBWrapper::loadProduct() failed for product %s, status = %d!",
              m_rqxEntryName);
    ProdID = record.ProdID;
    m_prodVersion = record.ProdVersion;
    m_appPath = record.AppPath;

    KELTO_TRACE("CProduct::initFromDB: init product %s's token manager( productId %d, locale %s )...", m_rqxEntryName,
                ProdID, ownLocale);
    KELTO_TRY(m_tokenMgr.initFromDB(ProdID, ownLocale),
              "CProduct::initFromDB: m_tokenMgr.initFromDB() failed for product %s, status = %d!", m_rqxEntryName);

    takeKeysFromTokens();
    KELTO_TRACE("CProduct::initFromDB: product %s's icon path is \"%s\"", m_prodName, m_iconPath);
    return kOk;
}

void CProduct::takeKeysFromTokens()
{
    m_prodName = m_tokenMgr.getProductName();
    m_displayName = m_tokenMgr.getDisplayName();
    m_familyName = m_tokenMgr.getFamilyName();
    m_hostNameForHVLX = m_tokenMgr.getHostNameForHVLX();
    m_iconPath = m_tokenMgr.getIconPath();
    m_bit = m_tokenMgr.getBit();
}

int CProduct::initBlackListFromDB(const std::vector<std::string>& extNames)
{
    KELTO_TRY(catalogue().writeBlockListToDB(ProdID, extNames),
              "CProduct::initBlackListFromDB: save black list of product %s to DB failed, status = %d", m_prodName);
    return kOk;
}

int CProduct::loadBlackList()
{
    return catalogue().readBlockListFromDB(ProdID, m_blackList);
}

int CProduct::saveToDB()
{
    SProductInfo record = toRecord();
    record.AppPath = m_appPath;
    return catalogue().saveProduct(record);
}

} // namespace CORVANE_KELTO
