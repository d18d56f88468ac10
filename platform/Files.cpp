#include "platform/Files.h"

#include "platform/FileSystemSteps.h"
#include "platform/Parallel.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <random>
#include <utility>

namespace platform {
namespace {

std::atomic<FileSystem*> g_wrapper;
thread_local bool t_isUnwrapped = false;

std::atomic<uint32_t> g_processMark = std::random_device()();

std::mutex g_stagingMutex;
std::function<void(const std::string&)> g_stagingListener;

/// A name in the same folder, so that a rename to `path` stays on one volume. It begins with the process's mark, so
/// that a later start can tell what a killed process of the same user left from what others are staging.
std::string unusedNameBeside(const std::string& path)
{
    static std::atomic<uint32_t> next = 0;
    const std::string folder = parentPath(path);
    {
        const std::lock_guard lock(g_stagingMutex);
        if (g_stagingListener)
            g_stagingListener(folder);
    }
    return joinPath(folder, stagedNamePrefix() + Poco::NumberFormatter::formatHex(next++, 8) + ".tmp");
}

/// What a removal of a tree has found and not yet removed.
class CTreeRemoval {
public:
    explicit CTreeRemoval(const std::string& folder) { walk(folder, 0); }

    void finish()
    {
        removeFiles();
        // Deepest first, so that each is empty when its turn comes; folders of one depth hold none of each other.
        std::stable_sort(m_folders.begin(), m_folders.end(), [](auto& a, auto& b) { return a.second > b.second; });
        for (size_t first = 0, last = 0; first < m_folders.size(); first = last) {
            while (last < m_folders.size() && m_folders[last].second == m_folders[first].second)
                ++last;
            runInParallel(last - first, [&](size_t, size_t i) {
                fileSystem().removeFolder(m_folders[first + i].first);
                return true;
            });
        }
    }

private:
    /// Each worker takes a run of files of one folder at a time: files of different folders go faster side by side.
    static constexpr size_t kRun = 64;
    /// Bounds what a huge tree holds in memory at once.
    static constexpr size_t kMostFiles = 16 * 1024;

    void walk(const std::string& folder, size_t depth)
    {
        m_folders.emplace_back(folder, depth);
        std::vector<std::string> folders;
        for (const FolderEntry& entry : fileSystem().list(folder)) {
            std::string path = joinPath(folder, entry.name);
            if (entry.isRealFolder())
                folders.push_back(std::move(path));
            else
                m_files.push_back(std::move(path));
            if (m_files.size() >= kMostFiles)
                removeFiles();
        }
        m_runEnds.push_back(m_files.size());
        for (const std::string& inner : folders)
            walk(inner, depth + 1);
    }

    void removeFiles()
    {
        m_runEnds.push_back(m_files.size());
        // A deletion holds its folder locked, so the runs that go side by side are of different folders.
        std::vector<std::vector<std::pair<size_t, size_t>>> runsOfFolders;
        for (size_t first = 0; const size_t end : m_runEnds) {
            auto& runs = runsOfFolders.emplace_back();
            for (; first < end; first = std::min(end, first + kRun))
                runs.emplace_back(first, std::min(end, first + kRun));
        }
        const std::vector<std::pair<size_t, size_t>> runs = inRounds(std::move(runsOfFolders));
        runInParallel(runs.size(), [&](size_t, size_t run) {
            for (size_t i = runs[run].first; i < runs[run].second; ++i)
                fileSystem().removeFile(m_files[i]);
            return true;
        });
        m_files.clear();
        m_runEnds.clear();
    }

    std::vector<std::string> m_files;
    /// Where the files of one folder end in m_files.
    std::vector<size_t> m_runEnds;
    std::vector<std::pair<std::string, size_t>> m_folders;
};

/// For leftovers, whose failure must not hide the outcome of the real work. What stands in the way of a removal (a
/// virus scanner, mostly) is often gone a moment later, hence the second try.
void discard(const std::string& path)
{
    for (int tries = 0; tries < 2; ++tries) {
        try {
            return removeTree(path);
        } catch (const Poco::Exception&) {
        }
    }
}

std::string copyTarget(const std::string& source, const std::string& destination)
{
    const bool isFolder = endsWithSeparator(destination);
    return normalizePath(absolutePath(isFolder ? joinPath(destination, fileName(source)) : destination));
}

void copyTree(const std::string& source, EntryKind kind, const std::string& destination)
{
    if (kind != EntryKind::Folder)
        return fileSystem().copyFile(source, destination);
    fileSystem().createFolder(destination);
    for (const FolderEntry& entry : fileSystem().list(source))
        copyTree(joinPath(source, entry.name), entry.kind, joinPath(destination, entry.name));
}

void renameInFolder(const std::string& from, const std::string& to)
{
    if (!fileSystem().rename(from, to))
        throw Poco::FileException("cannot be renamed", from);
}

/// One rename replaces only a file by a file. Anything else has to step aside first.
void swapIn(const std::string& staged, EntryKind kind, const std::string& destination)
{
    const FileStatus old = fileSystem().status(destination);
    if (!old.exists() || (old.kind != EntryKind::Folder && kind != EntryKind::Folder))
        return renameInFolder(staged, destination);

    const std::string aside = unusedNameBeside(destination);
    renameInFolder(destination, aside);
    try {
        renameInFolder(staged, destination);
    } catch (const Poco::Exception&) {
        renameInFolder(aside, destination);
        throw;
    }
    discard(aside);
}

bool isCopyOntoItself(const std::string& source, const std::string& destination)
{
    const std::string from = normalizePath(absolutePath(source));
    return foldCase(from) == foldCase(copyTarget(from, destination));
}

} // namespace

void setStagingListener(std::function<void(const std::string&)> listener)
{
    const std::lock_guard lock(g_stagingMutex);
    g_stagingListener = std::move(listener);
}

std::string stagedNamePrefix()
{
    return "~kelto" + Poco::NumberFormatter::formatHex(g_processMark.load(), 8);
}

bool adoptStagedNamePrefix(const std::string& prefix)
{
    constexpr std::string_view kStart = "~kelto";
    if (prefix.size() != kStart.size() + 8 || !prefix.starts_with(kStart) ||
        !std::all_of(prefix.begin() + kStart.size(), prefix.end(), [](char c) { return std::isxdigit(c) != 0; }))
        return false;
    g_processMark = static_cast<uint32_t>(std::stoul(prefix.substr(kStart.size()), nullptr, 16));
    return true;
}

FileSystem& fileSystem()
{
    return trackedFileSystem();
}

FileSystem& routedFileSystem()
{
    FileSystem* wrapper = g_wrapper;
    return wrapper && !t_isUnwrapped ? *wrapper : nativeFileSystem();
}

void setFileSystem(FileSystem* wrapper)
{
    g_wrapper = wrapper;
}

Unwrapped::Unwrapped() : m_previous(std::exchange(t_isUnwrapped, true)) {}

Unwrapped::~Unwrapped()
{
    t_isUnwrapped = m_previous;
}

bool Unwrapped::isOnThisThread()
{
    return t_isUnwrapped;
}

POCO_IMPLEMENT_EXCEPTION(FileTooLargeException, Poco::ReadFileException, "File too large")

std::string readFile(const std::string& path, uint64_t limit)
{
    const auto file = fileSystem().openFile(path);
    const uint64_t size = file->size();
    std::string content;
    const auto tooLarge = [&] {
        return FileTooLargeException("larger than " + std::to_string(limit) + " bytes", path);
    };
    if (size > limit)
        throw tooLarge();
    if (size > content.max_size())
        throw Poco::ReadFileException("too large", path);
    content.resize(static_cast<size_t>(size));
    content.resize(file->read(0, content.data(), content.size()));
    // A file that grew past the limit after its size was taken is refused all the same.
    if (char more = 0; content.size() == limit && file->read(limit, &more, 1) != 0)
        throw tooLarge();
    return content;
}

void writeNewFile(const std::string& path, std::string_view content)
{
    auto file = fileSystem().createFile(path);
    try {
        file->write(content.data(), content.size());
        file->close();
    } catch (const Poco::Exception&) {
        file.reset();
        discard(path);
        throw;
    }
}

void createFolders(const std::string& path)
{
    try {
        fileSystem().createFolder(path);
    } catch (const Poco::PathNotFoundException&) {
        const std::string parent = parentPath(absolutePath(path));
        if (!isAbsolutePath(parent))
            throw;
        createFolders(parent);
        fileSystem().createFolder(path);
    }
}

void removeTree(const std::string& path)
{
    const FileStatus status = fileSystem().status(path);
    if (status.isRealFolder())
        CTreeRemoval(path).finish();
    else if (status.exists())
        fileSystem().removeFile(path);
}

bool isSourceInCopyTarget(const std::string& source, const std::string& destination)
{
    const std::string from = foldCase(normalizePath(absolutePath(source)));
    const std::string to = foldCase(copyTarget(from, destination));
    return from == to || from.starts_with(joinPath(to, ""));
}

void replaceWithCopy(const std::string& source, const std::string& destination)
{
    const std::string from = normalizePath(absolutePath(source));
    const std::string to = copyTarget(from, destination);

    const EntryKind kind = fileSystem().status(from).kind;
    if (kind == EntryKind::Missing)
        throw Poco::FileNotFoundException(source);
    if (isCopyOntoItself(from, to))
        return;
    if (kind == EntryKind::Folder) {
        if (foldCase(to).starts_with(foldCase(joinPath(from, ""))))
            throw Poco::FileException("cannot be copied into itself", source);
        createFolders(parentPath(to));
    }

    const std::string staged = unusedNameBeside(to);
    try {
        copyTree(from, kind, staged);
        // What the rename puts in place has to be on the disk before it, or a power loss leaves an empty file there.
        if (kind == EntryKind::Folder)
            syncChanges();
        else
            fileSystem().syncFiles({staged});
        swapIn(staged, kind, to);
    } catch (const Poco::Exception&) {
        discard(staged);
        throw;
    }
}

void copyFileToNewName(const std::string& source, const std::string& destination)
{
    const std::string to = normalizePath(absolutePath(destination));
    const std::string staged = unusedNameBeside(to);
    try {
        fileSystem().copyFile(normalizePath(absolutePath(source)), staged);
        fileSystem().syncFiles({staged});
        renameInFolder(staged, to);
    } catch (const Poco::Exception&) {
        discard(staged);
        throw;
    }
}

void replaceWithContent(const std::string& path, std::string_view content)
{
    const std::string to = normalizePath(absolutePath(path));
    const std::string staged = unusedNameBeside(to);
    writeNewFile(staged, content);
    try {
        fileSystem().syncFiles({staged});
        swapIn(staged, EntryKind::File, to);
    } catch (const Poco::Exception&) {
        discard(staged);
        throw;
    }
}

} // namespace platform
