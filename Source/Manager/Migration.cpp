#include "Manager/ExtensionManager.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Product/Product.h"
#include "Util/Log.h"

#include <set>

namespace CORVANE_KELTO {
namespace {

int reinstall(int extId)
{
    SExtBasicInfo info;
    std::vector<int> productIds;
    KELTO_TRY(catalogue().getExtBasicInfoById(extId, info, productIds),
              "migrationExtensions: getExtBasicInfoById() for %d failed, status is %d!", extId);
    // Another user's extension would be installed for this user, who has never been asked.
    bool isEnabled = false;
    if (info.FilePath.empty() || catalogue().getExtensionStateById(extId, isEnabled) < 0)
        return kOk;
    KELTO_TRY(CExtensionManager::installExtension(info.FilePath, nullptr, nullptr),
              "KeltoMigrationExtensions: installExtension() migration failed for extension %s, status is %d!",
              info.FilePath);
    return kOk;
}

} // namespace

int CExtensionManager::migrationExtensions()
{
    std::vector<std::pair<int, SExtProductInfo>> requirements;
    KELTO_TRY(catalogue().getExtProductInfoList(requirements),
              "migrationExtensions: getExtProductInfoList() failed, status is %d!");

    std::set<int> extIds;
    for (const auto& [extId, requirement] : requirements) {
        for (const CProduct* product : getProductList()) {
            if (product->isProductMatched(requirement) &&
                catalogue().isExtProductMapExists(extId, product->ProdID) == kDbNoRow)
                extIds.insert(extId);
        }
    }
    // One that fails has been logged, stays as it was, and is tried again by the next migration.
    for (const int extId : extIds)
        reinstall(extId);
    return kOk;
}

} // namespace CORVANE_KELTO
