// The getters for one extension: its state, texts, files and dependencies.
#include "Api/Answers.h"
#include "Api/CatalogueEntry.h"
#include "Api/Frame.h"
#include "Util/Context.h"

using namespace CORVANE_KELTO;

namespace {

using BasicField = std::string SExtBasicInfo::*;
using LocalizedField = std::string SExtL10nInfo::*;

int getBasicText(const char* exportName, int handle, BasicField field, const STextAnswer& answer)
{
    return lockedCall(exportName, [&] {
        if (!answer.isWanted())
            return kNullArgument;
        const SCatalogueEntry entry(handle);
        return entry.strictStatus() < 0 ? answer.fail(entry.strictStatus()) : answer.give(entry.info.*field);
    });
}

int getLocalizedText(const char* exportName, int handle, LocalizedField field, BasicField fallback,
                     const STextAnswer& answer)
{
    return lockedCall(exportName, [&] {
        if (!answer.isWanted())
            return kNullArgument;
        SExtL10nInfo texts;
        const int status = catalogue().getExtL10nInfoByLocale(handle, context().locale, texts);
        if (status < 0 && status != kDbNoRow)
            return answer.fail(status);
        if (!(texts.*field).empty())
            return answer.give(texts.*field);
        const SCatalogueEntry entry(handle);
        return entry.strictStatus() < 0 ? answer.fail(entry.strictStatus()) : answer.give(entry.info.*fallback);
    });
}

} // namespace

int32_t KeltoGetExtensionHandleByName(const char* name, int32_t* handle)
{
    return lockedCall(__func__, {name, handle}, [&] {
        const int status = catalogue().getExtensionHandle(name, *handle);
        if (status != kOk)
            *handle = 0;
        // A name that another user has: the current user is most often not the one that was meant.
        if (const std::string cause = status == kDbNoRow ? CExtensionManager::otherUsersInstead(name) : "";
            !cause.empty())
            context().setReturnData(kKeyCause, cause);
        return status == kDbNoRow ? kNoSuchExtension : status;
    });
}

int32_t KeltoGetExtensionStatus(int32_t handle, int32_t* enabled)
{
    return lockedCall(__func__, {enabled}, [&] {
        const SCatalogueEntry entry(handle);
        *enabled = entry.strictStatus() < 0 ? -1 : entry.info.Enabled != 0;
        return entry.strictStatus();
    });
}

int32_t KeltoGetExtensionName(int32_t handle, uint32_t size, char* buffer, uint32_t* length)
{
    return getBasicText(__func__, handle, &SExtBasicInfo::ExtName, {size, buffer, length});
}

int32_t KeltoGetExtensionVersion(int32_t handle, uint32_t size, char* buffer, uint32_t* length)
{
    return getBasicText(__func__, handle, &SExtBasicInfo::ExtVersion, {size, buffer, length});
}

int32_t KeltoGetExtensionSignatureCommonName(int32_t handle, uint32_t size, char* buffer, uint32_t* length)
{
    return getBasicText(__func__, handle, &SExtBasicInfo::Publisher, {size, buffer, length});
}

int32_t KeltoGetExtensionDisplayName(int32_t handle, uint32_t size, char* buffer, uint32_t* length)
{
    return getLocalizedText(__func__, handle, &SExtL10nInfo::NameResStr, &SExtBasicInfo::ExtName,
                            {size, buffer, length});
}

int32_t KeltoGetExtensionAuthor(int32_t handle, uint32_t size, char* buffer, uint32_t* length)
{
    return getLocalizedText(__func__, handle, &SExtL10nInfo::AuthorResStr, &SExtBasicInfo::AuthorName,
                            {size, buffer, length});
}

int32_t KeltoGetExtensionLicense(int32_t handle, uint32_t size, char* buffer, uint32_t* length)
{
    return getLocalizedText(__func__, handle, &SExtL10nInfo::EULAResStr, &SExtBasicInfo::EULA, {size, buffer, length});
}

int32_t KeltoGetExtensionDescText(int32_t handle, uint32_t size, char* buffer, uint32_t* length)
{
    return getLocalizedText(__func__, handle, &SExtL10nInfo::DescResStr, &SExtBasicInfo::DescText,
                            {size, buffer, length});
}

int32_t KeltoGetExtensionDescFilePath(int32_t handle, uint32_t size, char* buffer, uint32_t* length)
{
    return getLocalizedText(__func__, handle, &SExtL10nInfo::DescSourceResStr, &SExtBasicInfo::DescSource,
                            {size, buffer, length});
}

int32_t KeltoGetExtensionDescHref(int32_t handle, uint32_t size, char* buffer, uint32_t* length)
{
    return getLocalizedText(__func__, handle, &SExtL10nInfo::DescHrefResStr, &SExtBasicInfo::DescHref,
                            {size, buffer, length});
}

int32_t KeltoGetExtensionUIAccess(int32_t handle, uint32_t size, char* buffer, uint32_t* length)
{
    return getLocalizedText(__func__, handle, &SExtL10nInfo::UIAccessResStr, &SExtBasicInfo::UIAccess,
                            {size, buffer, length});
}

int32_t KeltoGetExtensionDescLocalizedText(int32_t handle, uint32_t size, char* buffer, uint32_t* length)
{
    return lockedCall(__func__, [&] {
        if (!buffer && !length)
            return kNullArgument;
        KELTO_PASS(SCatalogueEntry::check(handle));
        std::string text;
        KELTO_PASS(CExtensionManager::getExtensionLocalizedDescription(handle, text));
        if (!buffer)
            return STextAnswer{size, nullptr, length}.give(text);
        std::fill_n(buffer, size, '\0');
        copyStringToBuffer(buffer, size, text);
        return kOk;
    });
}

int32_t KeltoGetExtensionSignatureStatus(int32_t handle, int32_t* type)
{
    return lockedCall(__func__, {type}, [&] {
        const SCatalogueEntry entry(handle);
        KELTO_PASS(entry.strictStatus());
        *type = entry.info.SignatureType;
        return kOk;
    });
}

int32_t KeltoIsEULAUpdated(const char* packagePath, int32_t handle, bool* updated)
{
    return lockedCall(__func__, {packagePath, updated}, [&] {
        *updated = false;
        return CExtensionManager::validateEULAUpdated(packagePath, handle, *updated);
    });
}

int32_t KeltoGetInstalledFilesCount(int32_t handle, int32_t* count)
{
    return lockedCall(__func__, {count}, [&] {
        // Any other failure is answered as no files, as ever.
        if (SCatalogueEntry::check(handle) == kNoSuchExtension)
            return kNoSuchExtension;
        if (catalogue().getInstalledFilesCount(handle, *count) < 0)
            *count = 0;
        return kOk;
    });
}

int32_t KeltoGetNextExtensionInstalledFile(int32_t handle, int32_t fileId, uint32_t size, char* buffer,
                                           int32_t* nextFileId)
{
    return lockedCall(__func__, {buffer, nextFileId}, [&] {
        KELTO_PASS(SCatalogueEntry::check(handle));
        return fetchNumber(nextFileId, [&](int& next) {
            std::string path;
            KELTO_PASS(catalogue().getNextInstalledFile(handle, fileId, path, next));
            return giveText(path, size, buffer);
        });
    });
}

int32_t KeltoGetRequiredExtensionsCount(int32_t handle, int32_t* count)
{
    return lockedCall(__func__, {count}, [&] {
        KELTO_PASS(SCatalogueEntry::check(handle));
        return fetchNumber(count, [&](int& number) { return catalogue().getRequiredExtensionsCount(handle, number); });
    });
}

int32_t KeltoGetRequiredExtensionList(int32_t handle, uint32_t capacity, int32_t* handles)
{
    return lockedCall(__func__, {handles}, [&] {
        KELTO_PASS(SCatalogueEntry::check(handle));
        return fetchList(capacity, handles,
                         [&](auto& list) { return catalogue().getRequiredExtensions(handle, list); });
    });
}

int32_t KeltoGetDependentExtensionsCount(int32_t handle, int32_t* count)
{
    return lockedCall(__func__, {count}, [&] {
        KELTO_PASS(SCatalogueEntry::check(handle));
        return fetchNumber(count, [&](int& number) { return catalogue().getDependentExtensionsCount(handle, number); });
    });
}

int32_t KeltoGetDependentExtensionList(int32_t handle, uint32_t capacity, int32_t* handles)
{
    return lockedCall(__func__, {handles}, [&] {
        KELTO_PASS(SCatalogueEntry::check(handle));
        return fetchList(capacity, handles,
                         [&](auto& list) { return catalogue().getDependentExtensions(handle, list); });
    });
}
