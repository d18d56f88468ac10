// Times the catalogue's records of placed files: saving them for an extension, and what a removal asks and deletes.
// Usage: kelto_catalogue_bench <empty work folder>
#include "Catalogue/KeltoDBWrapper.h"
#include "Catalogue/Transaction.h"
#include "Util/Context.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace CORVANE_KELTO;

constexpr int kRuns = 7;

void require(bool condition, const std::string& what)
{
    if (condition)
        return;
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    std::exit(1);
}

template <class Work>
double seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// A tree of folders of a hundred files each, as an install of that many files records it.
std::vector<SInstalledFileInfo> placedFiles(const std::string& name, int count)
{
    std::vector<SInstalledFileInfo> files;
    const std::string root = "C:\\Users\\ann\\AppData\\Roaming\\" + name;
    files.push_back({.FileSrc = "data/", .FilePath = root, .IsFolder = true});
    for (int i = 0; i < count; ++i) {
        const std::string folder = root + "\\folder" + std::to_string(i / 100);
        if (i % 100 == 0)
            files.push_back({.FileSrc = "data/", .FilePath = folder, .IsFolder = true});
        files.push_back({.FileSrc = "data/", .FilePath = folder + "\\file" + std::to_string(i) + ".txt"});
    }
    return files;
}

/// The catalogue's part of a removal: the files deepest first, the extension's links, the question for each file
/// whether another extension still has it, the paths that nobody has, and the extension's rows.
void removeAll(int extId)
{
    CTransaction transaction;
    require(transaction.status() == kOk, "begin");
    std::vector<SInstalledFileInfo> files;
    require(catalogue().getInstalledFiles(extId, true, files) == kOk, "getInstalledFiles");
    std::vector<int> fileIds;
    for (const SInstalledFileInfo& file : files)
        fileIds.push_back(file.FileID);
    require(catalogue().removeInstalledFileFromFileMapTbl(extId, fileIds) == kOk, "unlink");
    std::vector<int> unused;
    for (const SInstalledFileInfo& file : files) {
        if (!catalogue().getExtensionCountByFileId(file.FileID))
            unused.push_back(file.FileID);
    }
    require(catalogue().removeFilePath(unused) == kOk, "removeFilePath");
    require(catalogue().removeExtension(extId) == kOk, "removeExtension");
    require(transaction.commit() == kOk, "commit");
}

/// With `others` extensions of 100 files each already recorded, as on a machine in use.
void bench(const std::string& where, const std::string& path, int count, int others)
{
    std::vector<double> saving;
    std::vector<double> removing;
    for (int run = 0; run < kRuns; ++run) {
        require(catalogue().startup(platform::absolutePath(path)) == kOk, "startup " + path);
        for (int other = 0; other < others; ++other) {
            int extId = -1;
            require(catalogue().saveExtBasicInfo({.ExtName = "other" + std::to_string(other)}, extId) == kOk, "other");
            require(catalogue().saveInstalledFiles(extId, placedFiles("other" + std::to_string(other), 100)) == kOk,
                    "other's files");
        }
        int extId = -1;
        require(catalogue().saveExtBasicInfo({.ExtName = "measured"}, extId) == kOk, "saveExtBasicInfo");
        const std::vector<SInstalledFileInfo> files = placedFiles("measured", count);
        saving.push_back(
            seconds([&] { require(catalogue().saveInstalledFiles(extId, files) == kOk, "saveInstalledFiles"); }));
        removing.push_back(seconds([&] { removeAll(extId); }));
        std::vector<SInstalledFileInfo> left;
        require(catalogue().getInstalledFiles(extId, false, left) == kOk && left.empty(), "the removal");
        std::vector<std::string> folders;
        require(catalogue().getAllCreatedFolders(folders) == kOk && folders.size() == others * 2u, "the others");
        require(catalogue().shutdown() == kOk, "shutdown");
        CKeltoDBWrapper::destroyInstance();
        fs::remove(path);
    }
    std::printf("  %-10s %6d files, %3d other extensions: saving %8.4f s, removing %8.4f s\n", where.c_str(), count,
                others, median(saving), median(removing));
    std::fflush(stdout);
}

} // namespace

/// The catalogue lies in the work folder, and, where the machine has one, in a folder that is kept in memory.
int main(int count, char** arguments)
{
    require(count == 2, "usage: kelto_catalogue_bench <empty work folder>");
    std::vector<std::pair<std::string, fs::path>> places{{"on disk", fs::absolute(arguments[1]) / "Kelto.db"}};
    if (const fs::path shm = "/dev/shm"; fs::is_directory(shm))
        places.emplace_back("in memory", shm / ("kelto-bench-" + std::to_string(::getpid()) + ".db"));
    std::printf("Catalogue of placed files; medians of %d runs, each in a new catalogue.\n", kRuns);
    for (const int others : {0, 50}) {
        for (const int files : {1000, 10000}) {
            for (const auto& [where, path] : places)
                bench(where, path.string(), files, others);
        }
    }
}
