#include "Util/ProcessMutex.h"

#include "Util/Log.h"

namespace CORVANE_KELTO {
namespace {

thread_local int t_takes = 0;

} // namespace

CKeltoProcessMutex::CKeltoProcessMutex(const std::string& functionName) : m_mutex("KeltoProcessMutex")
{
    if (!m_mutex.tryLock()) {
        KELTO_WARNING("CKeltoProcessMutex::CKeltoProcessMutex has locked in function: %s.", functionName);
        m_mutex.lock();
    }
    ++t_takes;
}

CKeltoProcessMutex::~CKeltoProcessMutex()
{
    --t_takes;
}

bool CKeltoProcessMutex::isHeldByThisThread()
{
    return t_takes > 0;
}

} // namespace CORVANE_KELTO
