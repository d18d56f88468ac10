#pragma once

#include "Catalogue/KeltoDBWrapper.h"

namespace CORVANE_KELTO {

/// An extension's basic record, as the getters read it. The catalogue does not mind an unknown handle: it is the empty
/// list of products that tells.
struct SCatalogueEntry {
    /// kOk, the catalogue's failure, or kNoSuchExtension.
    static int check(int handle)
    {
        const SCatalogueEntry entry(handle);
        return entry.m_status < 0 ? entry.m_status : entry.strictStatus();
    }

    explicit SCatalogueEntry(int handle) { m_status = catalogue().getExtBasicInfoById(handle, info, m_productIds); }

    /// Every getter insists on an extension that exists: an empty record would read as one that is signed by the
    /// maker, has no files and requires nothing.
    int strictStatus() const { return m_productIds.empty() ? kNoSuchExtension : m_status; }

    SExtBasicInfo info;

private:
    std::vector<int> m_productIds;
    int m_status;
};

} // namespace CORVANE_KELTO
