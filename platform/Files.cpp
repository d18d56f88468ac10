#include "platform/Files.h"

#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/NumberFormatter.h>

#include <atomic>
#include <random>

namespace platform {
namespace {

std::atomic<FileSystem*> g_wrapper;

/// A name in the same folder, so that a rename to `path` stays on one volume.
std::string unusedNameBeside(const std::string& path)
{
    static std::atomic<uint64_t> next = uint64_t{std::random_device()()} << 32;
    return joinPath(parentPath(path), "~kelto" + Poco::NumberFormatter::formatHex(Poco::UInt64{next++}) + ".tmp");
}

void removeFolderTree(const std::string& folder)
{
    for (const FolderEntry& entry : fileSystem().list(folder)) {
        const std::string path = joinPath(folder, entry.name);
        if (entry.isRealFolder())
            removeFolderTree(path);
        else
            fileSystem().removeFile(path);
    }
    fileSystem().removeFolder(folder);
}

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

FileSystem& fileSystem()
{
    FileSystem* wrapper = g_wrapper;
    return wrapper ? *wrapper : nativeFileSystem();
}

void setFileSystem(FileSystem* wrapper)
{
    g_wrapper = wrapper;
}

std::string readFile(const std::string& path)
{
    const auto file = fileSystem().openFile(path);
    const uint64_t size = file->size();
    std::string content;
    if (size > content.max_size())
        throw Poco::ReadFileException("too large", path);
    content.resize(static_cast<size_t>(size));
    content.resize(file->read(0, content.data(), content.size()));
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
        removeFolderTree(path);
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
        swapIn(staged, kind, to);
    } catch (const Poco::Exception&) {
        discard(staged);
        throw;
    }
}

} // namespace platform
