#include "Api/Frame.h"

#include "Util/Log.h"

#include <Poco/Exception.h>

namespace CORVANE_KELTO {
namespace {

std::string currentExceptionText()
{
    try {
        throw;
    } catch (const Poco::Exception& error) {
        return error.displayText();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

void logEscapedException(const char* exportName) noexcept
{
    try {
        KELTO_ERROR("%s: caught an exception: %s", exportName, currentExceptionText());
    } catch (const std::bad_alloc&) {
        // Without memory for the line, the status has to tell.
    }
}

bool refusedInCallback(const char* exportName) noexcept
{
    // Only a callback runs on a thread that holds the process lock and then enters the interface again.
    if (!CKeltoProcessMutex::isHeldByThisThread())
        return false;
    try {
        KELTO_ERROR("%s: refused, because it changes the machine and was called from a callback of an operation that "
                    "is still running!",
                    exportName);
    } catch (const std::bad_alloc&) {
        // The status tells.
    }
    return true;
}

std::shared_mutex& teardownLock()
{
    static std::shared_mutex lock;
    return lock;
}

std::shared_lock<std::shared_mutex> holdOffTeardown()
{
    // In a callback the process lock does that already, and the catalogue may be locked, which must come second.
    return CKeltoProcessMutex::isHeldByThisThread() ? std::shared_lock<std::shared_mutex>()
                                                    : std::shared_lock(teardownLock());
}

} // namespace CORVANE_KELTO
