#include "Catalogue/Transaction.h"

#include "Catalogue/KeltoDBWrapper.h"

namespace CORVANE_KELTO {

CTransaction::CTransaction() : m_status(catalogue().beginTransaction()), m_open(m_status == kOk) {}

CTransaction::~CTransaction()
{
    if (m_open)
        catalogue().rollbackTransaction();
}

int CTransaction::status() const
{
    return m_status;
}

int CTransaction::commit()
{
    if (std::exchange(m_open, false))
        m_status = catalogue().endTransaction();
    return m_status;
}

} // namespace CORVANE_KELTO
