/* Prints the size of each record as this program's compiler lays it out, then the fields of the records that the
 * library fills for the extension that the argument names, from the first field to the last one. */
#include <kelto/kelto.h>

#include <stdio.h>

enum { kMostProducts = 4 };

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    printf("%u %u %u %u %u\n", (unsigned)sizeof(KeltoExtensionMetadata), (unsigned)sizeof(KeltoUpdateInfo),
           (unsigned)sizeof(KeltoProductInfo), (unsigned)sizeof(KeltoStoreProductInfo),
           (unsigned)sizeof(KeltoEntitlementInfo));

    int32_t handle = 0;
    int32_t count = 0;
    KeltoExtensionMetadata extension;
    KeltoProductInfo products[kMostProducts];
    int32_t status = KeltoInit("en_US", NULL, NULL);
    if (status == KELTO_OK)
        status = KeltoGetExtensionHandleByName(argv[1], &handle);
    if (status == KELTO_OK)
        status = KeltoGetExtensionMetadataStruct(handle, &extension);
    if (status == KELTO_OK)
        status = KeltoGetProductCountByExtHandle(handle, &count);
    if (status == KELTO_OK && count <= kMostProducts)
        status = KeltoGetProductInfoByExtHandle(handle, products, kMostProducts);
    if (status != KELTO_OK || count > kMostProducts) {
        printf("Failed with status %d\n", (int)status);
        return 1;
    }

    printf("%d %s|%s|%s|%s|%d|%d|%u%u%u|%d|%s|%s|%d|%d|%s\n", (int)(extension.extId == handle), extension.name,
           extension.version, extension.author, extension.icon, (int)extension.enabled, (int)extension.specialType,
           extension.multilingual, extension.preInstalled, extension.showFiles, (int)extension.signatureType,
           extension.publisher, extension.descHref, (int)extension.descTextLength,
           (int)(extension.requiredExtensions[0] != 0), extension.storeName);
    for (int i = 0; i < count; ++i)
        printf("%s|%s|%s|%s\n", products[i].productName, products[i].displayName, products[i].productVersion,
               products[i].localeInfo);
    KeltoTerminate();
    return 0;
}
