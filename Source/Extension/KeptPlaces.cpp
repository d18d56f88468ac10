#include "Extension/KeptPlaces.h"

#include "Extension/Journal.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/SHA1Engine.h>

#include <algorithm>

namespace CORVANE_KELTO {
using namespace kept;
namespace {

using platform::EntryKind;

/// Nothing but what `spare` names. What is not there holds nothing to be deleted.
int holdsNothingBut(const std::string& folder, const std::string& spare, bool& nothingElse)
{
    EntryKind kind = EntryKind::Missing;
    std::vector<platform::FolderEntry> entries;
    KELTO_PASS(CFileOperation::inspect(folder, kind));
    KELTO_PASS(listFolder(folder, entries));
    nothingElse = kind == EntryKind::Folder &&
                  std::all_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.name == spare; });
    return kOk;
}

} // namespace

std::string kept::folded(const std::string& path)
{
    return platform::foldCase(platform::normalizePath(path));
}

std::string kept::keyOf(const std::string& path)
{
    Poco::SHA1Engine engine;
    engine.update(folded(path));
    return Poco::DigestEngine::digestToHex(engine.digest());
}

bool kept::isIn(const std::vector<int>& list, int item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string kept::userLock()
{
    const std::string journals = CJournal::folder();
    return journals.empty() ? journals : platform::joinPath(platform::parentPath(journals), kLockFile);
}

void kept::deleteLogged(const std::string& path)
{
    // A scanner that still holds a new file has mostly let go of it by the second try.
    if (CFileOperation::deleteFile(path) < 0)
        KELTO_LOG_FAILURE(CFileOperation::deleteFile(path),
                          "CReplacedFiles: failed to delete \"%s\", which is no longer needed, status = %d!", path);
}

int kept::listFolder(const std::string& folder, std::vector<platform::FolderEntry>& entries)
{
    entries.clear();
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(folder, kind));
    if (kind != EntryKind::Folder)
        return kOk;
    try {
        entries = platform::fileSystem().list(folder);
        return kOk;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("CReplacedFiles: failed to list \"%s\": %s", folder, error.displayText());
        return failWithPath(kListFailed, folder);
    }
}

void kept::deleteIfHoldingNothingBut(const std::string& folder, const std::string& spare)
{
    // As with deleteLogged(), a second look mostly gets past what stopped the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool nothingElse = false;
        if (holdsNothingBut(folder, spare, nothingElse) < 0)
            continue;
        if (nothingElse)
            deleteLogged(folder);
        return;
    }
}

void kept::logRefused(const std::string& path, const std::string& why)
{
    KELTO_WARNING("CReplacedFiles: refused \"%s\", for which nothing is written or deleted: %s", path, why);
}

} // namespace CORVANE_KELTO
