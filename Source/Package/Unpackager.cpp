#include "Package/Unpackager.h"

#include "Package/ZipArchive.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/ProgressRun.h"
#include "Util/Utility.h"
#include "platform/Files.h"
#include "platform/Parallel.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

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
        CProgressRun::report(progress, context, static_cast<KeltoPhase>(phase), percent);
    }

    void onError(const SZipEntry& entry, const std::string& text)
    {
        KELTO_ERROR("Error occurred when decompressing file: %s", entry.name + ": " + text);
        ::CORVANE_KELTO::context().tellCause(
            formatText("The entry \"%s\" of the package cannot be unpacked: %s.", {entry.name, text}));
        ok = false;
    }
};

/// The folder that is being filled, which exists. Its folders are made on one thread, before any file goes into them.
class COutputFolder {
public:
    explicit COutputFolder(const std::string& path) : m_path(platform::normalizePath(path)) { m_made.insert(m_path); }

    /// Makes the file's folder and gives its path. A name that is taken, in whatever letter case, is an error: which
    /// of two entries is meant cannot be known. Files that are written at the same time cannot tell, so it is told
    /// here.
    std::string prepareFile(const SZipEntry& entry)
    {
        std::string path = pathOf(entry);
        if (path == m_path)
            throw Poco::PathSyntaxException("the file has no name");
        if (!m_files.insert(platform::foldCase(path)).second)
            throw Poco::FileExistsException(
                "another entry has this name, in the same or another letter case: rename one of them");
        makeFolder(platform::parentPath(path));
        return path;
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
        // A colon in the name of a file, as in "a:b.js", is no zipping from outside the folder.
        if (!platform::staysInsideFolder(entry.name) && entry.name.find(':') != std::string::npos &&
            !entry.name.starts_with('/') && !entry.name.starts_with('\\') && entry.name.find("..") == std::string::npos)
            throw Poco::PathSyntaxException(
                "the name holds a colon, which Windows takes for a drive or refuses in a name: rename it");
        if (!platform::staysInsideFolder(entry.name))
            throw Poco::PathSyntaxException(
                "the name leaves the package's folder: zip the package from inside its folder, so that "
                "no name begins with \"..\", \"/\" or a drive");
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
    std::unordered_set<std::string> m_files;
};

struct SOutputFile {
    const SZipEntry* entry;
    std::string path;
    /// Why it could not be written, or empty.
    std::string error;
};

void writeFile(CZipReader& reader, SOutputFile& file)
{
    const auto output = platform::fileSystem().createFile(file.path);
    reader.extract(*file.entry, *output);
    output->close();
}

/// Neighbouring small files go together, so that one read of the archive serves them all, but there are enough
/// batches for every worker to have several.
std::vector<std::pair<size_t, size_t>> batchesOf(const std::vector<SOutputFile>& files)
{
    constexpr uint64_t kBatchBytes = 128 * 1024;
    const size_t mostFiles = std::max<size_t>(1, files.size() / (4 * platform::workerCount()));
    std::vector<std::pair<size_t, size_t>> batches;
    uint64_t bytes = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (batches.empty() || bytes >= kBatchBytes || batches.back().second - batches.back().first >= mostFiles) {
            batches.emplace_back(i, i);
            bytes = 0;
        }
        bytes += files[i].entry->compressedSize + files[i].entry->name.size();
        batches.back().second = i + 1;
    }
    return batches;
}

/// Each worker inflates whole files of its own. The progress is reported here, in the order of the entries.
bool writeFiles(const CZipArchive& archive, std::vector<SOutputFile>& files, CDecompressHandler& handler)
{
    const auto batches = batchesOf(files);
    std::vector<std::unique_ptr<CZipReader>> readers(platform::workerCount());
    const auto write = [&](size_t worker, size_t batch) {
        std::unique_ptr<CZipReader>& reader = readers[worker];
        for (size_t i = batches[batch].first; i < batches[batch].second; ++i) {
            try {
                if (!reader)
                    reader = std::make_unique<CZipReader>(archive);
                writeFile(*reader, files[i]);
            } catch (const Poco::Exception& error) {
                files[i].error = error.displayText();
                return false;
            }
        }
        return true;
    };
    const auto report = [&](size_t batch) {
        for (size_t i = batches[batch].first; i < batches[batch].second; ++i)
            handler.onProgress(*files[i].entry);
    };
    if (platform::runInParallel(batches.size(), write, report))
        return true;
    for (const SOutputFile& file : files) {
        if (!file.error.empty())
            handler.onError(*file.entry, file.error);
    }
    return false;
}

} // namespace

bool CExtensionUnpackager::unpackage(const std::string& packagePath, KeltoProgressFn progress, int base, int range,
                                     void* context, int phase, CTempPath& folder)
{
    try {
        const CZipArchive archive(packagePath);
        // The signature is checked, and the caller asked, about the files in this folder, which are then placed from
        // it. Nobody else may change them meanwhile.
        folder = CUtility::createPrivateTempFolder();
        if (folder.path().empty())
            return false;
        COutputFolder output(folder.path());
        CDecompressHandler handler{progress, 0, base, range, archive.size(), context, phase};
        std::vector<SOutputFile> files;
        for (const SZipEntry& entry : archive.entries()) {
            try {
                if (platform::endsWithSeparator(entry.name))
                    output.addFolder(entry);
                else
                    files.push_back({&entry, output.prepareFile(entry)});
            } catch (const Poco::PathSyntaxException& error) {
                // The platform's words name the temporary folder, which the author does not know.
                const bool isPlatforms = error.message().find(folder.path()) != std::string::npos;
                handler.onError(entry, isPlatforms
                                           ? "Windows refuses a name in it, or takes it for a device (CON, PRN, "
                                             "AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension): rename "
                                             "it"
                                           : error.displayText());
                return false;
            } catch (const Poco::Exception& error) {
                handler.onError(entry, error.displayText());
                return false;
            }
        }
        return writeFiles(archive, files, handler);
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Failed to decompress qbk file: %s", error.message());
        ::CORVANE_KELTO::context().tellCause(
            formatText("The package is no sound zip archive: %s. Make it again with zip.", {error.message()}));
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
