// The caller's records of installations from the store that failed.
#include "Catalogue/KeltoDBWrapper.h"
#include "Manager/ExtensionManager.h"
#include "Util/Log.h"

#include <algorithm>
#include <map>

namespace CORVANE_KELTO {
namespace {

/// The caller's array for an account has room for the last count that this process reported for it, and no more: a
/// record that another process saves meanwhile must not be written past its end. Guarded by the process lock.
std::map<std::string, int>& reportedCounts()
{
    static std::map<std::string, int> counts;
    return counts;
}

int hideStatus(const char* operation, int status)
{
    if (status >= 0)
        return kOk;
    KELTO_ERROR("CExtensionManager::%s failed, status = %d!", operation, status);
    return kFailed;
}

} // namespace

int CExtensionManager::saveFailedExtension(const SFailedExtension& record)
{
    return hideStatus("saveFailedExtension", catalogue().saveFailedExtension(record));
}

int CExtensionManager::getFailedExtension(const SFailedExtension& key, SFailedExtension& record)
{
    return hideStatus("getFailedExtension", catalogue().getFailedExtensions(key, record));
}

int CExtensionManager::removeFailedExtension(const SFailedExtension& key)
{
    return hideStatus("removeFailedExtension", catalogue().removeFailedExtension(key));
}

int CExtensionManager::getCountFailedExtensions(const std::string& corvaneId, int& count)
{
    int found = 0;
    const int status = catalogue().getCountFailedExtensions(found, corvaneId);
    // A failure leaves the caller's number as it was, so nothing is known of the room that it has.
    reportedCounts()[corvaneId] = status == kOk ? found : 0;
    if (status == kOk)
        count = found;
    return hideStatus("getFailedExtensionList", status);
}

int CExtensionManager::getFailedExtensionList(int* extensionIds, const std::string& corvaneId)
{
    const auto reported = reportedCounts().find(corvaneId);
    const size_t room = reported == reportedCounts().end() ? 0 : static_cast<size_t>(reported->second);
    std::vector<int> all;
    const int status = catalogue().getFailedExtensionList(all, corvaneId);
    if (status == kOk)
        std::copy_n(all.begin(), std::min(room, all.size()), extensionIds);
    return hideStatus("getFailedExtensionList", status);
}

} // namespace CORVANE_KELTO
