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

int CCfgChangeExtension::postProcessForEnable()
{
    CCfgChangeList changes;
    std::vector<CProductBase*> products;
    KELTO_PASS(loadConfigChanges(false, changes));
    KELTO_PASS(getSupportedProductsForConfigrationChanges(false, products));
    return changes.applyChanges(products, editScope());
}

int CCfgChangeExtension::postProcessForUninstall()
{
    CCfgChangeList changes;
    std::vector<CProductBase*> products;
    KELTO_PASS(loadConfigChanges(true, changes));
    KELTO_PASS(getSupportedProductsForConfigrationChanges(true, products));
    return changes.revertChanges(products, editScope());
}

} // namespace CORVANE_KELTO
