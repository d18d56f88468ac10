// Starting and stopping the library, and reading what a call has left behind.
#include "Api/Frame.h"
#include "Catalogue/KeltoDBWrapper.h"
#include "Package/SignatureValidator.h"
#include "Product/DownloadOndriConfig.h"
#include "Util/Context.h"
#include "Util/ElevatedFileOperationClient.h"
#include "Util/LaterRemovals.h"
#include "Util/Log.h"
#include "Util/WebTransfer.h"

using namespace CORVANE_KELTO;

namespace {

/// A transfer that is nearly done may finish, so that a caller who ends soon after the start still gets a fresh product
/// configuration now and then; the caller is leaving, though, and no server may hold it up.
constexpr std::chrono::milliseconds kTransferGrace(700);

void waitForTransfers()
{
    if (CExtensionManager::waitForBackgroundThreads(kTransferGrace))
        return;
    const CStoppedWebTransfers stopped;
    CExtensionManager::waitForBackgroundThreads();
}

/// False, with nothing freed, when another caller has started a background thread since the wait.
bool freeEverything(const char* exportName)
{
    const CKeltoProcessMutex lock(exportName);
    const std::unique_lock alone(teardownLock());
    if (CExtensionManager::isBackgroundThreadRunning())
        return false;
    CElevatedFileOperationClient::destroyInstance();
    CKeltoDBWrapper::destroyInstance();
    destroyLogger();
    CExtensionManager::destroyInstance();
    CSignatureValidator::unloadLibrary();
    return true;
}

} // namespace

int32_t KeltoInit(const char* locale, void*, const KeltoInitInfo* info)
{
    return changingCall(__func__, {locale}, [&] { return manager().init(locale, info); });
}

int32_t KeltoTerminate()
{
    return guardedCall(__func__, kOk, [exportName = __func__] {
        if (CKeltoProcessMutex::isHeldByThisThread()) {
            KELTO_ERROR("KeltoTerminate: ignored, because the operation that is calling back still needs the library!");
            return kOk;
        }
        // The update check needs the process lock for its last step, so the wait comes before that lock.
        do {
            waitForTransfers();
            CLaterRemovals::waitForAll();
        } while (!freeEverything(exportName));
        // Its download runs on while the caller works, so only now is it known whether it failed.
        if (const std::string failure = CDownloadOndriConfig::getInstance().takeFailure(); !failure.empty())
            context().tellWarning(failure);
        return kOk;
    });
}

const char* KeltoGetMessage(int32_t status)
{
    return status < 0 ? "fail" : "succeed";
}

const char* KeltoGetReturnData(const char* key)
{
    return guardedCall<const char*>(__func__, nullptr, [&]() -> const char* {
        if (key)
            return context().getReturnData(key);
        KELTO_ERROR("getReturnData: NULL pointer!");
        return nullptr;
    });
}
