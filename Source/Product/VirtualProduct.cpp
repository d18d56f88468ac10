#include "Product/VirtualProduct.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Context.h"
#include "Util/Log.h"

namespace CORVANE_KELTO {

CVirtualProduct::CVirtualProduct(IExtensionSource& extensions) : CProductBase(extensions)
{
    m_prodName = kVirtualProductName;
    m_displayName = kVirtualProductDisplayName;
    m_prodVersion = "1.0";
    m_rqxEntryName = kVirtualProductSpecifier;
}

int CVirtualProduct::init()
{
    KELTO_TRY(createKLStore(), "CVirtualProduct::init: createProductKLStore() failed for product %s, status = %d!",
              m_prodName);

    const int status = catalogue().getProductIdByName(m_prodName, ProdID);
    if (status == kDbNoRow) {
        ProdID = kVirtualProductId;
        KELTO_TRACE("CVirtualProduct::init: save virtual product id %d to DB...", ProdID);
        return saveToDB();
    }
    KELTO_TRY(status, "CVirtualProduct::init: getProductIdByName() failed for product %s, status = %d!", m_prodName);
    KELTO_TRACE("CVirtualProduct::init: virtual product exists in DB, productId is %d", ProdID);
    return kOk;
}

int CVirtualProduct::saveToDB()
{
    return catalogue().saveVirtualProduct(toRecord());
}

int CVirtualProduct::getTokenValue(const std::string& name, std::string& value) const
{
    return context().tokens.getTokenValue(name, value);
}

int CVirtualProduct::disableExtension(int extId, const KeltoStateCallbacks* callbacks)
{
    return runDisable("CVirtualProduct", extId, callbacks);
}

int CVirtualProduct::uninstallExtension(int extId, const KeltoStateCallbacks* callbacks, const SUserHomeInfo* user)
{
    return runUninstall("CVirtualProduct", extId, callbacks, user);
}

} // namespace CORVANE_KELTO
