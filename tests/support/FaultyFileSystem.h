#pragma once

#include "platform/FileSystem.h"

#include <functional>

namespace kelto_test {

/// While it lives, every file call of the platform layer first goes to a hook, which makes it fail by throwing. The
/// hook gets the name of the call ("status", "write", "rename", ...) and its path, the destination where it has two.
/// Calls from several threads reach the hook one at a time.
class FaultyFileSystem final : public platform::FileSystem {
public:
    using Hook = std::function<void(const std::string& call, const std::string& path)>;

    explicit FaultyFileSystem(Hook hook);
    /// Fails every such call whose path holds `pathPart`, as a failing disk would.
    FaultyFileSystem(const std::string& call, const std::string& pathPart);
    ~FaultyFileSystem() override;

    /// Makes every folder a volume of its own, out of which nothing can be renamed.
    bool separateVolumes = false;

    platform::FileStatus status(const std::string& path) override;
    std::vector<platform::FolderEntry> list(const std::string& folder) override;
    void createFolder(const std::string& path) override;
    /// Fails as "createFolder".
    std::shared_ptr<void> createPrivateFolder(const std::string& path) override;
    std::unique_ptr<platform::ReadableFile> openFile(const std::string& path) override;
    std::unique_ptr<platform::WritableFile> createFile(const std::string& path) override;
    void copyFile(const std::string& source, const std::string& destination) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool moveInPlaceOfCopy(const std::string& from, const std::string& to) override;
    void removeFile(const std::string& path) override;
    void removeFolder(const std::string& path) override;
    /// The hook hears of each path in turn, as "syncFile" and "syncFolder".
    void syncFiles(const std::vector<std::string>& paths) override;
    void syncFolders(const std::vector<std::string>& folders) override;
    /// Fails as "rename".
    bool renameDurably(const std::string& from, const std::string& to) override;
    /// Reaches no hook: a held file is a journal or a lock, and what an operation leaves whose journal cannot be
    /// written is not what these tests are about.
    void appendDurably(platform::HeldFile& file, const std::string& path, std::string_view text) override;

private:
    platform::FileSystem& pass(const char* call, const std::string& path);

    Hook m_hook;
};

} // namespace kelto_test
