/*
 * Decides whether the folder of an HTML extension may be replaced without losing anything. Either
 * an install is known to have put it there and it still has a manifest, or a recursive comparison
 * finds each of its entries, with equal bytes, in the new content. The check for restoring asks
 * the catalogue who has the extension enabled and then hands over to the general check. Nothing on
 * disk is changed here.
 */
#include "Extension/HtmlFolder.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;
using platform::fileSystem;

// Files of different size are told apart without reading. When the last read is short, the rest of
// both buffers still holds the previous block, which was equal, so comparing whole buffers stays
// correct.
bool haveSameContent(const std::string& a, const std::string& b)
{
    constexpr size_t kBlockSize = 64 * 1024;
    const auto fileA = fileSystem().openFile(a);
    const auto fileB = fileSystem().openFile(b);
    std::string blockA(kBlockSize, '\0');
    std::string blockB = blockA;
    bool isSame = fileA->size() == fileB->size();
    for (uint64_t offset = 0; isSame && offset < fileA->size(); offset += kBlockSize)
        isSame = fileA->read(offset, blockA.data(), kBlockSize) == fileB->read(offset, blockB.data(), kBlockSize) &&
                 blockA == blockB;
    return isSame;
}

// One-sided: what only `other` has does not matter, and an empty folder is contained in anything.
// A link is never taken as equal, nor is an entry whose counterpart is of another kind.
bool isContainedIn(const std::string& folder, const std::string& other)
{
    const auto entries = fileSystem().list(folder);
    return std::all_of(entries.begin(), entries.end(), [&](const platform::FolderEntry& entry) {
        const std::string path = platform::joinPath(folder, entry.name);
        const std::string counterpart = platform::joinPath(other, entry.name);
        if (entry.isLink || fileSystem().status(counterpart).kind != entry.kind)
            return false;
        return entry.isRealFolder() ? isContainedIn(path, counterpart) : haveSameContent(path, counterpart);
    });
}

} // namespace

int checkHtmlFolderIsReplaceable(const std::string& path, const std::string& newContent, bool wasPlacedByAnInstall)
{
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(path, kind));
    if (kind == EntryKind::Missing || (wasPlacedByAnInstall && !CUtility::findManifestFile(path).empty()))
        return kOk;
    // Listing and reading may throw, which is reported as kListFailed and not as a refusal. A
    // plain file at `path` is never compared and ends in kFileExists.
    try {
        if (kind == EntryKind::Folder && isContainedIn(path, newContent))
            return kOk;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Error occurred when iterating directory: %s", error.displayText());
        return failWithPath(kListFailed, path);
    }
    KELTO_ERROR("\"%s\" holds files that no install has placed, so it is not replaced.", path);
    return failWithPath(kFileExists, path);
}

int checkHtmlFolderIsRestorable(const std::string& path, int fileId, const std::string& newContent)
{
    std::vector<int> enabledUsers;
    KELTO_PASS(catalogue().getEnabledExtIdListbyFileId(fileId, enabledUsers));
    return checkHtmlFolderIsReplaceable(path, newContent, !enabledUsers.empty());
}

} // namespace CORVANE_KELTO
