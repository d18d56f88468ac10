// What the getters ask of the manager. Nothing here changes anything.
#include "Catalogue/KeltoDBWrapper.h"
#include "Manager/ExtensionManager.h"
#include "Product/Product.h"
#include "Product/VirtualProduct.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/TextBuffer.h"

namespace CORVANE_KELTO {
namespace {

/// A locale for which the extension has no texts is no failure: they are all empty then.
int readLocalizedTexts(int extId, SExtL10nInfo& texts)
{
    const int status = catalogue().getExtL10nInfoByLocale(extId, context().locale, texts);
    // Only the missing row is turned into success. Other failures go back unchanged, so the
    // KELTO_TRY of both callers still logs them with their status.
    return status == kDbNoRow ? kOk : status;
}

// A missing state row is accepted only when the caller asks for AnyUser; the caller's initial
// value of the flag then counts. For another owner, kDbNoRow is handed on as the result.
int readEnabled(int extId, EOwner owner, bool& enabled)
{
    const int status = catalogue().getExtensionStateById(extId, enabled);
    return status == kDbNoRow && owner == EOwner::AnyUser ? kOk : status;
}

// Plain and localized texts go to separate fields and neither stands in for the other: without
// texts for the locale, the localized fields come out empty and the choice is left to the reader
// of the record.
void fillTexts(KeltoExtensionMetadata& metadata, const SExtBasicInfo& info, const SExtL10nInfo& texts)
{
    copyStringToBuffer(metadata.name, info.ExtName);
    copyStringToBuffer(metadata.displayName, texts.NameResStr);
    copyStringToBuffer(metadata.version, info.ExtVersion);
    copyStringToBuffer(metadata.author, info.AuthorName);
    copyStringToBuffer(metadata.localizedAuthor, texts.AuthorResStr);
    copyStringToBuffer(metadata.icon, info.Icon);
    copyStringToBuffer(metadata.publisher, info.Publisher);
    copyStringToBuffer(metadata.descHref, info.DescHref);
    copyStringToBuffer(metadata.localizedDescHref, texts.DescHrefResStr);
    copyStringToBuffer(metadata.descSource, info.DescSource);
    copyStringToBuffer(metadata.localizedDescSource, texts.DescSourceResStr);
    // The two descriptions are given by length alone; getExtensionLocalizedDescription delivers
    // the text. Where the localized length is 0, that method falls back to the plain description,
    // so descTextLength is then the length that fits.
    metadata.descTextLength = static_cast<int32_t>(info.DescText.size());
    metadata.localizedDescTextLength = static_cast<int32_t>(texts.DescResStr.size());
    copyStringToBuffer(metadata.uiAccess, info.UIAccess);
    copyStringToBuffer(metadata.localizedUIAccess, texts.UIAccessResStr);
    copyStringToBuffer(metadata.account, info.Account);
    copyStringToBuffer(metadata.extIdInFile, info.ExtIDInFile);
    copyStringToBuffer(metadata.storeName, info.StoreName);
}

} // namespace

// The path is written only on success; on a failure the caller's string keeps its content.
int CExtensionManager::getProductIconPath(const std::string& displayName, std::string& iconPath) const
{
    // The start value has to be negative, because 0 is a valid identifier, that of the virtual
    // product. If the lookup finds nothing and leaves -1, the test below reports the product as
    // not found.
    int productId = -1;
    KELTO_TRY(
        catalogue().getProductIdByDisplayName(displayName, productId),
        "CExtensionManager::getProductIconPath: getProductIdByDisplayName() failed for product display name %s, status = %d!",
        displayName);
    if (productId < 0) {
        KELTO_ERROR("CExtensionManager::getProductIconPath: invalid productId %d for product display name %s!",
                    productId, displayName);
        return kProductNotFound;
    }
    const CProductBase* product = getVirtualProduct();
    if (productId != kVirtualProductId)
        product = findHostProduct(productId).get();
    if (!product) {
        KELTO_ERROR("CExtensionManager::getProductIconPath: product of productId %d not found!", productId);
        return kProductNotFound;
    }
    iconPath = product->getIconPath();
    return kOk;
}

// False means "not running" as well as "unknown" or "lookup failed"; only the log tells these
// apart.
bool CExtensionManager::isProductRunning(const std::string& displayName) const
{
    // The list is asked first: the catalogue would make this thread wait for another's transaction, which may itself be
    // waiting in a callback.
    std::unique_lock lock(m_productsMutex);
    // The loop works on a copy, so that the mutex is not held while the hosts are asked whether
    // they run.
    const ProductList hosts = m_products;
    lock.unlock();
    for (const auto& host : hosts) {
        // The first host with this display name decides, and the catalogue is then not consulted.
        if (host->getDisplayName() == displayName)
            return host->isRunning();
    }

    int productId = -1;
    if (const int status = catalogue().getProductIdByDisplayName(displayName, productId); status < 0) {
        KELTO_ERROR(
            "KeltoIsProductRunning: getProductIdByDisplayName() failed for product display name %s, status = %d!",
            displayName, status);
        return false;
    }
    const auto product = findHostProduct(productId);
    if (!product) {
        KELTO_ERROR("KeltoIsProductRunning: getProductById failed productId is %d", productId);
        return false;
    }
    return product->isRunning();
}

// All reading comes before the first write to the record, so a failed query or too many
// requirements leave the caller's record as it was.
int CExtensionManager::KeltoGetExtensionMetadata(int extId, KeltoExtensionMetadata& metadata, EOwner owner)
{
    SExtBasicInfo info;
    std::vector<int> productIds;
    SExtL10nInfo texts;
    // This value remains for AnyUser when the catalogue has no state row: such an extension is
    // reported as disabled.
    bool enabled = false;
    std::vector<int> required;
    KELTO_TRY(catalogue().getExtBasicInfoById(extId, info, productIds),
              "CExtensionManager::KeltoGetExtensionMetadata: getExtBasicInfoById() failed for extId %d, status = %d!",
              extId);
    KELTO_TRY(
        readLocalizedTexts(extId, texts),
        "CExtensionManager::KeltoGetExtensionMetadata: getExtL10nInfoByLocale() failed for extId %d, status = %d!",
        extId);
    KELTO_TRY(readEnabled(extId, owner, enabled),
              "CExtensionManager::KeltoGetExtensionMetadata: getExtensionStateById() failed for extId %d, status = %d!",
              extId);
    KELTO_TRY(catalogue().getRequiredExtensions(extId, required),
              "CExtensionManager::KeltoGetExtensionMetadata: getRequiredExtensions() failed for extId %d, status = %d!",
              extId);
    // The copy below does not check the size of the fixed array, so this test has to precede it. A
    // count equal to the limit still fits.
    if (required.size() > KELTO_MAX_REQUIRED_EXTENSIONS) {
        KELTO_ERROR(
            "CExtensionManager::KeltoGetExtensionMetadata: ExtId %d's dependency count %d exceeds the limit %d!", extId,
            required.size(), KELTO_MAX_REQUIRED_EXTENSIONS);
        return kBufferTooSmall;
    }

    // This replaces the whole record, so that nothing from an earlier use survives, such as
    // surplus required identifiers. It has to stay ahead of the field assignments, which it would
    // otherwise wipe out.
    metadata = {extId};
    metadata.enabled = enabled;
    metadata.specialType = info.SpecialType;
    metadata.multilingual = info.Multilingual != 0;
    metadata.preInstalled = info.PreInstalled != 0;
    metadata.showFiles = info.ShowFiles != 0;
    metadata.signatureType = info.SignatureType;
    std::copy(required.begin(), required.end(), metadata.requiredExtensions);
    fillTexts(metadata, info, texts);
    return kOk;
}

int CExtensionManager::getExtensionLocalizedDescription(int extId, std::string& text)
{
    SExtL10nInfo texts;
    KELTO_TRY(
        readLocalizedTexts(extId, texts),
        "CExtensionManager::getExtensionLocalizedDescription: getExtL10nInfoByLocale() failed for extId %d, status = %d!",
        extId);
    // An empty localized description covers two cases, no row for the locale and a row without
    // this text. Both fall back to the plain description, and if that is empty too, the result is
    // an empty text with kOk.
    if (!texts.DescResStr.empty()) {
        text = texts.DescResStr;
        return kOk;
    }
    SExtBasicInfo info;
    std::vector<int> productIds;
    KELTO_TRY(
        catalogue().getExtBasicInfoById(extId, info, productIds),
        "CExtensionManager::getExtensionLocalizedDescription: getExtBasicInfoById() failed for extId %d, status = %d!",
        extId);
    text = info.DescText;
    return kOk;
}

} // namespace CORVANE_KELTO
