#include "Util/ProcessMutex.h"

#include "Util/Log.h"

namespace CORVANE_KELTO {

CKeltoProcessMutex::CKeltoProcessMutex(const std::string& functionName) : m_mutex("KeltoProcessMutex")
{
    if (m_mutex.tryLock())
        return;
    KELTO_WARNING("CKeltoProcessMutex::CKeltoProcessMutex has locked in function: %s.", functionName);
    m_mutex.lock();
}

} // namespace CORVANE_KELTO
