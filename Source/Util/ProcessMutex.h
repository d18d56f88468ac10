#pragma once

#include "platform/Machine.h"
#include "platform/NamedMutex.h"

#include <string>

namespace CORVANE_KELTO {

/// The process lock: one holder among all threads and processes of the session, who may take it again. While it is
/// held, the thread's file-system redirection is off. Throws when the system cannot give the lock.
class CKeltoProcessMutex {
public:
    /// `functionName` goes into the log when the caller has to wait.
    explicit CKeltoProcessMutex(const std::string& functionName);
    ~CKeltoProcessMutex();

    /// Outside an export's own frame this means that the export was called from a callback.
    static bool isHeldByThisThread();

private:
    platform::NamedMutex m_mutex;
    platform::RedirectionOff m_redirection;
};

} // namespace CORVANE_KELTO
