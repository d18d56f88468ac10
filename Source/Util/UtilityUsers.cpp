#include "Util/Utility.h"

#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "platform/Machine.h"
#include "platform/Path.h"

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

/// Within a path, a name ends only at a separator or at the end.
bool endsName(char c)
{
    return c == '\\' || c == '/';
}

/// Within any text, also at what no name may hold.
bool endsNameInText(char c)
{
    return endsName(c) || static_cast<unsigned char>(c) < ' ' ||
           std::string_view("\"<>|?*:").find(c) != std::string_view::npos;
}

/// `C:\Users\al` is not found in `C:\Users\alice`.
bool homeStandsAt(const std::string& path, size_t position, const std::string& home, bool (*endsAName)(char) = endsName)
{
    const size_t end = position + home.size();
    if (home.empty() || path.compare(position, home.size(), home) != 0)
        return false;
    return end == path.size() || endsAName(path[end]) || home.ends_with('\\');
}

void replaceHome(std::string& path, const std::string& home, const std::string& otherHome,
                 bool (*endsAName)(char) = endsName)
{
    for (size_t position = 0; position < path.size();) {
        if (homeStandsAt(path, position, home, endsAName)) {
            path.replace(position, home.size(), otherHome);
            position += otherHome.size();
        } else {
            ++position;
        }
    }
}

} // namespace

void CUtility::replaceFolder(std::string& text, const std::string& folder, const std::string& replacement)
{
    replaceHome(text, folder, replacement, endsNameInText);
}

bool CUtility::isInHomeFolder(const std::string& path, const std::string& home)
{
    return homeStandsAt(path, 0, home);
}

bool CUtility::isBelowFolder(const std::string& path, const std::string& folder)
{
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find_first_of("\\/", start), path.size());
        const std::string_view part(path.data() + start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    std::string key = platform::foldCase(path);
    std::string below = platform::foldCase(folder);
    if (below.empty())
        return false;
    if (!key.ends_with('\\'))
        key += '\\';
    if (!below.ends_with('\\'))
        below += '\\';
    return key.starts_with(below);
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
