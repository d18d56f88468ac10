#include "Extension/DovraExtension.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Extension/HtmlFolder.h"
#include "Product/Product.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "platform/Path.h"

#include <set>

namespace CORVANE_KELTO {

CDovraExtension::CDovraExtension(IExtensionHost& host, SLbdInfo lbdInfo) : CExtensionBase(host, std::move(lbdInfo))
{
    m_extDestType = kDestPerMachine;
}

int CDovraExtension::copyTargetFilesForInstall(const std::string& folder, const CProgress& progress, unsigned copyFlags,
                                               PlacedFiles& placedFiles)
{
    std::set<KeltoSuiteID> suites;
    for (const CProduct* product : m_targetProducts)
        suites.insert(product->getSuiteID());

    for (const KeltoSuiteID suite : suites) {
        const std::string extensions = context().getPublicDovraPath(suite);
        if (extensions.empty())
            return kTokenNotFound;
        const std::string destination = platform::joinPath(extensions, getExtName());
        if (!placedFiles.empty() && placedFiles.back().FilePath == destination)
            continue; // neighbouring releases share a folder
        placedFiles.push_back(
            {.FileSrc = getExtName() + ".qbk", .FilePath = destination, .FileType = kFileTypeHtml, .IsFolder = true});
        if (!placesNothing(copyFlags))
            KELTO_PASS(placeFolder(folder, destination));
    }

    progress.finish();
    if (placesNothing(copyFlags))
        KELTO_TRACE("CDovraExtension::copyTargetFilesForInstall: no need to copy file for extension %s...",
                    getExtName());
    return kOk;
}

int CDovraExtension::placeFolder(const std::string& folder, const std::string& destination) const
{
    std::unordered_set<std::string> created;
    KELTO_PASS(readCreatedFolders(m_replacedFiles, created));
    KELTO_PASS(checkHtmlFolderIsReplaceable(destination, folder, created.contains(platform::foldCase(destination))));
    KELTO_TRY_AT(Trace, files().makeDirectory(platform::parentPath(destination)),
                 "CDovraExtension::copyTargetFilesForInstall: makeDirectory() failed dovra folder \"%s\", status = %d!",
                 destination);
    KELTO_TRY_AT(Trace, files().copyFile(folder, destination),
                 "CDovraExtension::copyTargetFilesForInstall: copyFile() failed to copy \"%s\" to \"%s\", status = %d!",
                 folder, destination);
    return kOk;
}

int CDovraExtension::copyTargetFilesForEnable(const std::string& folder, const CProgress& progress)
{
    PlacedFiles records;
    KELTO_PASS(readRowsForEnable(folder, records));
    if (records.empty())
        return kNothingPlaced;

    for (const SInstalledFileInfo& record : records) {
        KELTO_PASS(checkHtmlFolderIsRestorable(record.FilePath, record.FileID, folder));
        KELTO_PASS(files().makeDirectory(platform::parentPath(record.FilePath)));
        KELTO_PASS(files().copyFile(folder, record.FilePath));
    }
    progress.finish();
    return kOk;
}

} // namespace CORVANE_KELTO
