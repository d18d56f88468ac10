// The getters for the hosts, and for which extensions each has.
#include "Api/Answers.h"
#include "Api/CatalogueEntry.h"
#include "Api/Frame.h"
#include "Catalogue/KeltoDBWrapper.h"

using namespace CORVANE_KELTO;

namespace {

/// Whether the caller's array can take `count` names.
int checkNameBuffers(size_t count, uint32_t capacity, char* const* buffers)
{
    if (count > capacity)
        return kBufferTooSmall;
    return std::find(buffers, buffers + count, nullptr) == buffers + count ? kOk : kNullArgument;
}

/// The caller gets a name, if only an empty one, whatever the query answers.
int translateName(int (CKeltoDBWrapper::*query)(const std::string&, std::string&), const char* name, char* buffer)
{
    std::string found;
    const int status = (catalogue().*query)(name, found);
    copyStringToBuffer(buffer, KELTO_NAME_SIZE, found);
    return status;
}

KeltoProductInfo toPublicRecord(const SProductInfo& product)
{
    KeltoProductInfo record{product.ProdID};
    copyStringToBuffer(record.productName, product.ProdName);
    copyStringToBuffer(record.displayName, product.DisplayName);
    copyStringToBuffer(record.familyName, product.FamilyName);
    copyStringToBuffer(record.productVersion, product.ProdVersion);
    copyStringToBuffer(record.specifier, product.RQXEntryName);
    copyStringToBuffer(record.appPath, product.AppPath);
    copyStringToBuffer(record.localeInfo, product.LocaleInfo);
    return record;
}

} // namespace

int32_t KeltoGetCountOfProduct(int32_t* count)
{
    return lockedCall(__func__, {count}, [&] {
        return fetchNumber(count, [](int& number) { return catalogue().getProductCount(number); });
    });
}

int32_t KeltoGetProductsList(uint32_t capacity, char** displayNames)
{
    return lockedCall(__func__, {displayNames}, [&] {
        std::vector<std::string> names;
        KELTO_PASS(catalogue().getProductDisplayNameList(names));
        std::erase(names, kVirtualProductDisplayName);
        names.emplace_back(kVirtualProductDisplayName);
        KELTO_PASS(checkNameBuffers(names.size(), capacity, displayNames));
        for (size_t i = 0; i < names.size(); ++i)
            KELTO_PASS(giveText(names[i], KELTO_NAME_SIZE, displayNames[i]));
        return kOk;
    });
}

int32_t KeltoGetProductSpecifierList(uint32_t capacity, char** specifiers)
{
    return lockedCall(__func__, {specifiers}, [&] {
        std::map<int, std::string> byProductId;
        KELTO_PASS(catalogue().getProductSpeciferAndId(byProductId));
        KELTO_PASS(checkNameBuffers(byProductId.size(), capacity, specifiers));
        for (const auto& product : byProductId)
            copyStringToBuffer(*specifiers++, KELTO_NAME_SIZE, product.second);
        return kOk;
    });
}

int32_t KeltoGetALLProductInfo(uint32_t capacity, KeltoStoreProductInfo* products)
{
    return lockedCall(__func__, {products}, [&] {
        return fetchList(capacity, products, [](auto& list) { return catalogue().MPGetAllProdInfo(list); });
    });
}

int32_t KeltoGetProductNameByProductDisplayName(const char* displayName, char* specifier)
{
    return lockedCall(__func__, {displayName, specifier}, [&] {
        return translateName(&CKeltoDBWrapper::getProductSpecifierByDisplayName, displayName, specifier);
    });
}

int32_t KeltoGetProductDisplayNameByProductName(const char* productName, char* displayName)
{
    return lockedCall(__func__, {productName, displayName}, [&] {
        return translateName(&CKeltoDBWrapper::getProductDisplayNameByName, productName, displayName);
    });
}

int32_t KeltoGetProductIconPath(const char* displayName, char* buffer, uint32_t size)
{
    return lockedCall(__func__, {displayName, buffer}, [&] {
        std::string path;
        KELTO_PASS(manager().getProductIconPath(displayName, path));
        KELTO_PASS(giveText(path, size, buffer));
        std::fill(buffer + path.size(), buffer + size, '\0');
        return kOk;
    });
}

bool KeltoIsProductRunning(const char* displayName)
{
    return guardedCall(__func__, false, [&] {
        const auto keepAlive = holdOffTeardown();
        return displayName && manager().isProductRunning(displayName);
    });
}

int32_t KeltoGetExtensionCountOfProduct(const char* specifier, int32_t* count)
{
    return lockedCall(__func__, {specifier, count}, [&] {
        return fetchNumber(count,
                           [&](int& number) { return catalogue().getExtensionCountbyProductName(number, specifier); });
    });
}

int32_t KeltoGetExtensionsListOfProduct(const char* specifier, uint32_t capacity, int32_t* handles)
{
    return lockedCall(__func__, {specifier, handles}, [&] {
        return fetchList(capacity, handles,
                         [&](auto& list) { return catalogue().getExtensionIdbyProductId(specifier, list); });
    });
}

int32_t KeltoGetExtensionCountOfProductByDisplayName(const char* displayName, int32_t* count)
{
    return lockedCall(__func__, {displayName, count}, [&] {
        return fetchNumber(
            count, [&](int& number) { return catalogue().getExtensionCountbyProductDisplayName(number, displayName); });
    });
}

int32_t KeltoGetExtensionsListOfProductByDisplayName(const char* displayName, uint32_t capacity, int32_t* handles)
{
    return lockedCall(__func__, {displayName, handles}, [&] {
        return fetchList(capacity, handles,
                         [&](auto& list) { return catalogue().getExtensionIdbyProductDisplayName(displayName, list); });
    });
}

int32_t KeltoGetProductCountByExtHandle(int32_t handle, int32_t* count)
{
    return lockedCall(__func__, {count}, [&] {
        return fetchNumber(count, [&](int& number) { return catalogue().getProductCountByExtId(handle, number); });
    });
}

int32_t KeltoGetProductInfoByExtHandle(int32_t handle, KeltoProductInfo* products, uint32_t capacity)
{
    return lockedCall(__func__, {products}, [&] {
        KELTO_PASS(SCatalogueEntry::check(handle));
        std::vector<int> productIds;
        KELTO_TRY(
            catalogue().getProductIdListByExtId(handle, productIds),
            "KeltoGetProductInfoByExtHandle: CKeltoDBWrapper::getProductIdListByExtId() failed for extId %d, status = %d!",
            handle);
        if (productIds.size() > capacity) {
            KELTO_ERROR("KeltoGetProductInfoByExtHandle: product count %d is greater than buffer count %d!",
                        productIds.size(), capacity);
            return kBufferTooSmall;
        }
        for (const int productId : productIds) {
            SProductInfo product;
            KELTO_TRY(
                catalogue().getProductInfoByProductId(productId, product),
                "KeltoGetProductInfoByExtHandle: getProductInfoByProductId() failed for productId %d, status is %d!",
                productId);
            *products++ = toPublicRecord(product);
        }
        return kOk;
    });
}
