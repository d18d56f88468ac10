#include "Package/Unpackager.h"

#include "Package/ZipArchive.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/ProgressRun.h"
#include "Util/Utility.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

#include <unordered_set>

namespace CORVANE_KELTO {
namespace {

/// Hears how each entry went.
struct CDecompressHandler {
    KeltoProgressFn progress;
    uint64_t count;
    int base;
    int range;
    uint64_t total;
    void* context;
    int phase;
    bool ok = true;

    void onProgress(const SZipEntry& entry)
    {
        if (!progress)
            return;
        count += entry.compressedSize;
        const int percent = base + static_cast<int>(static_cast<uint64_t>(range) * count / total);
        if (CProgressRun::admits(static_cast<KeltoPhase>(phase), percent))
            progress(context, phase, percent);
    }

    void onError(const SZipEntry& entry, const std::string& text)
    {
        KELTO_ERROR("Error occurred when decompressing file: %s", entry.name + ": " + text);
        ok = false;
    }
};

/// The folder that is being filled.
class COutputFolder {
public:
    explicit COutputFolder(const std::string& path) : m_path(platform::normalizePath(path)) { makeFolder(m_path); }

    /// A name that is taken, in whatever letter case, is an error: which of two entries is meant cannot be known.
    void addFile(CZipArchive& archive, const SZipEntry& entry)
    {
        const std::string path = pathOf(entry);
        if (path == m_path)
            throw Poco::PathSyntaxException("the file has no name");
        makeFolder(platform::parentPath(path));
        const auto file = platform::fileSystem().createFile(path);
        archive.extract(entry, *file);
        file->close();
    }

    void addFolder(const SZipEntry& entry) { makeFolder(pathOf(entry)); }

private:
    /// Trees are copied and removed by recursion. The number of folders that an entry may lie in.
    static constexpr size_t kDeepest = 128;

    /// A folder's own name counts, a file's does not.
    static size_t foldersAbove(const SZipEntry& entry)
    {
        const size_t names = platform::splitPath(entry.name).size();
        return platform::endsWithSeparator(entry.name) || names == 0 ? names : names - 1;
    }

    std::string pathOf(const SZipEntry& entry) const
    {
        if (!platform::staysInsideFolder(entry.name))
            throw Poco::PathSyntaxException("the name leaves the package's folder");
        if (foldersAbove(entry) > kDeepest)
            throw Poco::PathSyntaxException("folders are nested too deeply");
        return platform::normalizePath(platform::joinPath(m_path, entry.name));
    }

    void makeFolder(const std::string& path)
    {
        if (m_made.insert(path).second)
            platform::createFolders(path);
    }

    std::string m_path;
    std::unordered_set<std::string> m_made;
};

} // namespace

bool CExtensionUnpackager::unpackage(const std::string& packagePath, KeltoProgressFn progress, int base, int range,
                                     void* context, int phase, CTempPath& folder)
{
    folder = CTempPath(CUtility::getTempFolder());
    if (folder.path().empty())
        return false;

    try {
        CZipArchive archive(packagePath);
        COutputFolder output(folder.path());
        CDecompressHandler handler{progress, 0, base, range, archive.size(), context, phase};
        for (const SZipEntry& entry : archive.entries()) {
            try {
                if (platform::endsWithSeparator(entry.name)) {
                    output.addFolder(entry);
                } else {
                    output.addFile(archive, entry);
                    handler.onProgress(entry);
                }
            } catch (const Poco::Exception& error) {
                handler.onError(entry, error.displayText());
            }
        }
        return handler.ok;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Failed to decompress qbk file: %s", error.message());
        return false;
    }
}

int CExtensionUnpackager::decompressQbkFile(const std::string& packagePath, KeltoProgressFn progress, int base,
                                            int range, void* context, int phase, CTempPath& folder)
{
    if (unpackage(packagePath, progress, base, range, context, phase, folder))
        return kOk;
    folder = CTempPath();
    KELTO_ERROR("CExtensionUnpackager::decompressQbkFile: unpackage() failed for \"%s\"!", packagePath);
    return failWithPath(kUnpackFailed, packagePath);
}

} // namespace CORVANE_KELTO
