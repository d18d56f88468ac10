// What the library keeps for its caller without looking into it: store records, failed installations and settings.
#include "Api/Answers.h"
#include "Api/Frame.h"
#include "Catalogue/KeltoDBWrapper.h"

#include <kelto/failed_installations.hpp>

using namespace CORVANE_KELTO;

namespace {

/// The failed-installation functions have one status for every failure. `loggedName` is not always their own.
int failedOrOk(const char* loggedName, int status)
{
    if (status >= 0)
        return kOk;
    KELTO_ERROR("%s failed, status = %d!", loggedName, status);
    return kFailed;
}

} // namespace

int32_t KeltoSaveEntitlementInfo(const KeltoEntitlementInfo* entitlement)
{
    return changingCall(__func__, {entitlement}, [&] { return catalogue().MPSaveEntitlementInfo(*entitlement); });
}

int32_t KeltoGetEntitlementInfo(const char* bazloId, KeltoEntitlementInfo* entitlement)
{
    return lockedCall(__func__, {bazloId, entitlement},
                      [&] { return catalogue().MPGetEntitlementInfo(bazloId, *entitlement); });
}

int32_t KeltoGetBazloExtensionIds(int32_t* bazloIds)
{
    return lockedCall(__func__, {bazloIds}, [&] { return catalogue().MPGetBazloExtensionIds(bazloIds); });
}

int32_t KeltoGetExtensionHandleByBazloId(int32_t bazloId, int32_t* handle)
{
    return lockedCall(__func__, {handle}, [&] {
        int found = -1;
        KELTO_PASS(catalogue().MPGetExtensionHandleByBazloId(bazloId, found));
        if (found == -1)
            return kNoSuchExtension;
        *handle = found;
        return kOk;
    });
}

int32_t KeltoSaveFailedExtensionIntoDB(const SFailedExtension* record)
{
    // Refused from a callback, as every function that changes the machine, with the one status of these.
    if (refusedInCallback(__func__))
        return kFailed;
    return lockedCall(__func__, [&] {
        return failedOrOk("KeltoSaveFailedExtensionFromDB",
                          record ? CExtensionManager::saveFailedExtension(*record) : kNullArgument);
    });
}

int32_t KeltoGetFailedExtensionFromDB(const SFailedExtension* key, SFailedExtension* record)
{
    return lockedCall(__func__, [&] {
        return failedOrOk("KeltoGetFailedExtensionFromDB",
                          key && record ? CExtensionManager::getFailedExtension(*key, *record) : kNullArgument);
    });
}

int32_t KeltoRemoveFailedExtensionFromDB(const SFailedExtension* key)
{
    // Refused from a callback, as every function that changes the machine, with the one status of these.
    if (refusedInCallback(__func__))
        return kFailed;
    return lockedCall(__func__, [&] {
        return failedOrOk("KeltoRemoveFailedExtensionFromDB",
                          key ? CExtensionManager::removeFailedExtension(*key) : kNullArgument);
    });
}

int32_t KeltoGetCountFailedExtensionFromDB(std::string corvaneId, int32_t* count)
{
    return lockedCall(__func__, [&] {
        return failedOrOk("KeltoGetFailedExtensionListFromDB",
                          count ? CExtensionManager::getCountFailedExtensions(corvaneId, *count) : kNullArgument);
    });
}

int32_t KeltoGetFailedExtensionListFromDB(std::string corvaneId, int32_t* extensionIds)
{
    return lockedCall(__func__, [&] {
        return failedOrOk("KeltoGetFailedExtensionListFromDB",
                          extensionIds ? CExtensionManager::getFailedExtensionList(extensionIds, corvaneId)
                                       : kNullArgument);
    });
}

int32_t KeltoGetConfigValueByKey(const char* key, uint32_t size, char* buffer)
{
    if (!key || !buffer)
        return kNullArgument;
    return lockedCall(__func__, [&] {
        std::string value;
        KELTO_PASS(catalogue().getConfigValueByKey(key, value));
        return giveText(value, size, buffer);
    });
}

int32_t KeltoUpdateConfigValueByKey(const char* key, const char* value)
{
    if (!key || !value)
        return kNullArgument;
    return changingCall(__func__, [&] { return catalogue().updateConfigValueByKey(key, value); });
}
