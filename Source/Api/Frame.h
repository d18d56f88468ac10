// What stands around the body of every exported function.
#pragma once

#include "Manager/ExtensionManager.h"
#include "Records/Status.h"
#include "Util/Context.h"
#include "Util/ProcessMutex.h"
#include "Util/ProgressRun.h"

#include <kelto/kelto.h>

#include <shared_mutex>

namespace CORVANE_KELTO {

/// Logs the exception that is being handled.
void logEscapedException(const char* exportName) noexcept;

/// Lets no exception out: it is logged, and the answer is `afterException`. For the exports that take no process lock.
template <class Result, class Body>
Result guardedCall(const char* exportName, Result afterException, const Body& body) noexcept
{
    try {
        return body();
    } catch (...) {
        logEscapedException(exportName);
        return afterException;
    }
}

/// At the end of the outermost exported call on a thread, what the call kept for a while is gone, and the journal of
/// it goes too.
class CEndOfTemporaries {
public:
    CEndOfTemporaries() { ++t_depth; }
    ~CEndOfTemporaries()
    {
        if (--t_depth == 0 && context().endTemporaries)
            context().endTemporaries();
    }
    CEndOfTemporaries(const CEndOfTemporaries&) = delete;
    CEndOfTemporaries& operator=(const CEndOfTemporaries&) = delete;

private:
    static inline thread_local int t_depth = 0;
};

/// Runs a body that returns a status under the process lock, as one operation whose progress never goes back, and lets
/// no exception out.
template <class Body>
int lockedCall(const char* exportName, const Body& body) noexcept
{
    return guardedCall(exportName, kUnexpected, [&]() -> int {
        const CKeltoProcessMutex lock(exportName);
        const CProgressRun operation;
        const CEndOfTemporaries temporaries;
        return body();
    });
}

/// The same, after an answer of kNullArgument when one of the pointers is null.
template <class Body>
int lockedCall(const char* exportName, std::initializer_list<const void*> required, const Body& body) noexcept
{
    return lockedCall(exportName, [&]() -> int {
        for (const void* pointer : required) {
            if (!pointer)
                return kNullArgument;
        }
        return body();
    });
}

/// True, after a log line, when the thread is inside a callback of an operation. A function that changes the machine
/// is refused there: it would clear the operation's return data and change catalogue rows and files under its feet, so
/// that the catalogue lost track of what the outer operation placed.
bool refusedInCallback(const char* exportName) noexcept;

/// lockedCall for a function that changes the machine: from a callback it answers kInCallback and does nothing.
template <class Body>
int changingCall(const char* exportName, const Body& body) noexcept
{
    return refusedInCallback(exportName) ? kInCallback : lockedCall(exportName, body);
}

template <class Body>
int changingCall(const char* exportName, std::initializer_list<const void*> required, const Body& body) noexcept
{
    return refusedInCallback(exportName) ? kInCallback : lockedCall(exportName, required, body);
}

/// KeltoTerminate holds this alone while it frees the manager and the catalogue. An export that uses either without the
/// process lock holds it shared, through holdOffTeardown().
std::shared_mutex& teardownLock();
std::shared_lock<std::shared_mutex> holdOffTeardown();

inline CExtensionManager& manager()
{
    return CExtensionManager::getInstance();
}

} // namespace CORVANE_KELTO
