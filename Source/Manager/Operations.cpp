// Installing, removing, enabling and disabling: the work around the extension object, which does the steps.
#include "Manager/ExtensionManager.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/ExtensionFactory.h"
#include "Extension/Journal.h"
#include "Extension/PackagePlaces.h"
#include "Manager/InstallRun.h"
#include "Package/Unpackager.h"
#include "Product/Product.h"
#include "Product/VirtualProduct.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/LaterRemovals.h"
#include "Util/Log.h"
#include "platform/FileSystem.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <memory>

namespace CORVANE_KELTO {
namespace {

/// Unpacking has this share of an operation's progress, and the extension's own steps have the rest.
constexpr int kUnpackPercent = 30;

bool canRead(const std::string& path)
{
    try {
        return platform::fileSystem().openFile(path) != nullptr;
    } catch (const Poco::Exception&) {
        return false;
    }
}

/// `logPrefix` is the start of each log line. A missing file is reported under `pathWhenMissing`.
int checkPackageFile(const char* logPrefix, const std::string& given, const std::string& absolute,
                     const std::string& pathWhenMissing)
{
    if (CFileOperation::exist(absolute) < 0) {
        KELTO_ERROR("%s file not found: %s", logPrefix, given);
        return failWithPath(kFileNotFound, pathWhenMissing);
    }
    if (!canRead(absolute)) {
        KELTO_ERROR("%s file cannot be read: %s", logPrefix, given);
        if (platform::EntryKind kind{};
            CFileOperation::inspect(absolute, kind) == kOk && kind == platform::EntryKind::Folder)
            context().tellCause("This is a folder. A package is a zip archive of the content of the extension's "
                                "folder, whose name ends in .qbk: zip the content, as in "
                                "(cd greeter && zip -r ../greeter.qbk .), and install the archive.");
        return failWithPath(kPackageUnreadable, absolute);
    }
    if (!Poco::toLower(given).ends_with(".qbk")) {
        KELTO_ERROR("%s file is not a QBK file: %s", logPrefix, given);
        return failWithPath(kNotAPackage, given);
    }
    return kOk;
}

template <class Callbacks>
int unpack(const std::string& packagePath, const Callbacks* callbacks, KeltoPhase phase, int base, int range,
           CTempPath& folder)
{
    const int status =
        CExtensionUnpackager::decompressQbkFile(packagePath, callbacks ? callbacks->progress : nullptr, base, range,
                                                callbacks ? callbacks->context : nullptr, phase, folder);
    // The unpacked files go into place, or away, only after their sync: the disk writes them while they are checked.
    if (status >= 0)
        platform::startSyncingChanges();
    return status;
}

template <class Work>
int catchingAll(const char* operation, const std::string& subject, Work work)
{
    try {
        return work();
    } catch (const Poco::FileException& error) {
        KELTO_ERROR("CExtensionManager::%s: catch Poco file exception for %s, excetpion is %s!", operation, subject,
                    error.displayText());
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("CExtensionManager::%s: catch Poco exception for %s, excetpion is %s!", operation, subject,
                    error.displayText());
    } catch (...) {
        KELTO_ERROR("CExtensionManager::%s: catch other exception for %s!", operation, subject);
    }
    return kUnexpected;
}

/// An unpacked package goes after the call, with a journal of its own that a start after a kill finds. Where no
/// journal can be had, it goes at once.
void removeUnpackedLater(CTempPath folder)
{
    if (folder.path().empty())
        return;
    std::unique_ptr<CJournal> journal;
    if (CJournal::begin(journal) < 0 || journal->add(CJournal::kAside, {folder.path()}) < 0)
        return;
    CLaterRemovals::add(std::move(folder), [journal = std::shared_ptr<CJournal>(std::move(journal))](bool isRemoved) {
        if (!isRemoved)
            journal->keep();
    });
}

} // namespace

int CExtensionManager::installExtension(const std::string& packagePath, const KeltoCallbacks* callbacks, int* handle)
{
    SInstallRun run;
    const int status = runInstall(packagePath, callbacks, handle, run);
    removeUnpackedLater(std::move(run.folder));
    return status;
}

int CExtensionManager::installDownloadedUpdate(const std::string& packagePath, int extId)
{
    SInstallRun run{.expectedExtId = extId};
    const int status = runInstall(packagePath, nullptr, nullptr, run);
    removeUnpackedLater(std::move(run.folder));
    return status;
}

int CExtensionManager::runInstall(const std::string& packagePath, const KeltoCallbacks* callbacks, int* handle,
                                  SInstallRun& run)
{
    return catchingAll("installExtension", packagePath, [&] {
        const std::string path = platform::absolutePath(packagePath);
        KELTO_PASS(checkPackageFile("CExtensionManager::installExtension: Extension", packagePath, path, path));
        if (run.flags & kOpSignatureVerified)
            KELTO_DEBUG("CExtensionManager::installExtension: extension has been unpacked, skip unzip step ...");
        else
            KELTO_TRY(
                unpack(path, callbacks, KELTO_PHASE_INSTALL, 0, kUnpackPercent, run.folder),
                "CExtensionManager::installExtension: CExtensionUnpackager::decompressQbkFile() failed for \"%s\", status is %d!",
                path);

        std::unique_ptr<CExtensionBase> extension;
        KELTO_PASS(CExtensionFactory::getInstance().createExtension(run.folder.path(), extension,
                                                                    run.flags & kOpInstallForAll));
        extension->setUserContext(run.flags, run.user);
        extension->signature() = run.signature;
        if (run.expectedExtId)
            extension->expectUpdateOf(*run.expectedExtId);

        const int status =
            extension->install(path, run.folder.path(), callbacks, kUnpackPercent, 100 - kUnpackPercent, handle);
        run.flags = extension->getOperationFlags();
        run.signature = extension->signature();
        return status;
    });
}

int CExtensionManager::getProductId(int extId) const
{
    SExtBasicInfo info;
    std::vector<int> productIds;
    KELTO_TRY(catalogue().getExtBasicInfoById(extId, info, productIds),
              "CExtensionManager::getProductId: getExtBasicInfoById() failed for extId %d, status = %d!", extId);
    for (const int productId : productIds) {
        if (productId == kVirtualProductId || findHostProduct(productId))
            return productId;
    }
    KELTO_ERROR("CExtensionManager::getProductId: product not found for extId %d!", extId);
    return kProductNotFound;
}

int CExtensionManager::findOwner(const char* step, int extId, CProductBase*& owner) const
{
    const int productId = getProductId(extId);
    if (productId < 0) {
        KELTO_ERROR("CExtensionManager::%s: invalid productId %d for extension handle %d!!", step, productId, extId);
        return kProductNotFound;
    }
    owner = productId == kVirtualProductId ? getVirtualProduct() : nullptr;
    for (CProduct* product : getProductList()) {
        if (!owner && product->ProdID == productId)
            owner = product;
    }
    if (owner)
        return kOk;
    KELTO_ERROR("CExtensionManager::%s: product of extId %d not found!", step, extId);
    return kProductNotFound;
}

int CExtensionManager::uninstallExtension(int extId, const KeltoStateCallbacks* callbacks, const SUserHomeInfo* user)
{
    return catchingAll("uninstallExtension", std::to_string(extId), [&] {
        CProductBase* owner = nullptr;
        KELTO_PASS(findOwner("uninstallExtension", extId, owner));
        return owner->uninstallExtension(extId, callbacks, user);
    });
}

int CExtensionManager::disableExtension(int extId, const KeltoStateCallbacks* callbacks)
{
    CProductBase* owner = nullptr;
    KELTO_PASS(findOwner("disableExtension", extId, owner));
    return owner->disableExtension(extId, callbacks);
}

int CExtensionManager::enableExtension(int extId, const KeltoStateCallbacks* callbacks, int base, int range)
{
    bool isEnabled = false;
    KELTO_PASS(catalogue().getExtensionStateById(extId, isEnabled));
    if (isEnabled) {
        KELTO_INFO("The extension whose ID is %d has already been enabled.", extId);
        return kOk;
    }

    SExtBasicInfo info;
    std::vector<int> productIds;
    KELTO_PASS(catalogue().getExtBasicInfoById(extId, info, productIds));
    CPackagePlaces places;
    KELTO_PASS(CPackagePlaces::of(extId, info.ExtName, places));
    info.FilePath = places.packageCopy(info.FilePath);
    const int unpackRange = range * kUnpackPercent / 100;
    CTempPath folder;
    if (!info.FilePath.empty()) {
        if (CFileOperation::exist(info.FilePath) < 0) {
            KELTO_ERROR("Extension file not found when enabling: %s", info.FilePath);
            return failWithPath(kFileNotFound, info.FilePath);
        }
        KELTO_PASS(unpack(info.FilePath, callbacks, KELTO_PHASE_ENABLE, base, unpackRange, folder));
    }

    std::unique_ptr<CExtensionBase> extension;
    KELTO_PASS(CExtensionFactory::getInstance().createExtension(extId, info, productIds, extension));
    return extension->enable(folder.path(), callbacks, base + unpackRange, range * (100 - kUnpackPercent) / 100);
}

int CExtensionManager::enableRequiredExtension(int extId, const KeltoStateCallbacks* callbacks, int base, int range)
{
    return enableExtension(extId, callbacks, base, range);
}

int CExtensionManager::validateEULAUpdated(const std::string& packagePath, int extId, bool& isUpdated)
{
    isUpdated = false;
    const std::string path = platform::absolutePath(packagePath);
    KELTO_PASS(checkPackageFile("CExtensionManager::validateEULAUpdated: extension", packagePath, path, packagePath));

    CTempPath folder;
    if (const int status = unpack<KeltoCallbacks>(path, nullptr, KELTO_PHASE_INIT, 0, 0, folder); status < 0) {
        KELTO_ERROR("CExtensionManager::validateEULAUpdated: decompressQbkFile() failed");
        return status;
    }
    std::unique_ptr<CExtensionBase> extension;
    if (const int status = CExtensionFactory::getInstance().createExtension(folder.path(), extension, false);
        status < 0) {
        KELTO_ERROR("CExtensionManager::validateEULAUpdated: createExtension() failed");
        return status;
    }
    // Against no extension, any licence would count as new.
    SExtBasicInfo installed;
    std::vector<int> productIds;
    KELTO_PASS(catalogue().getExtBasicInfoById(extId, installed, productIds));
    if (productIds.empty())
        return kNoSuchExtension;
    std::string installedEula;
    KELTO_TRY(catalogue().getEULAbyExtensionHandle(extId, installedEula),
              "CExtensionManager::validateEULAUpdated: getEULAbyExtensionHandle() failed status = %d");
    isUpdated = extension->getEULA() != installedEula;
    return kOk;
}

} // namespace CORVANE_KELTO
