/* The enumerations and callback tables of kelto.h. */
#ifndef KELTO_TYPES_H
#define KELTO_TYPES_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** What is known of a package's signer. */
enum KeltoSignatureType {
    KELTO_SIGNATURE_UNDETERMINED = -1, /**< signed, but the system's trusted roots could not be read */
    KELTO_SIGNATURE_MAKER = 0,         /**< signed by the maker of the hosts */
    KELTO_SIGNATURE_TRUSTED = 1,       /**< signed by a trusted third party */
    KELTO_SIGNATURE_UNTRUSTED = 2,     /**< signed by a third party that is not trusted */
    KELTO_SIGNATURE_INVALID = 3,       /**< fails verification; never installed */
    KELTO_SIGNATURE_NONE = 4,          /**< not signed */
    KELTO_SIGNATURE_REVOKED = 5        /**< the certificate is revoked; never installed */
};

/** The kind of an extension. */
enum KeltoSpecialType {
    KELTO_KIND_ORDINARY = 0,            /**< files, and perhaps changes to a host's configuration */
    KELTO_KIND_PLUGIN_ALL_USERS = 1,    /**< a plug-in that is placed once and that each user can switch off */
    KELTO_KIND_PLUGIN_CURRENT_USER = 2, /**< a plug-in of one user */
    KELTO_KIND_HTML = 3                 /**< an HTML extension */
};

/** What a progress report is about. Within one call, the percentages of a phase never go down. */
enum KeltoPhase {
    KELTO_PHASE_INIT = 1,
    KELTO_PHASE_INSTALL = 2,
    KELTO_PHASE_ENABLE = 3,
    KELTO_PHASE_DISABLE = 4,
    KELTO_PHASE_UNINSTALL = 5,
    KELTO_PHASE_DOWNLOAD = 7
};

/** The operation that needs a host to be closed. */
enum KeltoOperation {
    KELTO_OPERATION_INSTALL = 0,
    KELTO_OPERATION_ENABLE = 1,
    KELTO_OPERATION_DISABLE = 2,
    KELTO_OPERATION_UNINSTALL = 3
};

/* Callbacks run on the thread that called the library and may call its getters, but nothing that changes the machine
 * (kelto.h lists both). Their texts are UTF-8 and valid only during the call. Any of them may be NULL. */

/** `phase` is a KeltoPhase, `percent` 0 to 100. True cancels a download; in every other phase the answer is ignored. */
typedef bool (*KeltoProgressFn)(void* context, int32_t phase, int32_t percent);

/** False refuses the licence. NULL accepts it. */
typedef bool (*KeltoConfirmLicenseFn)(void* context, const char* eula, const char* eulaHref, const char* displayName,
                                      const char* descHref, const char* descSource, const char* descText);

/** False keeps the version of `displayName` that is installed. NULL replaces it. */
typedef bool (*KeltoConfirmConflictFn)(void* context, const char* displayName);

/** Asked for KELTO_SIGNATURE_UNTRUSTED and KELTO_SIGNATURE_NONE. False refuses the package. NULL accepts it. */
typedef bool (*KeltoConfirmSignatureFn)(void* context, int32_t signatureType, const char* signerCommonName,
                                        const char* signerDistinguishedName);

/** `runningHosts` are display names joined by ", "; `operation` is a KeltoOperation. 0 makes the library look again;
 *  any other answer, or NULL, ends the operation. The library closes no host itself. */
typedef int32_t (*KeltoForceQuitFn)(void* context, int32_t operation, const char* runningHosts);

/** For KeltoInit. The library copies it. `progress` is also told 75 whenever a later call lists the hosts again, so
 *  `context` has to stay valid until KeltoTerminate. */
typedef struct KeltoInitInfo {
    void* context;
    KeltoProgressFn progress;
    void* reserved;
} KeltoInitInfo;

/** For installs and updates. It is not used after the call. */
typedef struct KeltoCallbacks {
    void* context;
    KeltoProgressFn progress;
    KeltoConfirmLicenseFn confirmLicense;
    KeltoConfirmConflictFn confirmConflict;
    KeltoConfirmSignatureFn confirmSignature;
    void* reserved[2];
    KeltoForceQuitFn forceQuit;
} KeltoCallbacks;

/** For enabling, disabling and removing. It is not used after the call. */
typedef struct KeltoStateCallbacks {
    void* context;
    KeltoProgressFn progress;
    KeltoForceQuitFn forceQuit;
} KeltoStateCallbacks;

#ifdef __cplusplus
}
#endif

#endif
