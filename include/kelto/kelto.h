/* Kelto installs, lists, enables, disables, updates and removes the extension packages of host applications.
 *
 * Call KeltoInit first and KeltoTerminate last. Before KeltoInit, a function that needs the catalogue fails,
 * most with KELTO_E_DB_NOT_OPEN.
 *
 * Statuses     Unless it says otherwise, a function returns a KeltoStatus (status.h): negative for a failure. Every
 *              pointer is needed unless the function says otherwise, and NULL gives KELTO_E_NULL_ARGUMENT with nothing
 *              else done. Any function that reads the catalogue can answer KELTO_E_DB_ERROR. No exception leaves the
 *              library: an unforeseen failure is logged and gives KELTO_E_UNEXPECTED.
 * Return data  An operation leaves named details of its result or failure, which KeltoGetReturnData reads. A refusal
 *              leaves its cause under "msgcause", in words for the user that name what to change, and an install
 *              leaves what it accepted but ignored under "msgwarning0", "msgwarning1" and so on.
 * Ownership    The library keeps no pointer that it is given but those inside a KeltoInitInfo, and the caller frees
 *              nothing that it gets.
 * Texts        UTF-8, ended by a zero byte. Paths that the library reports are Windows paths on every system.
 * Threads      Any thread may call. One call runs at a time among all threads and processes of the session, and the
 *              others wait for it; the four functions marked "does not wait" are the exception. A callback runs on the
 *              thread of the call that it belongs to.
 * Callbacks    A callback may call the functions that only read: the getters of one extension, of the lists of
 *              extensions and of the hosts, KeltoIsEULAUpdated, KeltoGetCountOfUpdateExtByProduct,
 *              KeltoGetUpdateInfoByProduct, KeltoGetUpdateInfoByExtId, KeltoGetEntitlementInfo,
 *              KeltoGetBazloExtensionIds, KeltoGetExtensionHandleByBazloId, KeltoGetConfigValueByKey, the getters of
 *              failed installations, and the four that do not wait. KeltoTerminate and KeltoWaitUpdateComplete do
 *              nothing there. Every other function changes the machine, and from a callback it answers
 *              KELTO_E_IN_CALLBACK (the failed-installation functions KELTO_E_FAILED) and does nothing: KeltoInit,
 *              KeltoInstallExtension, KeltoInstallExtensionForAll, KeltoRemoveExtension, KeltoRemoveExtensionForAll,
 *              KeltoEnableExtension, KeltoDisableExtension, KeltoMigrationExtensions, KeltoUpdateExtension,
 *              KeltoDownloadUpdateExtension, KeltoSaveEntitlementInfo, KeltoRemoveBazloExtension,
 *              KeltoUpdateConfigValueByKey, KeltoSaveFailedExtensionIntoDB and KeltoRemoveFailedExtensionFromDB.
 *              docs/reference.md tells of each function whether it only reads.
 * Windows      The calling program needs a manifest that names its rights ("asInvoker"). Without one, Windows diverts
 *              a 32-bit program's writes to protected folders, and the library never learns that it has to raise them.
 * Handles      A handle names an installed extension. It is kept across updates and runs, and is never 0 or negative.
 * Language     C99 or later, or C++11 or later: the headers use stdint.h, stdbool.h and a comma after the last name of
 *              an enumeration. They compile alone in each without a warning; C89 is refused with a message.
 *
 * Text getters take `size`, `buffer` and `length`; either pointer may be NULL, but not both. `*length` receives the
 * size that the text needs, its zero byte included, so a call with a NULL buffer tells what to allocate. A buffer that
 * is too small gives KELTO_E_BUFFER_TOO_SMALL, and nothing is written; any other failure sets `*length` to 0.
 *
 * List getters take `capacity` and an array of that many elements, and leave the elements after the list as they are.
 * The function named beside each tells how long the list is. An array that is too short gives
 * KELTO_E_BUFFER_TOO_SMALL, and nothing is written.
 *
 * The five functions for failed store installations pass C++ strings and are in failed_installations.hpp. */
#ifndef KELTO_KELTO_H
#define KELTO_KELTO_H

#if !defined(__cplusplus) && !defined(_MSC_VER) && (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 199901L)
#error "kelto.h needs C99 or later"
#endif

#include <kelto/records.h>
#include <kelto/status.h>
#include <kelto/types.h>
#include <kelto/version.h>

#if !defined(_WIN32)
#define KELTO_API __attribute__((visibility("default")))
#elif defined(KELTO_BUILDING_LIBRARY)
#define KELTO_API __declspec(dllexport)
#else
#define KELTO_API
#endif

/** The size of a buffer for one product's name, display name or specifier. */
#define KELTO_NAME_SIZE 64
/** The size of the buffer of KeltoDownloadUpdateExtension. */
#define KELTO_PATH_SIZE 1024
/** The number of elements in the array of KeltoGetBazloExtensionIds. */
#define KELTO_STORE_IDS_SIZE 1024

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Starting and stopping ---- */

/** Opens the log and the catalogue, finds the installed hosts and takes in the extensions that came with them.
 *  `locale`, such as "en_US", picks the localized texts. `reserved` is ignored. `info` may be NULL; its progress
 *  function is told 5, 10, 15, 20, 25, 75, 95 and 100. Clears the return data.
 *  A second call without KeltoTerminate gives KELTO_E_UNEXPECTED, and the library stays usable. After any other
 *  failure, call KeltoTerminate before trying again. */
KELTO_API int32_t KeltoInit(const char* locale, void* reserved, const KeltoInitInfo* info);

/** Gives the work that the library does in the background a moment to finish, stops any download that is still
 *  running, then frees all that it holds; whatever a server does, it returns within about a second, unless the system
 *  is still looking up the server's name. Always KELTO_OK, also without KeltoInit. From a callback it does nothing.
 *  KeltoInit may follow. */
KELTO_API int32_t KeltoTerminate(void);

/** "fail" for a negative status, else "succeed". The texts are constants. Does not wait, and needs no KeltoInit. */
KELTO_API const char* KeltoGetMessage(int32_t status);

/** A detail that the last operation left, or NULL when `key` is not set or is NULL. status.h names the keys of each
 *  failure. Copy the text before the next call of an operation, in this thread or another. Does not wait. */
KELTO_API const char* KeltoGetReturnData(const char* key);

/* ---- Operations. Each first clears the return data. `callbacks` may be NULL: then every question is answered with
 *      yes, except that a host that has to be closed gives KELTO_E_HOST_RUNNING ---- */

/** Installs a ".qbk" file for the current user, or updates the installed extension of the same name. `handle` may be
 *  NULL, and is written only on success. Leaves "extensionDisplayName", and "isDovraExtension" ("1" for an HTML
 *  extension, else "0") when the signature has to be confirmed.
 *  A failed install leaves the machine as it was. After any failure, a refusal included, the library lists the hosts
 *  again and tries once more, so each callback may be asked twice; the second status is returned. */
KELTO_API int32_t KeltoInstallExtension(const char* packagePath, const KeltoCallbacks* callbacks, int32_t* handle);

/** Installs the package for every local user in turn, asking the callbacks each time, and writes one line for each user
 *  to standard output. Each user has an equal stretch of the progress, in turn. Returns the first failure; what was
 *  installed for other users stays. */
KELTO_API int32_t KeltoInstallExtensionForAll(const char* packagePath, const KeltoCallbacks* callbacks);

/** Removes the extension, after those that require it. Leaves their handles, as decimal texts in that order, under
 *  "extensionHandle0", "extensionHandle1" and so on. An extension that came with its host stays, with KELTO_OK.
 *  A handle that no extension has gives KELTO_E_PRODUCT_NOT_FOUND. */
KELTO_API int32_t KeltoRemoveExtension(int32_t handle, const KeltoStateCallbacks* callbacks);

/** Removes the extension of that name for every local user who has it, and writes one line for each of them to standard
 *  output. Each local user has an equal stretch of the progress, in turn. Returns the first failure. The return data is
 *  that of the last removal. */
KELTO_API int32_t KeltoRemoveExtensionForAll(const char* name, const KeltoStateCallbacks* callbacks);

/** Places the extension's files again, after enabling those that it requires. Leaves "extensionHandle0" and on.
 *  KELTO_RESTART_NEEDED is a success. A handle that no extension of this user has gives KELTO_E_DB_NO_ROW. */
KELTO_API int32_t KeltoEnableExtension(int32_t handle, const KeltoStateCallbacks* callbacks);

/** Takes the extension's files away and keeps its package, after disabling those that require it. Leaves
 *  "extensionHandle0" and on. A handle that no extension has gives KELTO_E_PRODUCT_NOT_FOUND. */
KELTO_API int32_t KeltoDisableExtension(int32_t handle, const KeltoStateCallbacks* callbacks);

/** Notices hosts that were installed or removed since KeltoInit, then installs every extension again that is meant for
 *  a host which does not have it yet. Nobody is asked, and an extension that fails is only logged. */
KELTO_API int32_t KeltoMigrationExtensions(void);

/* ---- One extension ---- */

/** Finds an extension of the current user by its name. On failure `*handle` is 0; KELTO_E_NO_SUCH_EXTENSION when there
 *  is none. */
KELTO_API int32_t KeltoGetExtensionHandleByName(const char* name, int32_t* handle);

/** `*enabled` is 1, 0 (also for an extension that only other users have), or -1 on failure.
 *  KELTO_E_NO_SUCH_EXTENSION for an unknown handle. */
KELTO_API int32_t KeltoGetExtensionStatus(int32_t handle, int32_t* enabled);

/** Text getters. KELTO_E_NO_SUCH_EXTENSION for an unknown handle, as for every getter below that takes one. */
KELTO_API int32_t KeltoGetExtensionName(int32_t handle, uint32_t size, char* buffer, uint32_t* length);
KELTO_API int32_t KeltoGetExtensionVersion(int32_t handle, uint32_t size, char* buffer, uint32_t* length);
KELTO_API int32_t KeltoGetExtensionSignatureCommonName(int32_t handle, uint32_t size, char* buffer, uint32_t* length);

/** Text getters that give the text for the locale of KeltoInit or, when there is none, that of the descriptor.
 *  KELTO_E_NO_SUCH_EXTENSION for an unknown handle. "DescFilePath" and "DescHref" are the file and the address of a
 *  description; "UIAccess" tells where the user finds the extension in its host. */
KELTO_API int32_t KeltoGetExtensionDisplayName(int32_t handle, uint32_t size, char* buffer, uint32_t* length);
KELTO_API int32_t KeltoGetExtensionAuthor(int32_t handle, uint32_t size, char* buffer, uint32_t* length);
KELTO_API int32_t KeltoGetExtensionLicense(int32_t handle, uint32_t size, char* buffer, uint32_t* length);
KELTO_API int32_t KeltoGetExtensionDescText(int32_t handle, uint32_t size, char* buffer, uint32_t* length);
KELTO_API int32_t KeltoGetExtensionDescFilePath(int32_t handle, uint32_t size, char* buffer, uint32_t* length);
KELTO_API int32_t KeltoGetExtensionDescHref(int32_t handle, uint32_t size, char* buffer, uint32_t* length);
KELTO_API int32_t KeltoGetExtensionUIAccess(int32_t handle, uint32_t size, char* buffer, uint32_t* length);

/** The text of KeltoGetExtensionDescText, under other rules: `*length` is written only when `buffer` is NULL; a text
 *  that does not fit is cut, with KELTO_OK; the rest of the buffer is zeroed. */
KELTO_API int32_t KeltoGetExtensionDescLocalizedText(int32_t handle, uint32_t size, char* buffer, uint32_t* length);

/** `*type` is a KeltoSignatureType, written only on success. */
KELTO_API int32_t KeltoGetExtensionSignatureStatus(int32_t handle, int32_t* type);

/** A text getter for one line of JSON: an object with the texts "name", "displayName", "version", "author", "status"
 *  ("enabled" or "disabled"), "descriptionContent", "descriptionFilePath", "descriptionUrl" and "uiAccess", the arrays
 *  of handles "requiredExtensionList" and "dependentExtensionList", "signatureStatus" ("corvane_signed",
 *  "3rd_party_signed_trusted", "3rd_party_signed_untrusted", "signed_trust_undetermined" or "not_signed"),
 *  "signatureCommonName" and "updateUrl" (the descriptor's update address, or empty).
 *  KELTO_E_NO_SUCH_EXTENSION for an unknown handle. */
KELTO_API int32_t KeltoGetExtensionMetadata(int32_t handle, uint32_t size, char* buffer, uint32_t* length);

/** Writes the record only on success. KELTO_E_DB_NO_ROW when the current user has no such extension;
 *  KELTO_E_BUFFER_TOO_SMALL when it requires more than KELTO_MAX_REQUIRED_EXTENSIONS others. */
KELTO_API int32_t KeltoGetExtensionMetadataStruct(int32_t handle, KeltoExtensionMetadata* metadata);

/** The number of files, without folders, that the extension has placed. A failed query of a known extension gives 0 and
 *  KELTO_OK. */
KELTO_API int32_t KeltoGetInstalledFilesCount(int32_t handle, int32_t* count);

/** Gives the path of one of those files. Pass -1 as `fileId` for the first, then each `*nextFileId` until that is -1.
 *  An id that names none of them gives an empty path and -1. KELTO_E_BUFFER_TOO_SMALL when the path does not fit. */
KELTO_API int32_t KeltoGetNextExtensionInstalledFile(int32_t handle, int32_t fileId, uint32_t size, char* buffer,
                                                     int32_t* nextFileId);

/** The extensions that this one requires: their number, and a list getter for their handles. */
KELTO_API int32_t KeltoGetRequiredExtensionsCount(int32_t handle, int32_t* count);
KELTO_API int32_t KeltoGetRequiredExtensionList(int32_t handle, uint32_t capacity, int32_t* handles);

/** The extensions that require this one: their number, and a list getter for their handles. */
KELTO_API int32_t KeltoGetDependentExtensionsCount(int32_t handle, int32_t* count);
KELTO_API int32_t KeltoGetDependentExtensionList(int32_t handle, uint32_t capacity, int32_t* handles);

/** The hosts that the extension is installed for: their number (KELTO_E_DB_NO_ROW when there is none), and a list
 *  getter, whose array comes before its capacity. */
KELTO_API int32_t KeltoGetProductCountByExtHandle(int32_t handle, int32_t* count);
KELTO_API int32_t KeltoGetProductInfoByExtHandle(int32_t handle, KeltoProductInfo* products, uint32_t capacity);

/** Whether the licence in the package differs, by so much as a byte, from that of the installed extension. `*updated`
 *  is false after a failure, for which "msgfilepathsource" names the package. */
KELTO_API int32_t KeltoIsEULAUpdated(const char* packagePath, int32_t handle, bool* updated);

/* ---- Lists of extensions ---- */

/** The extensions of all users, in no order: their number, and a list getter. One that only other users have has
 * `enabled` 0. When one record cannot be filled, those before it are, and its status is returned. */
KELTO_API int32_t KeltoGetCountOfExtensions(int32_t* count);
KELTO_API int32_t KeltoGetExtensions(uint32_t capacity, KeltoExtensionMetadata* extensions);

/** The current user's extensions of one host: their number, and a list getter for their handles. An unknown host has
 *  none. */
KELTO_API int32_t KeltoGetExtensionCountOfProduct(const char* specifier, int32_t* count);
KELTO_API int32_t KeltoGetExtensionsListOfProduct(const char* specifier, uint32_t capacity, int32_t* handles);
KELTO_API int32_t KeltoGetExtensionCountOfProductByDisplayName(const char* displayName, int32_t* count);
KELTO_API int32_t KeltoGetExtensionsListOfProductByDisplayName(const char* displayName, uint32_t capacity,
                                                               int32_t* handles);

/* ---- Hosts. Besides the installed ones there is always "Others", with the specifier "VProduct", which has the
 *      extensions that belong to no host ---- */

/** The length of the three lists that follow. */
KELTO_API int32_t KeltoGetCountOfProduct(int32_t* count);

/** A list getter for the display names, sorted, with "Others" last. Each element points to KELTO_NAME_SIZE bytes. A
 *  name that does not fit gives KELTO_E_BUFFER_TOO_SMALL after those before it were written. */
KELTO_API int32_t KeltoGetProductsList(uint32_t capacity, char** displayNames);

/** A list getter for the specifiers, in the order of the product identifiers. Each element points to KELTO_NAME_SIZE
 *  bytes; a longer specifier is cut. */
KELTO_API int32_t KeltoGetProductSpecifierList(uint32_t capacity, char** specifiers);

/** A list getter for name, family and version. */
KELTO_API int32_t KeltoGetALLProductInfo(uint32_t capacity, KeltoStoreProductInfo* products);

/** Gives the host's specifier, despite the name. `specifier` has KELTO_NAME_SIZE bytes, and is empty after a failure
 *  and, with KELTO_OK, for an unknown host. */
KELTO_API int32_t KeltoGetProductNameByProductDisplayName(const char* displayName, char* specifier);

/** `displayName` has KELTO_NAME_SIZE bytes, and is empty after a failure and, with KELTO_OK, for an unknown host. */
KELTO_API int32_t KeltoGetProductDisplayNameByProductName(const char* productName, char* displayName);

/** Writes the path and zeroes the rest of the buffer, or writes nothing: KELTO_E_BUFFER_TOO_SMALL, or
 *  KELTO_E_DB_NO_ROW for an unknown host. */
KELTO_API int32_t KeltoGetProductIconPath(const char* displayName, char* buffer, uint32_t size);

/** False also for NULL, for "Others", for an unknown host and after a failure. Does not wait when `displayName` is that
 *  of an installed host. */
KELTO_API bool KeltoIsProductRunning(const char* displayName);

/* ---- Updates ---- */

/** Starts to look, in the background, for newer versions of the installed extensions. Only the first call in a process
 *  can start that, and only after KeltoInit and without the marker files "NoAccessInternet" and "NoCheckUpdate".
 *  Returns false while the check runs, and true when none does. Does not wait. */
KELTO_API bool KeltoStartCheckUpdate(void);

/** Returns when the check has ended, or at once when none runs or a callback is the caller. */
KELTO_API void KeltoWaitUpdateComplete(void);

/** The updates that the check has found for one host: their number, and a list getter. KELTO_NO_UPDATE_INFO, with
 *  nothing written, when it found none. An unknown specifier, and that of "Others", has an empty list. */
KELTO_API int32_t KeltoGetCountOfUpdateExtByProduct(const char* specifier, int32_t* count);
KELTO_API int32_t KeltoGetUpdateInfoByProduct(const char* specifier, uint32_t capacity, KeltoUpdateInfo* updates);

/** KELTO_E_FAILED, with nothing written, when no update is known for the extension. */
KELTO_API int32_t KeltoGetUpdateInfoByExtId(int32_t handle, KeltoUpdateInfo* update);

/** Downloads the update that the check found and installs it without a question; it has to be the same extension from
 *  the same publisher. `callbacks` may be NULL; only its progress function is used, which can cancel the download.
 *  An address that names no package is opened in the browser. KELTO_OK also when no update is known. */
KELTO_API int32_t KeltoUpdateExtension(int32_t handle, const KeltoCallbacks* callbacks);

/** The same without the install. Unless it fails, `localPath`, of KELTO_PATH_SIZE bytes, receives the path of the
 *  package, or an empty text when nothing was downloaded. The next KeltoInit deletes the file. */
KELTO_API int32_t KeltoDownloadUpdateExtension(int32_t handle, const KeltoCallbacks* callbacks, char* localPath);

/* ---- The current user's records of what was acquired from the store ---- */

/** Adds the record, or replaces that of the same `bazloId`, whose `bundleId` stays as it was first saved. */
KELTO_API int32_t KeltoSaveEntitlementInfo(const KeltoEntitlementInfo* entitlement);

/** Without such a record, every field but `bazloId` is empty and the status is KELTO_OK. */
KELTO_API int32_t KeltoGetEntitlementInfo(const char* bazloId, KeltoEntitlementInfo* entitlement);

/** `bazloIds` has KELTO_STORE_IDS_SIZE elements. It receives as many identifiers as fit, followed by -1. */
KELTO_API int32_t KeltoGetBazloExtensionIds(int32_t* bazloIds);

/** The installed extension that the record stands for. KELTO_E_DB_NO_ROW, with nothing written, when there is none. */
KELTO_API int32_t KeltoGetExtensionHandleByBazloId(int32_t bazloId, int32_t* handle);

/** Removes that extension, if it is installed, as KeltoRemoveExtension does, and then the record. The record stays when
 *  the removal fails. */
KELTO_API int32_t KeltoRemoveBazloExtension(int32_t bazloId, const KeltoStateCallbacks* callbacks);

/* ---- Named settings, which all users of the machine share. "DBVersion", "KeltoCoreLibVersion", "pdbTimeV2" and
 *      "ondriconfigversion" are the library's own; any other key is the caller's ---- */

/** A key that was never set has an empty value. KELTO_E_BUFFER_TOO_SMALL, with nothing written, when it does not fit.
 */
KELTO_API int32_t KeltoGetConfigValueByKey(const char* key, uint32_t size, char* buffer);

/** Adds the setting or replaces its value. */
KELTO_API int32_t KeltoUpdateConfigValueByKey(const char* key, const char* value);

#ifdef __cplusplus
}
#endif

#endif
