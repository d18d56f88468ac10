#include "Extension/CfgChangeExtension.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Product/Product.h"
#include "Util/Context.h"
#include "Util/Log.h"

#include <Poco/String.h>

#include <algorithm>

namespace CORVANE_KELTO {

int CCfgChangeExtension::checkPackage(const std::string& folder)
{
    KELTO_PASS(COrdinaryExtension::checkPackage(folder));
    CCfgChangeList changes;
    if (m_lbdInfo.ConfigChanges.empty())
        return kOk;
    KELTO_PASS(changes.parse(m_lbdInfo.ConfigChanges, m_lbdInfo.ConfigChangesLine, m_lbdInfo.ConfigChangesColumn));
    // A token that the install knows, of a host, of the machine or of the package, was meant to be put in.
    const std::vector<CProduct*> hosts = m_host.getProductList();
    CCfgChangeList::warnOfTokens(m_lbdInfo.ConfigChanges, [&](const std::string& name) {
        const CMutedReturnData muted; // a name that is no token is no failure here
        std::string value;
        const auto& own = m_lbdInfo.FileTokens;
        return context().tokens.getTokenValue(name, value) >= 0 ||
               std::any_of(
                   own.begin(), own.end(),
                   [&](const SCustomTokenInfo& token) { return Poco::icompare('$' + token.TokenName, name) == 0; }) ||
               std::any_of(hosts.begin(), hosts.end(),
                           [&](const CProduct* product) { return product->getTokenValue(name, value) >= 0; });
    });
    return kOk;
}

/// The changes of the version in place, or with `fromCatalogue` those of the version that the catalogue records, with
/// what that version keeps.
int CCfgChangeExtension::prepare(bool fromCatalogue, SApplied& applied) const
{
    SExtBasicInfo installed;
    std::vector<int> productIds;
    if (fromCatalogue)
        KELTO_PASS(catalogue().getExtBasicInfoById(m_extId, installed, productIds));
    const std::string& block = fromCatalogue ? installed.ConfigChanges : m_lbdInfo.ConfigChanges;
    const std::string& version = fromCatalogue ? installed.ExtVersion : m_lbdInfo.ExtVersion;
    if (!block.empty())
        KELTO_PASS(applied.changes.parse(block));
    KELTO_PASS(getSupportedProductsForConfigrationChanges(fromCatalogue, applied.products));
    applied.kept = std::make_unique<CKeptHostEntries>(appliedPackageCopy(), getExtName(), version, files());
    KELTO_TRY(applied.kept->load(),
              "CCfgChangeExtension: the host entries kept for extension %s cannot be read, status = %d!", getExtName());
    std::vector<std::string> hosts;
    for (const CProductBase* product : applied.products)
        hosts.push_back(product->getProductName());
    applied.kept->describe(block, std::move(hosts));
    return kOk;
}

int CCfgChangeExtension::postProcessForInstall()
{
    if (m_enableOnInstall)
        return postProcessForEnable();
    // Nothing is applied, and a removal must not take this for a version that never kept what it found.
    SApplied applied;
    KELTO_PASS(prepare(false, applied));
    return applied.kept->create();
}

int CCfgChangeExtension::postProcessForEnable()
{
    SApplied applied;
    KELTO_PASS(prepare(false, applied));
    SEditScope scope = editScope();
    scope.kept = applied.kept.get();
    CHeldPlaces held(replaced());
    scope.held = &held;
    return applied.changes.applyChanges(applied.products, scope);
}

int CCfgChangeExtension::postProcessForUninstall()
{
    SApplied applied;
    KELTO_PASS(prepare(true, applied));
    SEditScope scope = editScope();
    scope.kept = applied.kept.get();
    CHeldPlaces held(replaced());
    scope.held = &held;
    KELTO_PASS(applied.changes.revertChanges(applied.products, scope));
    for (const std::string& other : applied.kept->others())
        KELTO_PASS(revertOtherVersion(other));
    return kOk;
}

/// An update that did not reach its commit leaves the newer version's changes in the hosts' files while the catalogue
/// names the older version. What that version kept says what it changed and where, and gives the host its own back.
int CCfgChangeExtension::revertOtherVersion(const std::string& path)
{
    std::unique_ptr<CKeptHostEntries> kept;
    CCfgChangeList changes;
    if (CKeptHostEntries::loadOther(path, files(), kept) < 0 || kept->changes().empty() ||
        changes.parse(kept->changes()) < 0) {
        KELTO_WARNING("CCfgChangeExtension: \"%s\" of another version of %s is not taken out, and stays", path,
                      getExtName());
        return kOk;
    }
    std::vector<CProductBase*> products;
    for (CProduct* product : m_host.getProductList()) {
        const std::vector<std::string>& hosts = kept->hosts();
        if (std::find(hosts.begin(), hosts.end(), product->getProductName()) != hosts.end())
            products.push_back(product);
    }
    KELTO_TRACE("CCfgChangeExtension: taking out what \"%s\" of another version of %s keeps", path, getExtName());
    SEditScope scope = editScope();
    scope.kept = kept.get();
    CHeldPlaces held(replaced());
    scope.held = &held;
    KELTO_PASS(changes.revertChanges(products, scope));
    // For all users, each user's home folder is taken in turn, and what the file keeps for the others waits for them.
    return kept->isEmpty() ? kept->discard() : kOk;
}

} // namespace CORVANE_KELTO
