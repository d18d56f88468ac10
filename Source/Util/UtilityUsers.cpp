#include "Util/Utility.h"

#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "platform/Machine.h"

namespace CORVANE_KELTO {
namespace {

/// `C:\Users\al` is not found in `C:\Users\alice`.
bool homeStandsAt(const std::string& path, size_t position, const std::string& home)
{
    const size_t end = position + home.size();
    if (home.empty() || path.compare(position, home.size(), home) != 0)
        return false;
    return end == path.size() || path[end] == '\\' || path[end] == '/' || home.ends_with('\\');
}

void replaceHome(std::string& path, const std::string& home, const std::string& otherHome)
{
    for (size_t position = 0; position < path.size();) {
        if (homeStandsAt(path, position, home)) {
            path.replace(position, home.size(), otherHome);
            position += otherHome.size();
        } else {
            ++position;
        }
    }
}

} // namespace

bool CUtility::isInHomeFolder(const std::string& path, const std::string& home)
{
    return homeStandsAt(path, 0, home);
}

void CUtility::replaceUserHomeFolder(std::string& path, const std::string& otherHome)
{
    std::string home;
    std::string universalName;
    const bool hasUniversalName = context().getHomeFolderUNC(home, universalName);
    replaceHome(path, home, otherHome);
    if (hasUniversalName)
        replaceHome(path, universalName, otherHome);
}

int CUtility::fetchAllUserHomeFolder(std::vector<std::string>& folders)
{
    folders.clear();
    std::vector<std::string> profiles;
    if (const long result = platform::profileFolders(profiles); result != 0) {
        KELTO_ERROR("CUtility::fetchAllUserHomeFolder: RegOpenKeyExW() failed, ret is %d!", result);
        return kProfilesUnreadable;
    }
    for (std::string& folder : profiles) {
        if (CFileOperation::isDirectory(folder) != kOk)
            continue;
        if (folder.ends_with('\\'))
            folder.pop_back();
        folders.push_back(std::move(folder));
    }
    return kOk;
}

} // namespace CORVANE_KELTO
