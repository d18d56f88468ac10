// The exports that change what is installed.
#include "Api/Frame.h"
#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Context.h"
#include "Util/Log.h"

using namespace CORVANE_KELTO;

namespace {

/// Disabling and removing always get a table, and one that the caller cannot change meanwhile.
KeltoStateCallbacks copyOf(const KeltoStateCallbacks* callbacks)
{
    return callbacks ? *callbacks : KeltoStateCallbacks{};
}

/// The body of KeltoRemoveExtension, which KeltoRemoveBazloExtension runs too under its own lock.
int removeExtension(int handle, const KeltoStateCallbacks* callbacks)
{
    const KeltoStateCallbacks table = copyOf(callbacks);
    context().clearReturnData();
    SExtBasicInfo info;
    std::vector<int> productIds;
    KELTO_PASS(catalogue().getExtBasicInfoById(handle, info, productIds));
    const int status = manager().uninstallExtension(handle, &table);
    // Whoever removes an extension that was installed for all users learns who keeps it.
    if (status >= 0)
        CExtensionManager::publishOtherUsersWith(info.ExtName);
    return status;
}

} // namespace

int32_t KeltoInstallExtension(const char* packagePath, const KeltoCallbacks* callbacks, int32_t* handle)
{
    return changingCall(__func__, {packagePath}, [&] {
        // The caller's text may be a piece of the return data.
        const std::string path = packagePath;
        context().clearReturnData();
        const int status = CExtensionManager::installExtension(path, callbacks, handle);
        if (status == kOk) {
            // An update for one user of what was installed for all users leaves the others as they were.
            if (handle)
                CExtensionManager::warnOfOtherUsersVersions(*handle);
            return kOk;
        }

        // The package may be for a host that was installed after the list was made. The second attempt logs each
        // failure again, so the lines say where it begins and ends: the reader is to see one failure, not two.
        KELTO_ERROR("Failed initial installation attempt, reinitializing product list, status = %d!", status);
        KELTO_WARNING("First attempt of the install failed with status %d. The list of hosts is read again and the "
                      "install is tried once more; unless a host came meanwhile, the lines up to the end of the second "
                      "attempt repeat the failure above.",
                      status);
        manager().rebuildProductList();
        KELTO_ERROR("Product list reinitialized - about to retry install");
        context().forgetCauseAndWarnings();
        const int retried = CExtensionManager::installExtension(path, callbacks, handle);
        if (retried == kOk && handle)
            CExtensionManager::warnOfOtherUsersVersions(*handle);
        KELTO_WARNING("Second attempt of the install ended with status %d.", retried);
        return retried;
    });
}

int32_t KeltoInstallExtensionForAll(const char* packagePath, const KeltoCallbacks* callbacks)
{
    return changingCall(__func__, {packagePath}, [&] {
        const std::string path = packagePath;
        context().clearReturnData();
        return manager().installExtensionForAll(path, callbacks);
    });
}

int32_t KeltoRemoveExtension(int32_t handle, const KeltoStateCallbacks* callbacks)
{
    return changingCall(__func__, [&] { return removeExtension(handle, callbacks); });
}

int32_t KeltoRemoveExtensionForAll(const char* name, const KeltoStateCallbacks* callbacks)
{
    return changingCall(__func__, {name}, [&] {
        const KeltoStateCallbacks table = copyOf(callbacks);
        const std::string extName = name;
        context().clearReturnData();
        return manager().removeExtensionForAll(extName, &table);
    });
}

int32_t KeltoEnableExtension(int32_t handle, const KeltoStateCallbacks* callbacks)
{
    return changingCall(__func__, [&] {
        context().clearReturnData();
        return CExtensionManager::enableExtension(handle, callbacks, 0, 100);
    });
}

int32_t KeltoDisableExtension(int32_t handle, const KeltoStateCallbacks* callbacks)
{
    return changingCall(__func__, [&] {
        const KeltoStateCallbacks table = copyOf(callbacks);
        context().clearReturnData();
        const int status = manager().disableExtension(handle, &table);
        // A disable is the current user's alone, also of what was installed for all users.
        SExtBasicInfo info;
        std::vector<int> productIds;
        if (status >= 0 && catalogue().getExtBasicInfoById(handle, info, productIds) == kOk)
            CExtensionManager::publishOtherUsersWith(info.ExtName, true);
        return status;
    });
}

int32_t KeltoRemoveBazloExtension(int32_t bazloId, const KeltoStateCallbacks* callbacks)
{
    return changingCall(__func__, [&] {
        int handle = -1;
        const int found = catalogue().MPGetExtensionHandleByBazloId(bazloId, handle);
        if (found == kDbNoRow) {
            KELTO_DEBUG(
                "KeltoRemoveBazloExtension: The extension( Bazlo id %d ) was removed locally, so just removing the extension from sync-tbl...",
                bazloId);
            return catalogue().MPRemoveBazloExtension(bazloId);
        }
        KELTO_TRY(found,
                  "KeltoRemoveBazloExtension: MPGetExtensionHandleByBazloId() failed for Bazlo id %d, status is %d!",
                  bazloId);

        KELTO_DEBUG("KeltoRemoveBazloExtension: Removing the extension( Bazlo id %d ) from the ext-basic-info-tbl...",
                    bazloId);
        KELTO_TRY(
            removeExtension(handle, callbacks),
            "KeltoRemoveBazloExtension: KeltoRemoveExtension() failed for the extension( Bazlo id %d ), status is %d!",
            bazloId);

        KELTO_DEBUG("KeltoRemoveBazloExtension: Removing the extension( Bazlo id %d ) from the sync-tbl...", bazloId);
        KELTO_TRY(
            catalogue().MPRemoveBazloExtension(bazloId),
            "KeltoRemoveBazloExtension: MPRemoveBazloExtension() failed for the extension( Bazlo id %d ), status is %d!",
            bazloId);
        return kOk;
    });
}

int32_t KeltoMigrationExtensions()
{
    return changingCall(__func__, [] {
        context().clearReturnData();
        KELTO_TRY(manager().refreshProductList(),
                  "KeltoMigrationExtensions: refreshProductList() failed, status is %d!");
        return manager().migrationExtensions();
    });
}
