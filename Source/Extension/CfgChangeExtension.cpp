#include "Extension/CfgChangeExtension.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Log.h"

namespace CORVANE_KELTO {

int CCfgChangeExtension::loadConfigChanges(bool fromCatalogue, CCfgChangeList& changes) const
{
    SExtBasicInfo installed;
    std::vector<int> productIds;
    if (fromCatalogue)
        KELTO_PASS(catalogue().getExtBasicInfoById(m_extId, installed, productIds));
    const std::string& block = fromCatalogue ? installed.ConfigChanges : m_lbdInfo.ConfigChanges;
    return block.empty() ? kOk : changes.parse(block);
}

int CCfgChangeExtension::checkPackage(const std::string& folder)
{
    KELTO_PASS(COrdinaryExtension::checkPackage(folder));
    CCfgChangeList changes;
    return loadConfigChanges(false, changes);
}

int CCfgChangeExtension::loadKeptEntries(CKeptHostEntries& kept) const
{
    KELTO_TRY(kept.load(), "CCfgChangeExtension: the host entries kept for extension %s cannot be read, status = %d!",
              getExtName());
    return kOk;
}

int CCfgChangeExtension::postProcessForInstall()
{
    if (m_enableOnInstall)
        return postProcessForEnable();
    // Nothing is applied, and a removal must not take this for a version that never kept what it found.
    CKeptHostEntries kept(appliedPackageCopy(), getExtName(), files());
    KELTO_PASS(loadKeptEntries(kept));
    return kept.create();
}

int CCfgChangeExtension::postProcessForEnable()
{
    CCfgChangeList changes;
    std::vector<CProductBase*> products;
    CKeptHostEntries kept(appliedPackageCopy(), getExtName(), files());
    KELTO_PASS(loadConfigChanges(false, changes));
    KELTO_PASS(getSupportedProductsForConfigrationChanges(false, products));
    KELTO_PASS(loadKeptEntries(kept));
    SEditScope scope = editScope();
    scope.kept = &kept;
    CHeldPlaces held(replaced());
    scope.held = &held;
    return changes.applyChanges(products, scope);
}

int CCfgChangeExtension::postProcessForUninstall()
{
    CCfgChangeList changes;
    std::vector<CProductBase*> products;
    CKeptHostEntries kept(appliedPackageCopy(), getExtName(), files());
    KELTO_PASS(loadConfigChanges(true, changes));
    KELTO_PASS(getSupportedProductsForConfigrationChanges(true, products));
    KELTO_PASS(loadKeptEntries(kept));
    SEditScope scope = editScope();
    scope.kept = &kept;
    CHeldPlaces held(replaced());
    scope.held = &held;
    return changes.revertChanges(products, scope);
}

} // namespace CORVANE_KELTO
