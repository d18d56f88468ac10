// A host's installer may leave descriptors, and packages of the same names, in a folder of the host. They are installed
// without a question, and each descriptor then moves to a subfolder, where only a new catalogue looks for it.
#include "Product/Product.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Catalogue/Transaction.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

using platform::joinPath;

constexpr char kHandledFolder[] = "REMOVED_ZQ";
constexpr std::string_view kDescriptorEnding = ".lbd";

/// The names in byte order. A folder that does not exist has none.
int listDescriptors(const std::string& folder, std::vector<std::string>& names)
{
    try {
        if (platform::fileSystem().status(folder).kind != platform::EntryKind::Folder)
            return kOk;
        for (const platform::FolderEntry& entry : platform::fileSystem().list(folder)) {
            if (entry.name.ends_with(kDescriptorEnding))
                names.push_back(entry.name);
        }
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("CProduct::processPreinstalledExtension: failed to list \"%s\": %s", folder, error.displayText());
        return failWithPath(kListFailed, folder);
    }
    std::sort(names.begin(), names.end());
    return kOk;
}

/// Leaves `packagePath` empty when the descriptor has no package beside it.
int findPackage(const std::string& lbdPath, std::string& packagePath)
{
    const std::string path = lbdPath.substr(0, lbdPath.size() - kDescriptorEnding.size()) + ".qbk";
    platform::EntryKind kind{};
    KELTO_PASS(CFileOperation::inspect(path, kind));
    if (kind != platform::EntryKind::Missing)
        packagePath = path;
    return kOk;
}

int removePreInstalledExtension(const std::string& lbdPath)
{
    const std::string folder = joinPath(platform::parentPath(lbdPath), kHandledFolder);
    if (!CFileOperation::isPresent(folder)) {
        KELTO_LOG_FAILURE(CFileOperation::makeDirectory(folder),
                          "CProduct::removePreInstalledExtension: makeDirectory() failed for %s, status = %d!", folder);
    } else if (CFileOperation::isDirectory(folder) != kOk) {
        KELTO_ERROR("CProduct::removePreInstalledExtension: %s is NOT a directory!", folder);
        return kNotAFolder;
    }
    const std::string destination = joinPath(folder, platform::fileName(lbdPath));
    KELTO_TRY(CFileOperation::moveFile(lbdPath, destination),
              "CProduct::removePreInstalledExtension: moveFile() failed for move \"%s\" to \"%s\", status = %d!",
              lbdPath, destination);
    return kOk;
}

/// Only the name decides: the host's own installer has vouched for version and word size.
int checkIsMeantFor(const std::string& productName, const SLbdInfo& info, const std::string& lbdPath)
{
    if (info.Products.empty()) {
        KELTO_ERROR("CProduct::processSinglePreinstalledExtension: product list not found for the extension in %s!",
                    lbdPath);
    } else if (info.Products.size() > 1) {
        KELTO_ERROR("CProduct::processSinglePreinstalledExtension: There should be one and only one product for "
                    "pre-isntalled extension %s!",
                    lbdPath);
    } else if (info.Products[0].ProdName != productName) {
        KELTO_ERROR(
            "CProduct::processSinglePreinstalledExtension: The pre-isntalled extension %s doesn't match product %s!",
            lbdPath, productName);
    } else {
        return kOk;
    }
    return kBadDescriptor;
}

/// Fails when an extension of that name is installed for anything but the descriptor's one product.
int checkInstalled(const SLbdInfo& info, const std::string& lbdPath, bool& hasSameVersion)
{
    int extId = -1;
    const int status = catalogue().getExtensionHandle(info.ExtName, extId);
    if (status == kDbNoRow)
        return kOk;
    KELTO_TRY(
        status,
        "CProduct::processSinglePreinstalledExtension: getExtensionHandle() failed for extension %s, status = %d!",
        info.ExtName);

    SExtBasicInfo installed;
    std::vector<int> productIds;
    KELTO_TRY(
        catalogue().getExtBasicInfoById(extId, installed, productIds),
        "CProduct::processSinglePreinstalledExtension: getExtBasicInfoById() failed for extension %s, status = %d!",
        info.ExtName);
    if (productIds.size() > 1) {
        KELTO_ERROR("CProduct::processSinglePreinstalledExtension: conflict extension %s found for extension in %s!",
                    installed.ExtName, lbdPath);
        return kNameConflict;
    }

    const int productId = productIds.empty() ? kVirtualProductId : productIds[0];
    SProductInfo product;
    KELTO_TRY(catalogue().getProductInfoByProductId(productId, product),
              "CProduct::processSinglePreinstalledExtension: getProductInfoByProductId() failed for product Id %d, "
              "status = %d!!",
              productId);
    if (Poco::icompare(product.ProdName, info.Products[0].ProdName) != 0) {
        KELTO_ERROR("CProduct::processSinglePreinstalledExtension: conflict extension found, original product is %s, "
                    "new product is %s!",
                    product.ProdName, info.Products[0].ProdName);
        return kNameConflict;
    }
    hasSameVersion = installed.ExtVersion == info.ExtVersion;
    return kOk;
}

} // namespace

int CProduct::processPreinstalledExtension()
{
    std::string folder;
    const int status = getTokenValue("$PreExtensionFolder", folder);
    if (status == kTokenNotFound) {
        KELTO_TRACE("CProduct::processPreinstalledExtension: product %s does not support preinstalled extension...",
                    m_prodName);
        return kOk;
    }
    KELTO_TRY(
        status,
        "CProduct::processPreinstalledExtension: getTokenValue( $PreExtensionFolder ) failed for product %s, status = %d!",
        m_prodName);
    KELTO_LOG_FAILURE(processForRefreshDB(folder),
                      "CProduct::processPreinstalledExtension: product %s's processForRefreshDB() failed, preExtension "
                      "folder is %s, status = %d!",
                      m_prodName, folder);

    // What is not listed now is found at the next start.
    std::vector<std::string> names;
    listDescriptors(folder, names);

    // No transaction is open here: an install can take back its rows only when its own is the outermost.
    std::vector<int> newExtIds;
    for (const std::string& name : names) {
        const std::string path = joinPath(folder, name);
        KELTO_LOG_FAILURE(processSinglePreinstalledExtension(path, newExtIds),
                          "CProduct::processPreinstalledExtension: processSinglePreinstalledExtension() failed for "
                          "extension %s, status = %d!",
                          path);
    }
    return newExtIds.empty() ? kOk : buildUpDependencies(newExtIds);
}

int CProduct::processForRefreshDB(const std::string& folder)
{
    if (!context().isNewDB)
        return kOk;
    const std::string handled = joinPath(folder, kHandledFolder);
    std::vector<std::string> names;
    int status = listDescriptors(handled, names);
    for (const std::string& name : names) {
        const std::string source = joinPath(handled, name);
        const std::string destination = joinPath(folder, name);
        // A descriptor that the host's installer has brought since is the later one, and must not be overwritten.
        if (CFileOperation::isPresent(destination))
            continue;
        status = CFileOperation::moveFile(source, destination);
        KELTO_LOG_FAILURE(
            status, "CProduct::processPreinstalledExtension: moveFile() failed to move \"%s\" to \"%s\", status = %d!",
            source, destination);
    }
    return status;
}

int CProduct::processSinglePreinstalledExtension(const std::string& lbdPath, std::vector<int>& newExtIds)
{
    KELTO_TRACE("CProduct::processSinglePreinstalledExtension: process preinstalled extensions %s...", lbdPath);
    SLbdInfo info;
    if (m_extensions.readDescriptor(lbdPath, info) < 0) {
        KELTO_ERROR("CProduct::processSinglePreinstalledExtension: failed to parse lbd file of extension %s!", lbdPath);
        return kBadDescriptor;
    }
    appendSuiteSuffix(info);
    KELTO_PASS(checkIsMeantFor(m_prodName, info, lbdPath));

    bool isInstalled = false;
    KELTO_PASS(checkInstalled(info, lbdPath, isInstalled));
    if (isInstalled) {
        KELTO_WARNING(
            "CProduct::processSinglePreinstalledExtension: extension %s with version %s is installed already, "
            "just remove it...",
            info.ExtName, info.ExtVersion);
    } else {
        KELTO_TRY(installPreinstalledExtension(lbdPath, newExtIds),
                  "CProduct::processSinglePreinstalledExtension: installPreinstalledExtension() failed for extension "
                  "%s, status = %d!",
                  info.ExtName);
    }

    const int status = removePreInstalledExtension(lbdPath);
    KELTO_LOG_FAILURE(status,
                      "CProduct::processSinglePreinstalledExtension: removePreInstalledExtension() failed for "
                      "extension %s, status = %d!",
                      lbdPath);
    return isInstalled ? kOk : status;
}

int CProduct::installPreinstalledExtension(const std::string& lbdPath, std::vector<int>& newExtIds)
{
    std::unique_ptr<IExtension> extension;
    KELTO_TRY(m_extensions.openDescriptor(lbdPath, extension),
              "CProduct::installPreinstalledExtension: createExtension() failed for extension %s, status = %d!",
              lbdPath);
    appendSuiteSuffix(extension->descriptor());
    extension->setPreinstalledFor(*this);

    std::string packagePath;
    KELTO_PASS(findPackage(lbdPath, packagePath));
    int extId = -1;
    KELTO_TRY(extension->install(packagePath, {}, nullptr, 0, 100, &extId),
              "CProduct::installPreinstalledExtension: install() failed for extension %s, status = %d!", lbdPath);
    newExtIds.push_back(extId);
    return kOk;
}

/// Two releases of a host may bring the same extension, and each keeps its own under its own name.
void CProduct::appendSuiteSuffix(SLbdInfo& info) const
{
    std::string suite;
    if (m_tokenMgr.getTokenValue("suite", suite) < 0)
        return;
    info.ExtName += ' ' + suite;
    for (std::string& required : info.Dependencies)
        required += ' ' + suite;
}

/// Comes last, since the descriptors are not in the order of their requirements. What is done before a failure is kept.
int CProduct::buildUpDependencies(const std::vector<int>& extIds) const
{
    CTransaction transaction;
    KELTO_PASS(transaction.status());
    int status = kOk;
    for (auto extId = extIds.begin(); extId != extIds.end() && status == kOk; ++extId) {
        KELTO_TRACE("CProduct::processPreinstalledExtension: build dependency for extension whose id is %d...", *extId);
        status = buildUpDependencyForPreinstalledExtension(*extId);
        KELTO_LOG_FAILURE(status,
                          "CProduct::processPreinstalledExtension: buildUpDependencyForPreinstalledExtension() failed "
                          "for extId %d, status = %d!",
                          *extId);
    }
    KELTO_PASS(transaction.commit());
    return status;
}

int CProduct::buildUpDependencyForPreinstalledExtension(int extId) const
{
    std::vector<std::string> requiredNames;
    KELTO_TRY(catalogue().getDependencyInfo(extId, requiredNames),
              "CProduct::processPreinstalledExtension: getDependencyInfo() failed for extId %d, status = %d!", extId);
    KELTO_TRY(catalogue().deleteExtDependency(extId),
              "CProduct::processPreinstalledExtension: deleteExtDependency() failed for extId %d, status = %d!", extId);
    for (const std::string& name : requiredNames) {
        int requiredId = -1;
        KELTO_TRY(
            catalogue().getExtensionHandle(name, requiredId),
            "CProduct::processPreinstalledExtension: getExtensionHandle() failed for productId %d, extName \"%s\", "
            "status is %d!",
            ProdID, name);
        KELTO_TRY(catalogue().saveExtDependency(extId, requiredId),
                  "CProduct::processPreinstalledExtension: saveExtDependency() failed for extId %d, requiredExtId %d, "
                  "status = %d!",
                  extId, requiredId);
    }
    return kOk;
}

} // namespace CORVANE_KELTO
