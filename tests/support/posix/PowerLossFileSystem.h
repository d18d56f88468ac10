#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelto_test {

/// A file system over the system's own that remembers, for each file and folder below a Linux folder, what it held at
/// its last sync, and can write out what a power loss at this moment would leave: of a file that the library made, the
/// data of its last sync (none without one); of a folder, the entries of its last sync, with a rename lost or kept as
/// a whole and in order, as a journaling file system keeps renames. All below the folder counts as synced when it
/// begins. What others write there, and no call of the layer names (the catalogue's engine, the locks), counts as
/// synced as it stands, since they sync it themselves. A sync of many at once puts all on the disk that lies on the
/// same file system, as it does on Linux. While it lives, every file call of the platform layer goes
/// through it, and first to the hook, one call at a time.
class PowerLossFileSystem final : public platform::FileSystem {
public:
    using Hook = std::function<void(const std::string& call, const std::string& path)>;

    PowerLossFileSystem(const std::string& root, Hook hook);
    ~PowerLossFileSystem() override;

    /// Writes into the new folder `into` what a power loss now would leave of the root. For the hook, which holds the
    /// other calls meanwhile.
    void writeWhatRemains(const std::string& into);

    platform::FileStatus status(const std::string& path) override;
    std::vector<platform::FolderEntry> list(const std::string& folder) override;
    void createFolder(const std::string& path) override;
    std::shared_ptr<void> createPrivateFolder(const std::string& path) override;
    std::unique_ptr<platform::ReadableFile> openFile(const std::string& path) override;
    std::unique_ptr<platform::WritableFile> createFile(const std::string& path) override;
    void copyFile(const std::string& source, const std::string& destination) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool moveInPlaceOfCopy(const std::string& from, const std::string& to) override;
    void removeFile(const std::string& path) override;
    void removeFolder(const std::string& path) override;
    void syncFiles(const std::vector<std::string>& paths) override;
    void syncFolders(const std::vector<std::string>& folders) override;
    bool renameDurably(const std::string& from, const std::string& to) override;
    void appendDurably(platform::HeldFile& file, const std::string& path, std::string_view text) override;

private:
    struct Node {
        bool isFolder = false;
        /// Made or synced through this file system, so that only what was synced counts. The others are the root's
        /// own at the start, or what others made.
        bool tracked = false;
        /// Below the root at the start.
        bool original = false;
        /// Renamed, replaced or removed through this file system: where it stands is this file system's to say.
        bool touched = false;
        /// Put where it stands by this file system, made or renamed there: a power loss before its folder's sync
        /// takes it away. What others put in a folder stays, also once this file system has synced what it holds.
        bool placed = false;
        unsigned mode = 0644;
        /// When its data was last written, as the last sync or the start saw it: hosts tell changed files by it.
        int64_t modifiedSeconds = 0;
        long modifiedNanoseconds = 0;
        /// A file's data at its last sync, or at the start.
        std::optional<std::string> data;
        /// A folder's entries at its last sync, or at the start: name, node.
        std::map<std::string, uint64_t> entries;
        /// Where it was seen last: folder node and name.
        uint64_t folder = 0;
        std::string name;
    };
    struct Move {
        uint64_t node, fromFolder, toFolder;
        std::string fromName, toName;
    };

    /// Null for a path outside the root.
    std::optional<std::string> below(const std::string& path) const;
    /// The node of what stands at a Linux path now, found or new; 0 when nothing is there.
    uint64_t nodeAt(const std::string& native, bool isNew = false);
    void noteNew(const std::string& path);
    void removeTouching(const std::string& path, const std::function<void()>& remove);
    void noteMove(const std::string& from, const std::string& to, const std::function<bool()>& move);
    void noteSyncedFile(const std::string& path);
    void noteSyncedFolder(const std::string& path);
    /// As a sync of many at once does on Linux (FileSystem::kManyToSync): all on the file systems that hold them.
    void syncWhole(const std::string& call, const std::vector<std::string>& paths, bool ofFiles);
    void snapshot(const std::string& native, uint64_t node);
    void write(uint64_t folder, const std::string& real, const std::string& into, std::vector<uint64_t>& trail);

    std::string m_root;
    Hook m_hook;
    std::recursive_mutex m_mutex;
    std::map<uint64_t, Node> m_nodes;
    std::map<uint64_t, uint64_t> m_byInode;
    std::vector<Move> m_moves;
    uint64_t m_rootNode = 0;
    uint64_t m_next = 1;
};

} // namespace kelto_test
