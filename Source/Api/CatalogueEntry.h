#pragma once

#include "Catalogue/KeltoDBWrapper.h"

namespace CORVANE_KELTO {

/// An extension's basic record, as the getters read it. The catalogue does not mind an unknown handle: it is the empty
/// list of products that tells.
struct SCatalogueEntry {
    explicit SCatalogueEntry(int handle) { m_status = catalogue().getExtBasicInfoById(handle, info, m_productIds); }

    /// For the getters that insist on an extension that exists.
    int strictStatus() const { return m_productIds.empty() ? kNoSuchExtension : m_status; }
    /// For those that answer for an unknown handle from an empty record.
    int lenientStatus() const { return m_status < 0 ? strictStatus() : kOk; }

    SExtBasicInfo info;

private:
    std::vector<int> m_productIds;
    int m_status;
};

} // namespace CORVANE_KELTO
