// The thread that looks for updates, and the wait for the library's threads.
#include "Catalogue/KeltoDBWrapper.h"
#include "Manager/ExtensionManager.h"
#include "Product/DownloadOndriConfig.h"
#include "Product/Product.h"
#include "Product/VirtualProduct.h"
#include "Util/BackgroundThread.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/ProcessMutex.h"

namespace CORVANE_KELTO {
namespace {

struct SUpdateCheck final : Poco::Runnable {
    void run() override { CExtensionManager::getInstance().initUpdateInfo(); }

    CBackgroundThread thread;
    /// A later caller must not be told that no check runs while the first is still starting it.
    std::once_flag firstCall;
};

SUpdateCheck& updateCheck()
{
    // Never destroyed, as its thread may outlive main(); not on the heap, where it would outlive an unloaded library.
    alignas(SUpdateCheck) static std::byte room[sizeof(SUpdateCheck)];
    static auto* const instance = new (room) SUpdateCheck;
    return *instance;
}

std::mutex g_checkInProgress;

/// The products themselves may be replaced while the check waits for a server.
struct SProductToCheck {
    int id;
    std::string displayName;
};

int checkProducts(UpdateTable& table, const std::vector<SProductToCheck>& products)
{
    int status = kOk;
    for (const SProductToCheck& product : products) {
        if (CBackgroundThread::isProcessExiting())
            break;
        status = CExtensionUpdate::initUpdateInfobyProduct(table, product.id);
        if (status < 0 && product.id == kVirtualProductId)
            break;
        KELTO_LOG_FAILURE(
            status, "CExtensionManager::initUpdateInfo, failed to initUpdateInfobyProduct for product %s, status is %d",
            product.displayName);
    }
    return status;
}

} // namespace

bool CExtensionManager::startCheckUpdate()
{
    SUpdateCheck& check = updateCheck();
    std::call_once(check.firstCall, [&] {
        if (!context().canAccessInternet() || !context().canCheckUpdate())
            return;
        KELTO_DEBUG("The thread of checking update is starting");
        check.thread.start(check);
    });
    return !check.thread.isRunning();
}

void CExtensionManager::initUpdateInfo()
{
    const std::unique_lock alone(g_checkInProgress, std::try_to_lock);
    if (!alone)
        return;

    std::vector<SProductToCheck> products;
    {
        const CKeltoProcessMutex lock("CExtensionManager::initUpdateInfo");
        m_updateTable.clear();
        if (const CVirtualProduct* product = getVirtualProduct())
            products.push_back({product->ProdID, product->getDisplayName()});
        for (const CProduct* product : getProductList())
            products.push_back({product->ProdID, product->getDisplayName()});
    }

    const int status = checkProducts(m_updateTable, products);
    if (status < 0)
        KELTO_DEBUG("CExtensionManager::initUpdateInfo failed, status = %d", status);
    KELTO_DEBUG("the thread of checking update completed, status = %d", status);
}

int CExtensionManager::getUpdateInfo(const std::string& specifier, std::vector<KeltoUpdateInfo>& records) const
{
    int productId = -1;
    KELTO_PASS(catalogue().getProductIdBySpecifier(specifier, productId));
    // The check keeps the virtual product's updates under its identifier 0, so only "no product" is left out.
    if (productId < kVirtualProductId)
        return kOk;
    return CExtensionUpdate::getUpdateInfoByProduct(m_updateTable, productId, records);
}

void CExtensionManager::waitForUpdateCheck()
{
    updateCheck().thread.wait();
}

void CExtensionManager::waitForBackgroundThreads()
{
    waitForUpdateCheck();
    CDownloadOndriConfig::getInstance().wait();
}

bool CExtensionManager::waitForBackgroundThreads(std::chrono::milliseconds timeLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    const bool checkEnded = updateCheck().thread.wait(left());
    return CDownloadOndriConfig::getInstance().wait(left()) && checkEnded;
}

bool CExtensionManager::isBackgroundThreadRunning()
{
    return updateCheck().thread.isRunning() || CDownloadOndriConfig::getInstance().isRunning();
}

} // namespace CORVANE_KELTO
