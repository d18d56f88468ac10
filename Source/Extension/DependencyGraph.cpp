#include "Extension/DependencyGraph.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Records/Status.h"
#include "Util/Log.h"

#include <algorithm>

namespace CORVANE_KELTO {

void CKeltoExtLight::increaseLevel(int atLeast)
{
    m_level = std::max(m_level, atLeast);
}

int CExtensionListWrapper::build(int extId)
{
    bool isNew = false;
    return getAllDependency(findOrAddExtLight(extId, isNew));
}

CKeltoExtLight& CExtensionListWrapper::findOrAddExtLight(int extId, bool& isNew)
{
    const auto [entry, added] = m_nodes.try_emplace(extId, extId);
    if (added)
        m_inOrderFound.push_back(&entry->second);
    isNew = added;
    return entry->second;
}

/// A dependent's level is final when it is added, because all that require it have been walked by then.
int CExtensionListWrapper::getAllDependency(CKeltoExtLight& node)
{
    std::vector<int> dependentIds;
    KELTO_TRY(catalogue().getDependentExtensions(node.extId(), dependentIds),
              "CExtensionBase::getAllDependency: getDependentExtensions() failed for extId %d, status = %d!",
              node.extId());
    for (const int id : dependentIds) {
        bool isNew = false;
        CKeltoExtLight& dependent = findOrAddExtLight(id, isNew);
        if (isNew)
            KELTO_TRY(getAllDependency(dependent),
                      "CExtensionBase::getAllDependency: getAllDependency() failed for extId %d, status = %d!", id);
        node.addDependent(dependent);
    }
    return kOk;
}

std::vector<int> CExtensionListWrapper::dependentsFirst() const
{
    auto nodes = m_inOrderFound;
    std::stable_sort(nodes.begin(), nodes.end(), CKeltoExtLight::lessByLevel);
    std::vector<int> ids;
    for (const CKeltoExtLight* node : nodes)
        ids.push_back(node->extId());
    return ids;
}

} // namespace CORVANE_KELTO
