#pragma once

#include <map>
#include <vector>

namespace CORVANE_KELTO {

/// An extension in a graph of requirements. Its level is above the levels of all that require it.
class CKeltoExtLight {
public:
    explicit CKeltoExtLight(int extId) : m_extId(extId) {}

    int extId() const { return m_extId; }
    void addDependent(const CKeltoExtLight& dependent) { increaseLevel(dependent.m_level + 1); }
    static bool lessByLevel(const CKeltoExtLight* a, const CKeltoExtLight* b) { return a->m_level < b->m_level; }

private:
    void increaseLevel(int atLeast);

    int m_extId;
    int m_level = 0;
};

/// One extension and all that require it, directly or through others.
class CExtensionListWrapper {
public:
    /// Reads the graph from the catalogue.
    int build(int extId);

    /// Every extension stands before those that it requires. A cycle is cut where the walk closed it.
    std::vector<int> dependentsFirst() const;

private:
    CKeltoExtLight& findOrAddExtLight(int extId, bool& isNew);
    int getAllDependency(CKeltoExtLight& node);

    std::map<int, CKeltoExtLight> m_nodes;
    std::vector<const CKeltoExtLight*> m_inOrderFound;
};

} // namespace CORVANE_KELTO
