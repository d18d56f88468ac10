#include "support/FaultyFileSystem.h"

#include "Util/LaterRemovals.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

#include <memory>
#include <mutex>

namespace kelto_test {
namespace {

using Hook = FaultyFileSystem::Hook;

struct FaultyReadable final : platform::ReadableFile {
    std::unique_ptr<ReadableFile> file;
    std::string path;
    Hook hook;

    uint64_t size() override { return file->size(); }

    size_t read(uint64_t offset, void* buffer, size_t count) override
    {
        hook("read", path);
        return file->read(offset, buffer, count);
    }
};

struct FaultyWritable final : platform::WritableFile {
    std::unique_ptr<WritableFile> file;
    std::string path;
    Hook hook;

    /// A write that fails has written a part, as on a disk that fills up.
    void write(const void* data, size_t count) override
    {
        file->write(data, count / 2);
        hook("write", path);
        file->write(static_cast<const char*>(data) + count / 2, count - count / 2);
    }

    void close() override
    {
        hook("close", path);
        file->close();
    }
};

template <class Wrapper, class File>
std::unique_ptr<Wrapper> wrap(File file, const std::string& path, const Hook& hook)
{
    auto wrapper = std::make_unique<Wrapper>();
    wrapper->file = std::move(file);
    wrapper->path = path;
    wrapper->hook = hook;
    return wrapper;
}

/// The library calls the file system from several threads at once. One call at a time reaches the hook, so that a
/// hook needs no lock of its own and "the n-th call" is well defined; which call that is depends on the threads.
Hook serialised(Hook hook)
{
    return [hook = std::move(hook), mutex = std::make_shared<std::recursive_mutex>()](const std::string& call,
                                                                                      const std::string& path) {
        const std::lock_guard lock(*mutex);
        hook(call, path);
    };
}

} // namespace

FaultyFileSystem::FaultyFileSystem(Hook hook) : m_hook(serialised(std::move(hook)))
{
    // What an earlier operation still clears up belongs to it, not to the calls that this hook is to see.
    CORVANE_KELTO::CLaterRemovals::waitForAll();
    platform::setFileSystem(this);
}

FaultyFileSystem::FaultyFileSystem(const std::string& call, const std::string& pathPart)
    : FaultyFileSystem([=](const std::string& actualCall, const std::string& path) {
          if (actualCall == call && path.find(pathPart) != std::string::npos)
              throw Poco::FileException("injected fault", path);
      })
{}

FaultyFileSystem::~FaultyFileSystem()
{
    // An operation ends its journals once what it left in the temporary folder is gone, after the call: those steps
    // are the operation's too.
    CORVANE_KELTO::CLaterRemovals::waitForAll();
    platform::setFileSystem(nullptr);
}

platform::FileSystem& FaultyFileSystem::pass(const char* call, const std::string& path)
{
    m_hook(call, path);
    return platform::nativeFileSystem();
}

platform::FileStatus FaultyFileSystem::status(const std::string& path)
{
    return pass("status", path).status(path);
}

std::vector<platform::FolderEntry> FaultyFileSystem::list(const std::string& folder)
{
    return pass("list", folder).list(folder);
}

void FaultyFileSystem::createFolder(const std::string& path)
{
    pass("createFolder", path).createFolder(path);
}

std::shared_ptr<void> FaultyFileSystem::createPrivateFolder(const std::string& path)
{
    return pass("createFolder", path).createPrivateFolder(path);
}

std::unique_ptr<platform::ReadableFile> FaultyFileSystem::openFile(const std::string& path)
{
    return wrap<FaultyReadable>(pass("openFile", path).openFile(path), path, m_hook);
}

std::unique_ptr<platform::WritableFile> FaultyFileSystem::createFile(const std::string& path)
{
    return wrap<FaultyWritable>(pass("createFile", path).createFile(path), path, m_hook);
}

void FaultyFileSystem::copyFile(const std::string& source, const std::string& destination)
{
    pass("copyFile", destination).copyFile(source, destination);
}

bool FaultyFileSystem::rename(const std::string& from, const std::string& to)
{
    if (separateVolumes && platform::parentPath(from) != platform::parentPath(to))
        return false;
    return pass("rename", to).rename(from, to);
}

bool FaultyFileSystem::moveInPlaceOfCopy(const std::string& from, const std::string& to)
{
    return !separateVolumes && pass("rename", to).moveInPlaceOfCopy(from, to);
}

void FaultyFileSystem::removeFile(const std::string& path)
{
    pass("removeFile", path).removeFile(path);
}

void FaultyFileSystem::removeFolder(const std::string& path)
{
    pass("removeFolder", path).removeFolder(path);
}

void FaultyFileSystem::syncFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        m_hook("syncFile", path);
    platform::nativeFileSystem().syncFiles(paths);
}

void FaultyFileSystem::syncFolders(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders)
        m_hook("syncFolder", folder);
    platform::nativeFileSystem().syncFolders(folders);
}

bool FaultyFileSystem::renameDurably(const std::string& from, const std::string& to)
{
    if (separateVolumes && platform::parentPath(from) != platform::parentPath(to))
        return false;
    return pass("rename", to).renameDurably(from, to);
}

void FaultyFileSystem::appendDurably(platform::HeldFile& file, const std::string& path, std::string_view text)
{
    platform::nativeFileSystem().appendDurably(file, path, text);
}

} // namespace kelto_test
