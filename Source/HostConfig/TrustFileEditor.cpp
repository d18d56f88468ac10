#include "HostConfig/TrustFileEditor.h"

#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Path.h"

#include <algorithm>
#include <unordered_set>

namespace CORVANE_KELTO {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kListName[] = "CorvaneAddonry.cfg";

int getTrustFolder(bool isUsers, const SEditScope& scope, std::string& folder)
{
    KELTO_PASS(context().tokens.getTokenValue(isUsers ? "$userlibraryfolder" : "$system", folder));
    folder +=
        isUsers ? R"(\Veltrane\Strobix Player\#Security\StrobixPlayerTrust)" : R"(\Veltr\Strobix\StrobixPlayerTrust)";
    if (isUsers && scope.otherHome)
        CUtility::replaceUserHomeFolder(folder, *scope.otherHome);
    return kOk;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size(); start += lines.back().size() + 1)
        lines.push_back(text.substr(start, text.find('\n', start) - start));
    return lines;
}

void addLines(std::vector<std::string_view>& lines, const std::vector<std::string>& paths)
{
    std::unordered_set<std::string_view> listed(lines.begin(), lines.end());
    for (const std::string& path : paths) {
        if (listed.insert(path).second)
            lines.emplace_back(path);
    }
}

void removeLines(std::vector<std::string_view>& lines, const std::vector<std::string>& paths)
{
    const std::unordered_set<std::string_view> unwanted(paths.begin(), paths.end());
    std::erase_if(lines, [&](std::string_view line) { return unwanted.contains(line); });
}

} // namespace

int CTrustFileEditor::updateTrustedFile(const std::vector<std::string>& paths, bool remove, const SEditScope& scope)
{
    std::string home = scope.otherHome.value_or("");
    if (!scope.otherHome)
        KELTO_PASS(context().tokens.getTokenValue("$userhomefolder", home));

    for (const bool isUsers : {true, false}) {
        std::vector<std::string> share;
        std::copy_if(paths.begin(), paths.end(), std::back_inserter(share),
                     [&](const std::string& path) { return CUtility::isInHomeFolder(path, home) == isUsers; });
        if (share.empty())
            continue;
        std::string trustFolder;
        KELTO_PASS(getTrustFolder(isUsers, scope, trustFolder));
        KELTO_PASS(editTrustFile(trustFolder, share, remove, scope.files));
    }
    return kOk;
}

int CTrustFileEditor::editTrustFile(const std::string& trustFolder, const std::vector<std::string>& paths, bool remove,
                                    IFileChanges& files)
{
    const std::string listFile = platform::joinPath(trustFolder, kListName);
    std::string before;
    KELTO_PASS(CUtility::readContentFromFile(listFile, before));

    std::vector<std::string_view> lines = splitLines(before);
    const size_t countBefore = lines.size();
    (remove ? removeLines : addLines)(lines, paths);
    if (lines.size() == countBefore)
        return kOk;

    std::string after(kByteOrderMark);
    for (const std::string_view line : lines)
        after.append(line).append(1, '\n');
    KELTO_PASS(files.makeDirectory(trustFolder));
    return files.writeContentTofile(listFile, after);
}

} // namespace CORVANE_KELTO
