// The caller's records of installations from the store that failed. The library only keeps them.
//
// These functions pass std::string, so the caller has to use the same C++ library as Kelto. Each waits for other calls
// as those of kelto.h do, and returns KELTO_OK, or KELTO_E_FAILED for any failure, a NULL pointer included.
#pragma once

#include <kelto/kelto.h>

#include <string>

/// `CorvaneId` and `ExtensionId` are the key. What the other fields mean is up to the caller.
struct SFailedExtension {
    /// The store account.
    std::string CorvaneId;
    /// The store's identifier of the extension.
    std::string ExtensionId;
    int32_t Reason = 0;
    int32_t RetryTimeLast = 0;
    int32_t RetryTimePrevious = 0;
    bool InstallationFailure = false;
    std::string PPQuit;
};

extern "C" {

/// Adds the record, or replaces the one that has its key.
KELTO_API int32_t KeltoSaveFailedExtensionIntoDB(const SFailedExtension* record);

/// Reads the record that has the key of `key`. It is a failure when there is none.
KELTO_API int32_t KeltoGetFailedExtensionFromDB(const SFailedExtension* key, SFailedExtension* record);

/// Deletes the record that has the key of `key`. It is no failure when there is none.
KELTO_API int32_t KeltoRemoveFailedExtensionFromDB(const SFailedExtension* key);

/// The number of the account's records. It is a failure, which leaves `*count` as it was, when there is none.
KELTO_API int32_t KeltoGetCountFailedExtensionFromDB(std::string corvaneId, int32_t* count);

/// Writes the `ExtensionId` of each of the account's records as a number: its leading digits, or 0. It writes at most
/// as many as KeltoGetCountFailedExtensionFromDB last reported for the account in this process (none when it has not,
/// or when that call failed), so a record that another process saves in between is left out, not written past the end.
KELTO_API int32_t KeltoGetFailedExtensionListFromDB(std::string corvaneId, int32_t* extensionIds);
}
