#include "Extension/JournalReach.h"

#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Path.h"

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

/// Every shared token whose folder destinations can lie in; the others lie in one of these.
constexpr const char* kRoots[] = {
    "$userhomefolder",       "$usersharedfolder", "$shareddatafolder", "$applicationsupport",
    "$applicationsupport64", "$system",           "$system64",         "$fonts"};

std::vector<std::string> reachableFolders()
{
    std::vector<std::string> folders;
    const CMutedReturnData muted; // a token that this machine lacks is no failure
    for (const char* token : kRoots) {
        if (std::string folder; context().tokens.getTokenValue(token, folder) == kOk && !folder.empty())
            folders.push_back(platform::foldCase(folder));
    }
    // An operation for all users acts in every user's home.
    std::vector<std::string> homes;
    if (CUtility::fetchAllUserHomeFolder(homes) == kOk) {
        for (const std::string& home : homes)
            folders.push_back(platform::foldCase(home));
    }
    if (context().homeFolderUNC)
        folders.push_back(platform::foldCase(*context().homeFolderUNC));
    return folders;
}

} // namespace

bool couldHaveTouched(const std::string& path)
{
    if (!platform::isAbsolutePath(path))
        return false;
    const std::vector<std::string> folders = reachableFolders();
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return CUtility::isBelowFolder(path, folder); });
}

CJournal::CLeft withinReach(const CJournal::CLeft& left)
{
    std::vector<CJournal::SRecord> records = left.records();
    for (CJournal::SRecord& record : records) {
        // The process's mark, an index and a commit name no place.
        if (record.tag == CJournal::kStaging || record.tag == CJournal::kUndone || record.tag == CJournal::kCommit)
            continue;
        const bool isReached =
            couldHaveTouched(record.path) && (record.aside.empty() || couldHaveTouched(record.aside));
        if (isReached)
            continue;
        KELTO_WARNING(
            "CJournal: refused \"%s\" %s of \"%s\": no operation of the user's acts there, so a start leaves it",
            record.tag, record.path, left.name());
        record = {.tag = "refused"};
    }
    return left.withRecords(std::move(records));
}

} // namespace CORVANE_KELTO
