#include "Product/ProductBase.h"

#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Path.h"

namespace CORVANE_KELTO {
namespace {

/// `step` and `owner`, "machine" or "user", go into the log.
int createStoreFolder(const char* step, const char* owner, const std::string& store, const std::string& productName,
                      bool forAllUsers)
{
    const std::string folder = store + '\\' + productName;
    KELTO_TRACE("CProductBase::%s: %s, per-%s KlStore is %s", step, productName, owner, folder);
    // The name comes from a file that every user can write.
    if (!productName.empty() && !platform::staysInsideFolder(productName))
        return failWithPath(kBadPath, folder);

    platform::EntryKind kind{};
    KELTO_TRY(CFileOperation::inspect(folder, kind),
              "CProductBase::%s: checking existence of kl-store( %s ) failed, status = %d!", step, folder);
    if (kind == platform::EntryKind::Folder)
        return kOk;
    if (kind != platform::EntryKind::Missing) {
        KELTO_ERROR("CProductBase::%s: A file with the same name as per %s kl-store( %s ) exists!", step, owner,
                    folder);
        return failWithPath(kFileExists, folder);
    }

    KELTO_TRY(CFileOperation::makeDirectory(folder),
              "CProductBase::%s: makeDirectory() failed for kl-store( %s ), status = %d!", step, folder);
    if (forAllUsers) {
        KELTO_TRY(CUtility::makeWritableForAllUsers(folder),
                  "CProductBase::%s: makeWritableForAllUsers() failed for kl-store( %s ), status = %d!", step, folder);
    }
    return kOk;
}

} // namespace

int CProductBase::createKLStore()
{
    KELTO_TRY(createPerMachineKLStore(), "CProductBase::createKLStore: createPerMachineKLStore() failed, status = %d!");
    KELTO_TRY(createPerUserKLStore(), "CProductBase::createKLStore: createPerUserKLStore() failed, status = %d!");
    return kOk;
}

int CProductBase::createPerMachineKLStore()
{
    return createStoreFolder(__func__, "machine", context().perMachineKLStorePath, m_prodName, true);
}

int CProductBase::createPerUserKLStore()
{
    return createStoreFolder(__func__, "user", context().perUserKLStorePath, m_prodName, false);
}

SProductInfo CProductBase::toRecord() const
{
    SProductInfo record{.ProdID = ProdID,
                        .ProdName = m_prodName,
                        .DisplayName = m_displayName,
                        .FamilyName = m_familyName,
                        .ProdVersion = m_prodVersion,
                        .RQXEntryName = m_rqxEntryName,
                        .SuiteID = getSuiteID()};
    record.setLocales(m_locales);
    return record;
}

int CProductBase::runDisable(const char* className, int extId, const KeltoStateCallbacks* callbacks)
{
    const auto extension = m_extensions.openInstalled(extId);
    if (!extension) {
        KELTO_ERROR("%s::disableExtension: createExtenion( extId %d ) failed!", className, extId);
        return kExtensionUnreadable;
    }
    return extension->disable(callbacks, 0, 100, true);
}

int CProductBase::runUninstall(const char* className, int extId, const KeltoStateCallbacks* callbacks,
                               const SUserHomeInfo* user)
{
    const auto extension = m_extensions.openInstalled(extId);
    if (!extension) {
        KELTO_ERROR("%s::uninstallExtension: createExtenion( extId %d ) failed!", className, extId);
        return kExtensionUnreadable;
    }
    if (user)
        extension->setUserContext(kOpRemoveForUser, *user);
    return extension->uninstall(callbacks, 0, 100, true);
}

} // namespace CORVANE_KELTO
