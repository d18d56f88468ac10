/* The fixed records of kelto.h. The caller owns them all. Their layout is the same in every build. A text field holds
 * UTF-8 and ends in a zero byte; a longer text is cut to the field's size less one. */
#ifndef KELTO_RECORDS_H
#define KELTO_RECORDS_H

#include <stddef.h>
#include <stdint.h>

/** How many required extensions a KeltoExtensionMetadata can name. */
#define KELTO_MAX_REQUIRED_EXTENSIONS 32

/** An installed extension. A localized field is for the locale of KeltoInit, and empty when the package has no text
 *  for that locale. */
typedef struct KeltoExtensionMetadata {
    int32_t extId; /**< the handle */
    char name[256];
    char displayName[256]; /**< localized; it does not fall back to `name` */
    char version[32];
    char author[128];
    char localizedAuthor[128];
    char icon[1024];       /**< a path */
    int32_t enabled;       /**< 1 when enabled for the current user or for all users, else 0 */
    int32_t specialType;   /**< a KeltoSpecialType */
    uint8_t multilingual;  /**< 1 when the package has localized texts */
    uint8_t preInstalled;  /**< 1 when it came with its host; it cannot be removed */
    uint8_t showFiles;     /**< 1 when its author lets its files be listed to the user */
    uint8_t reservedFlag;  /**< 0 */
    int32_t signatureType; /**< a KeltoSignatureType */
    char publisher[128];   /**< the signer's common name */
    char descHref[1024];   /**< the address of a description */
    char localizedDescHref[1024];
    char descSource[1024]; /**< the file of a description */
    char localizedDescSource[1024];
    int32_t descTextLength; /**< in bytes, without the zero; KeltoGetExtensionDescText gives the text */
    int32_t localizedDescTextLength;
    char uiAccess[1024]; /**< where the user finds it in the host */
    char localizedUIAccess[1024];
    int32_t requiredExtensions[KELTO_MAX_REQUIRED_EXTENSIONS]; /**< handles; the rest is 0 */
    char account[128];                                         /**< the store account that acquired it */
    char extIdInFile[256];                                     /**< its identifier in its own descriptor */
    char storeName[256];                                       /**< the store that it came from */
} KeltoExtensionMetadata;

/** A newer version of an installed extension. */
typedef struct KeltoUpdateInfo {
    int32_t ExtID;  /**< the handle */
    int32_t UserID; /**< the user who has it, or -1 for all users */
    char ExtName[256];
    char ExtVersion[32];  /**< the installed version */
    char UpdateURL[1024]; /**< where this information came from */
    char NewVersion[32];
    char DownloadURL[1024];
    char DescriptionURL[1024];
    char Description[1024];
    char DisplayName[1024]; /**< localized, or else the name */
    char Author[1024];      /**< localized where the package has that */
} KeltoUpdateInfo;

/** A host product. */
typedef struct KeltoProductInfo {
    int32_t productId;    /**< 0 for "Others" */
    char productName[64]; /**< the name by which packages ask for it */
    char displayName[64];
    char familyName[64];
    char productVersion[32];
    char specifier[64];   /**< the name by which its installer knows it */
    char appPath[1024];   /**< the folder that it is installed in */
    char localeInfo[256]; /**< its locales, joined by "," */
} KeltoProductInfo;

/** What the store needs to know of a host product. */
typedef struct KeltoStoreProductInfo {
    char productName[64];
    char familyName[64];
    char productVersion[32];
} KeltoStoreProductInfo;

/** An extension that the user acquired from the store. The library only keeps these values. */
typedef struct KeltoEntitlementInfo {
    char bazloId[128];  /**< the store's identifier of the item, a decimal number */
    char bundleId[256]; /**< the extension's `extIdInFile`, or its name when it has none */
    char title[256];
    char lastModifyDate[128];
    char version[32];
    char url[1024];
} KeltoEntitlementInfo;

/* A compiler that lays the records out in another way stops here, in any dialect of C and C++. */
#define KELTO_HOLDS(condition) extern char kelto_record_layout[(condition) ? 1 : -1]
#define KELTO_FIELD(Record, field, offset) KELTO_HOLDS(offsetof(Record, field) == (offset))

KELTO_HOLDS(sizeof(KeltoExtensionMetadata) == 8892);
KELTO_FIELD(KeltoExtensionMetadata, name, 4);
KELTO_FIELD(KeltoExtensionMetadata, displayName, 260);
KELTO_FIELD(KeltoExtensionMetadata, version, 516);
KELTO_FIELD(KeltoExtensionMetadata, author, 548);
KELTO_FIELD(KeltoExtensionMetadata, localizedAuthor, 676);
KELTO_FIELD(KeltoExtensionMetadata, icon, 804);
KELTO_FIELD(KeltoExtensionMetadata, enabled, 1828);
KELTO_FIELD(KeltoExtensionMetadata, specialType, 1832);
KELTO_FIELD(KeltoExtensionMetadata, multilingual, 1836);
KELTO_FIELD(KeltoExtensionMetadata, preInstalled, 1837);
KELTO_FIELD(KeltoExtensionMetadata, showFiles, 1838);
KELTO_FIELD(KeltoExtensionMetadata, reservedFlag, 1839);
KELTO_FIELD(KeltoExtensionMetadata, signatureType, 1840);
KELTO_FIELD(KeltoExtensionMetadata, publisher, 1844);
KELTO_FIELD(KeltoExtensionMetadata, descHref, 1972);
KELTO_FIELD(KeltoExtensionMetadata, localizedDescHref, 2996);
KELTO_FIELD(KeltoExtensionMetadata, descSource, 4020);
KELTO_FIELD(KeltoExtensionMetadata, localizedDescSource, 5044);
KELTO_FIELD(KeltoExtensionMetadata, descTextLength, 6068);
KELTO_FIELD(KeltoExtensionMetadata, localizedDescTextLength, 6072);
KELTO_FIELD(KeltoExtensionMetadata, uiAccess, 6076);
KELTO_FIELD(KeltoExtensionMetadata, localizedUIAccess, 7100);
KELTO_FIELD(KeltoExtensionMetadata, requiredExtensions, 8124);
KELTO_FIELD(KeltoExtensionMetadata, account, 8252);
KELTO_FIELD(KeltoExtensionMetadata, extIdInFile, 8380);
KELTO_FIELD(KeltoExtensionMetadata, storeName, 8636);

KELTO_HOLDS(sizeof(KeltoUpdateInfo) == 6472);
KELTO_FIELD(KeltoUpdateInfo, UserID, 4);
KELTO_FIELD(KeltoUpdateInfo, ExtName, 8);
KELTO_FIELD(KeltoUpdateInfo, ExtVersion, 264);
KELTO_FIELD(KeltoUpdateInfo, UpdateURL, 296);
KELTO_FIELD(KeltoUpdateInfo, NewVersion, 1320);
KELTO_FIELD(KeltoUpdateInfo, DownloadURL, 1352);
KELTO_FIELD(KeltoUpdateInfo, DescriptionURL, 2376);
KELTO_FIELD(KeltoUpdateInfo, Description, 3400);
KELTO_FIELD(KeltoUpdateInfo, DisplayName, 4424);
KELTO_FIELD(KeltoUpdateInfo, Author, 5448);

KELTO_HOLDS(sizeof(KeltoProductInfo) == 1572);
KELTO_FIELD(KeltoProductInfo, productName, 4);
KELTO_FIELD(KeltoProductInfo, displayName, 68);
KELTO_FIELD(KeltoProductInfo, familyName, 132);
KELTO_FIELD(KeltoProductInfo, productVersion, 196);
KELTO_FIELD(KeltoProductInfo, specifier, 228);
KELTO_FIELD(KeltoProductInfo, appPath, 292);
KELTO_FIELD(KeltoProductInfo, localeInfo, 1316);

KELTO_HOLDS(sizeof(KeltoStoreProductInfo) == 160);
KELTO_FIELD(KeltoStoreProductInfo, familyName, 64);
KELTO_FIELD(KeltoStoreProductInfo, productVersion, 128);

KELTO_HOLDS(sizeof(KeltoEntitlementInfo) == 1824);
KELTO_FIELD(KeltoEntitlementInfo, bundleId, 128);
KELTO_FIELD(KeltoEntitlementInfo, title, 384);
KELTO_FIELD(KeltoEntitlementInfo, lastModifyDate, 640);
KELTO_FIELD(KeltoEntitlementInfo, version, 768);
KELTO_FIELD(KeltoEntitlementInfo, url, 800);

#undef KELTO_FIELD
#undef KELTO_HOLDS

#endif
