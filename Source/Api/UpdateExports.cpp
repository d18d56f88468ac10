// Looking for updates, listing them and fetching them.
#include "Api/Answers.h"
#include "Api/Frame.h"

using namespace CORVANE_KELTO;

bool KeltoStartCheckUpdate()
{
    return guardedCall(__func__, true, [] {
        const auto keepAlive = holdOffTeardown();
        return manager().startCheckUpdate();
    });
}

void KeltoWaitUpdateComplete()
{
    // The check needs the process lock. A callback's thread holds it, and would wait for ever.
    if (CKeltoProcessMutex::isHeldByThisThread())
        return;
    guardedCall(__func__, kOk, [] {
        CExtensionManager::waitForUpdateCheck();
        return kOk;
    });
    lockedCall(__func__, [] { return kOk; });
}

int32_t KeltoGetCountOfUpdateExtByProduct(const char* specifier, int32_t* count)
{
    return lockedCall(__func__, {specifier, count}, [&] {
        std::vector<KeltoUpdateInfo> records;
        const int status = manager().getUpdateInfo(specifier, records);
        if (status == kOk)
            *count = static_cast<int32_t>(records.size());
        return status;
    });
}

int32_t KeltoGetUpdateInfoByProduct(const char* specifier, uint32_t capacity, KeltoUpdateInfo* updates)
{
    return lockedCall(__func__, {specifier, updates}, [&] {
        std::vector<KeltoUpdateInfo> records;
        const int status = manager().getUpdateInfo(specifier, records);
        return status == kOk ? giveList(records, capacity, updates) : status;
    });
}

int32_t KeltoGetUpdateInfoByExtId(int32_t handle, KeltoUpdateInfo* update)
{
    return lockedCall(__func__, {update}, [&] {
        if (CExtensionUpdate::findUpdateInfo(manager().updateTable(), handle, *update)) {
            // KeltoUpdateExtension refuses it, and a list of updates would not tell why.
            if (const std::string why = CExtensionUpdate::whyNoDownload(handle); !why.empty())
                context().tellWarning(why);
            return kOk;
        }
        CExtensionUpdate::tellWhyNoUpdate(handle);
        return kFailed;
    });
}

int32_t KeltoUpdateExtension(int32_t handle, const KeltoCallbacks* callbacks)
{
    return changingCall(__func__, [&] {
        std::string path;
        return CExtensionUpdate::updateExtension(manager().updateTable(), handle, callbacks, false, path);
    });
}

int32_t KeltoDownloadUpdateExtension(int32_t handle, const KeltoCallbacks* callbacks, char* localPath)
{
    return changingCall(__func__, {localPath}, [&] {
        std::string path;
        KELTO_PASS(CExtensionUpdate::updateExtension(manager().updateTable(), handle, callbacks, true, path));
        copyStringToBuffer(localPath, KELTO_PATH_SIZE, path);
        return kOk;
    });
}
