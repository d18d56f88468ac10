#include "HostConfig/PlugInCfgEditor.h"

#include "HostConfig/MadeFiles.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Path.h"

#include <unordered_set>

namespace CORVANE_KELTO {
namespace {

using platform::EntryKind;

constexpr auto npos = std::string::npos;
constexpr std::string_view kInclude = "=Include";
constexpr std::string_view kExclude = "=Exclude";
constexpr std::string_view kExcludeRequired = "=ExcludeRequired";
constexpr char kNewFile[] = "\xEF\xBB\xBF=Path\n=Include\n=Exclude\n=ExcludeRequired\n=MorePluginConfiguration\n";

/// The first place where `header` stands outside an entry: a package may give its plug-in any name, a header's too.
size_t findHeader(std::string_view text, std::string_view header)
{
    bool inEntry = false;
    for (size_t i = 0; i < text.size(); ++i) {
        inEntry = text[i] != '\n' && inEntry != (text[i] == '"');
        if (!inEntry && text.substr(i).starts_with(header))
            return i;
    }
    return npos;
}

using Entries = std::unordered_set<std::string_view>;

/// Those of `wanted` that stand between two quotes of the line.
std::vector<std::string_view> entriesIn(std::string_view line, const Entries& wanted)
{
    std::vector<std::string_view> found;
    for (size_t open = line.find('"'), close; open != npos && (close = line.find('"', open + 1)) != npos;
         open = close) {
        if (const std::string_view text = line.substr(open + 1, close - open - 1); wanted.contains(text))
            found.push_back(text);
    }
    return found;
}

/// Edits the section that lies between `start`, the end of its header, and `end`. An entry comes and goes with the
/// line feed before it, which leaves every other line's end as it is.
void setListed(std::string& text, size_t start, size_t end, const std::vector<std::string>& plugins, bool isListed)
{
    const std::string_view section = std::string_view(text).substr(start, end - start);
    const Entries wanted(plugins.begin(), plugins.end());
    Entries present;
    std::string kept;
    for (size_t at = 0; at < section.size();) {
        const std::string_view line = section.substr(at, section.find('\n', at + 1) - at);
        const auto entries = entriesIn(line, wanted);
        present.insert(entries.begin(), entries.end());
        if (isListed || entries.empty())
            kept += line;
        at += line.size();
    }

    std::string added;
    for (auto plugin = plugins.rbegin(); isListed && plugin != plugins.rend(); ++plugin) {
        if (present.insert(*plugin).second)
            added += "\n\"" + *plugin + '"';
    }
    text.replace(start, end - start, added + kept);
}

/// Lists the plug-ins in the file as asked, and writes it when that changes it.
int relist(const std::string& path, const std::vector<std::string>& plugins, bool include, bool exclude,
           IFileChanges& files, std::string& after)
{
    std::string before;
    KELTO_PASS(CUtility::readContentFromFile(path, before));

    const size_t includeAt = findHeader(before, kInclude);
    const size_t excludeAt = findHeader(before, kExclude);
    const size_t requiredAt = findHeader(before, kExcludeRequired);
    if (includeAt >= excludeAt || excludeAt >= requiredAt || requiredAt == npos) {
        KELTO_ERROR("CPlugInCfgEditor::updateOnePluginInConfigFile: includePlugInCfg txt is illegal!");
        return failWithPath(kBadPluginConfig, path);
    }

    // The later section first, so that the earlier one stays where it was found.
    after = before;
    setListed(after, excludeAt + kExclude.size(), requiredAt, plugins, exclude);
    setListed(after, includeAt + kInclude.size(), excludeAt, plugins, include);
    if (after != before)
        KELTO_TRY(
            files.writeContentTofile(path, after),
            "CPlugInCfgEditor::updateOnePluginInConfigFile: writeContentTofile() failed for file \"%s\", status is %d!",
            path);
    return kOk;
}

} // namespace

int CPlugInCfgEditor::createPlugInConfigFile(const std::string& path, IFileChanges& files,
                                             const std::optional<std::string>& otherHome)
{
    KELTO_TRACE("CPlugInCfgEditor::createPlugInConfigFile: file is \"%s\"", path);
    EntryKind kind = EntryKind::Missing;
    KELTO_PASS(CFileOperation::inspect(path, kind));
    if (kind == EntryKind::File)
        return kOk;
    if (kind != EntryKind::Missing) {
        KELTO_ERROR("CPlugInCfgEditor::createPlugInConfigFile: plugin file \"%s\" is NOT a file, delete it...", path);
        KELTO_TRY(files.deleteFile(path),
                  "CPlugInCfgEditor::createPlugInConfigFile: deleteFile() failed for file \"%s\", status is %d!", path);
    }

    KELTO_PASS(CMadeFiles::note(path, otherHome, files, CMadeFiles::kEmptyPlugInList));
    const std::string folder = platform::parentPath(path);
    KELTO_PASS(CFileOperation::inspect(folder, kind));
    if (kind == EntryKind::Missing) {
        KELTO_TRY(files.makeDirectory(folder),
                  "CPlugInCfgEditor::createPlugInConfigFile: makeDirectory() failed for \"%s\", status is %d!", folder);
    } else {
        KELTO_TRACE("CPlugInCfgEditor::createPlugInConfigFile: folder exists already...");
        if (kind != EntryKind::Folder) {
            // The update that follows finds no sections, and reports that.
            KELTO_ERROR("CPlugInCfgEditor::createPlugInConfigFile: \"%s\" is not a folder!", folder);
            return kOk;
        }
    }

    KELTO_TRACE("CPlugInCfgEditor::createPlugInConfigFile: write content...");
    KELTO_TRY(files.writeContentTofile(path, kNewFile),
              "CPlugInCfgEditor::createPlugInConfigFile: writeContentTofile() failed for file \"%s\", status is %d!",
              path);
    return kOk;
}

int CPlugInCfgEditor::updateOnePluginInConfigFile(const std::string& path, const std::vector<std::string>& plugins,
                                                  bool include, bool exclude, IFileChanges& files,
                                                  const std::optional<std::string>& otherHome, IHeldPlaces* held)
{
    if (!include && !exclude) {
        EntryKind kind = EntryKind::Missing;
        KELTO_PASS(CFileOperation::inspect(path, kind));
        if (kind == EntryKind::Missing)
            return kOk;
    }
    KELTO_TRACE("CPlugInCfgEditor::updateOnePluginInConfigFile: calling createPlugInConfigFile()...");
    KELTO_TRY(
        createPlugInConfigFile(path, files, otherHome),
        "CPlugInCfgEditor::createPlugInConfigFile: createPlugInConfigFile() failed for file \"%s\", status is %d!",
        path);
    std::string after;
    KELTO_PASS(relist(path, plugins, include, exclude, files, after));
    std::string kept;
    if (held)
        KELTO_PASS(held->keptCopy(path, kept));
    // The list in place is then the extension's own, and goes with it; the one that comes back is tidied then.
    if (!kept.empty())
        return relist(kept, plugins, include, exclude, files, after);
    return after == kNewFile ? CMadeFiles::tidy(path, kNewFile, otherHome, files) : kOk;
}

std::string_view CPlugInCfgEditor::emptyList()
{
    return kNewFile;
}

} // namespace CORVANE_KELTO
