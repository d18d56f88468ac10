// The caller's records of installations from the store that failed.
#include "Catalogue/KeltoDBWrapper.h"
#include "Manager/ExtensionManager.h"
#include "Util/Log.h"

namespace CORVANE_KELTO {
namespace {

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
    return hideStatus("getFailedExtensionList", catalogue().getCountFailedExtensions(count, corvaneId));
}

int CExtensionManager::getFailedExtensionList(int* extensionIds, const std::string& corvaneId)
{
    return hideStatus("getFailedExtensionList", catalogue().getFailedExtensionList(extensionIds, corvaneId));
}

} // namespace CORVANE_KELTO
