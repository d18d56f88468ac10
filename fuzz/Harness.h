// A fuzzer is one source file that defines fuzzOne(), and this header, included once.
#pragma once

#include "Util/Log.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "support/TestMachine.h"

#include <Poco/Exception.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

void fuzzOne(const std::string& input);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzOne(std::string(data, data + size));
    return 0;
}

namespace kelto_test {

/// One of the tests' fixtures, kept for the whole run, without the log that millions of inputs would fill.
template <class Fixture = ContextTest>
class FuzzFixture : public Fixture {
public:
    FuzzFixture() { CORVANE_KELTO::setLogLevel(0); }

    using Fixture::machine;

private:
    void TestBody() override {}
};

/// What has to hold for every input. The fuzzer keeps an input that breaks it as it does one that crashes.
inline void holds(bool condition, const char* promise)
{
    if (condition)
        return;
    std::fprintf(stderr, "Broken promise: %s\n", promise);
    std::abort();
}

/// For an input that ends in a NUL byte, which no file that the library writes does: makes the file at `path` larger
/// than `bound`, with NULs after the input that take no room on the disk, so that the reader's bound is tried too.
inline bool growPastBound(const std::string& input, const std::string& path, uint64_t bound)
{
    if (!input.ends_with('\0'))
        return false;
    std::filesystem::resize_file(platform::nativePath(path), bound + 1);
    return true;
}

/// Stands between the library and the disk while it lives. A call that would make, change or delete anything outside
/// the test machine breaks a promise before it acts, so that no input reaches the rest of the system. It counts what is
/// read of each file.
class SandboxWall final : public platform::FileSystem {
public:
    /// While a test machine lives, which is then the sandbox.
    SandboxWall() { platform::setFileSystem(this); }
    ~SandboxWall() override { platform::setFileSystem(nullptr); }
    SandboxWall(const SandboxWall&) = delete;
    SandboxWall& operator=(const SandboxWall&) = delete;

    /// How many bytes have been read of the file at `path` since the last call for it.
    uint64_t takeBytesRead(const std::string& path)
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_read[native(path)], 0);
    }

    platform::FileStatus status(const std::string& path) override { return system().status(path); }
    std::vector<platform::FolderEntry> list(const std::string& folder) override { return system().list(folder); }
    void createFolder(const std::string& path) override { system().createFolder(inside(path)); }
    std::shared_ptr<void> createPrivateFolder(const std::string& path) override
    {
        return system().createPrivateFolder(inside(path));
    }
    std::unique_ptr<platform::ReadableFile> openFile(const std::string& path) override
    {
        return std::make_unique<Counted>(system().openFile(path), *this, native(path));
    }
    std::unique_ptr<platform::WritableFile> createFile(const std::string& path) override
    {
        return system().createFile(inside(path));
    }
    void copyFile(const std::string& source, const std::string& destination) override
    {
        system().copyFile(source, inside(destination));
    }
    bool rename(const std::string& from, const std::string& to) override
    {
        return system().rename(inside(from), inside(to));
    }
    bool moveInPlaceOfCopy(const std::string& from, const std::string& to) override
    {
        return system().moveInPlaceOfCopy(inside(from), inside(to));
    }
    void removeFile(const std::string& path) override { system().removeFile(inside(path)); }
    void removeFolder(const std::string& path) override { system().removeFolder(inside(path)); }
    // A sync changes nothing that is there, and only what is there is synced.
    void syncFiles(const std::vector<std::string>& paths) override { system().syncFiles(paths); }
    void syncFolders(const std::vector<std::string>& folders) override { system().syncFolders(folders); }
    bool renameDurably(const std::string& from, const std::string& to) override
    {
        return system().renameDurably(inside(from), inside(to));
    }

private:
    class Counted final : public platform::ReadableFile {
    public:
        Counted(std::unique_ptr<platform::ReadableFile> file, SandboxWall& wall, std::string path)
            : m_file(std::move(file)), m_wall(wall), m_path(std::move(path))
        {}
        uint64_t size() override { return m_file->size(); }
        size_t read(uint64_t offset, void* buffer, size_t count) override
        {
            const size_t done = m_file->read(offset, buffer, count);
            const std::lock_guard lock(m_wall.m_mutex);
            m_wall.m_read[m_path] += done;
            return done;
        }

    private:
        std::unique_ptr<platform::ReadableFile> m_file;
        SandboxWall& m_wall;
        std::string m_path;
    };

    static platform::FileSystem& system() { return platform::nativeFileSystem(); }
    /// The key of the path, and empty for one that is no path, which the system refuses in its turn.
    static std::string native(const std::string& path)
    {
        try {
            return platform::foldCase(platform::normalizePath(platform::absolutePath(path)));
        } catch (const Poco::Exception&) {
            return {};
        }
    }

    /// The test machine is all of drive C:, and the rest of the system is seen on other drives.
    static const std::string& inside(const std::string& path)
    {
        const std::string key = native(path);
        holds(key.empty() || key.starts_with("c:\\"), "nothing is written or deleted outside the sandbox");
        return path;
    }

    std::mutex m_mutex;
    std::map<std::string, uint64_t> m_read;
};

} // namespace kelto_test
