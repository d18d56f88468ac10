/*
 * Keeps two pictures of one folder tree: the disk as it is, and nodes that hold what the last
 * syncs made durable. The public calls take the lock, run the hook, pass the work to the native
 * file system and record what changed. New files, renames and removals only mark nodes or join the
 * list of pending moves; the sync calls turn them into recorded data and entries.
 * writeWhatRemains() then merges those records with the present disk, and may be called from the
 * hook, which runs before the native call. Nodes are found by inode number, so a node keeps its
 * identity through a rename.
 */
#include "support/posix/PowerLossFileSystem.h"

#include "Util/LaterRemovals.h"
#include "platform/Path.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kelto_test {
namespace {

namespace fs = std::filesystem;

std::string readWhole(const std::string& native)
{
    std::ifstream file(native, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void writeWhole(const std::string& native, const std::string& content, unsigned mode, int64_t seconds, long nanoseconds)
{
    // The temporary stream is closed at the end of this statement, so the data is out before the
    // mode and the times are set. Setting the modification time earlier would be undone by the
    // write.
    std::ofstream(native, std::ios::binary) << content;
    ::chmod(native.c_str(), mode);
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    ::utimensat(AT_FDCWD, native.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> namesIn(const std::string& native)
{
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(native.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(folder);
    }
    return names;
}

/// As it stands, but for what no file holds (a socket, a pipe).
void copyAsItStands(const fs::path& from, const fs::path& to)
{
    // The status is that of the link itself, so a link is copied as a link and the recursion never
    // follows one out of the tree.
    const fs::file_status status = fs::symlink_status(from);
    if (fs::is_symlink(status)) {
        fs::copy_symlink(from, to);
    } else if (fs::is_directory(status)) {
        fs::create_directory(to);
        for (const fs::directory_entry& entry : fs::directory_iterator(from))
            copyAsItStands(entry.path(), to / entry.path().filename());
    } else if (fs::is_regular_file(status)) {
        fs::copy_file(from, to);
    }
}

// "/a/b/c" gives "/a/b", and nameOf() gives "c". Both expect a path without a trailing slash,
// which below() sees to.
std::string parentOf(const std::string& native)
{
    return native.substr(0, native.rfind('/'));
}

std::string nameOf(const std::string& native)
{
    return native.substr(native.rfind('/') + 1);
}

} // namespace

// The root is made canonical because below() compares paths as text. The snapshot is complete
// before the platform layer is pointed at this object, so the first forwarded call already finds
// its nodes.
PowerLossFileSystem::PowerLossFileSystem(const std::string& root, Hook hook)
    : m_root(fs::canonical(root).string()), m_hook(std::move(hook))
{
    CORVANE_KELTO::CLaterRemovals::waitForAll();
    m_rootNode = nodeAt(m_root);
    snapshot(m_root, m_rootNode);
    platform::setFileSystem(this);
}

PowerLossFileSystem::~PowerLossFileSystem()
{
    CORVANE_KELTO::CLaterRemovals::waitForAll();
    platform::setFileSystem(nullptr);
}

// Needs the node of `native` to exist already, and visits a folder before its children, so that
// nodeAt() can find the parent when it fills in a child's folder. Symbolic links get no node and
// therefore no entry; write() copies them from the disk as they stand.
void PowerLossFileSystem::snapshot(const std::string& native, uint64_t id)
{
    Node& node = m_nodes[id];
    node.original = true;
    if (!node.isFolder) {
        node.data = readWhole(native);
        return;
    }
    for (const std::string& name : namesIn(native)) {
        const std::string path = native + '/' + name;
        if (const uint64_t child = nodeAt(path)) {
            m_nodes[id].entries[name] = child;
            snapshot(path, child);
        }
    }
}

std::optional<std::string> PowerLossFileSystem::below(const std::string& path) const
{
    std::string native = platform::nativePath(platform::normalizePath(platform::absolutePath(path)));
    while (native.size() > 1 && native.ends_with('/'))
        native.pop_back();
    // The slash matters: with the root "/tmp/root", the path "/tmp/root2/a" begins with the same
    // text but is not below it.
    if (native == m_root || native.starts_with(m_root + '/'))
        return native;
    return std::nullopt;
}

// With `isNew`, an inode number that is already known is given a fresh node. The old node stays in
// m_nodes, since the recorded entries of a folder or a pending move may still name it, and its
// data is what a power loss would bring back.
uint64_t PowerLossFileSystem::nodeAt(const std::string& native, bool isNew)
{
    struct stat info;
    if (::lstat(native.c_str(), &info) != 0 || S_ISLNK(info.st_mode))
        return 0;
    const auto found = m_byInode.find(info.st_ino);
    if (!isNew && found != m_byInode.end())
        return found->second;
    const uint64_t id = m_next++;
    m_byInode[info.st_ino] = id;
    Node& node = m_nodes[id];
    node.isFolder = S_ISDIR(info.st_mode);
    node.mode = info.st_mode & 07777;
    node.modifiedSeconds = info.st_mtim.tv_sec;
    node.modifiedNanoseconds = info.st_mtim.tv_nsec;
    node.name = nameOf(native);
    struct stat parent;
    // The parent is filled in only if it has a node itself. The root keeps folder 0, which is no
    // node's id because m_next starts at 1.
    if (native != m_root && ::lstat(parentOf(native).c_str(), &parent) == 0) {
        if (const auto folder = m_byInode.find(parent.st_ino); folder != m_byInode.end())
            node.folder = folder->second;
    }
    return id;
}

// Call it after the native call has made the file or folder. The data is cleared, not read: if the
// folder is synced and the file is not, write() finds the entry without data and leaves an empty
// file.
void PowerLossFileSystem::noteNew(const std::string& path)
{
    if (const auto native = below(path)) {
        Node& node = m_nodes[nodeAt(*native, true)];
        node.tracked = true;
        node.placed = true;
        if (!node.isFolder)
            node.data.reset();
    }
}

// The node is looked up first, since nothing can be found at the path once it is removed. The
// parent's recorded entries stay as they are, so until that folder is synced the removed item
// comes back after a power loss. If `remove` throws, nothing is marked.
void PowerLossFileSystem::removeTouching(const std::string& path, const std::function<void()>& remove)
{
    const auto native = below(path);
    const uint64_t id = native ? nodeAt(*native) : 0;
    remove();
    if (id)
        m_nodes[id].touched = true;
}

void PowerLossFileSystem::noteMove(const std::string& from, const std::string& to, const std::function<bool()>& move)
{
    const auto source = below(from);
    const auto target = below(to);
    Move step{};
    if (source && target) {
        // All nodes are looked up before the move, while both paths still show the old state. A
        // source that has no node, or a path outside the root, leaves step.node at 0, and the move
        // is then made but not recorded.
        step = {nodeAt(*source), nodeAt(parentOf(*source)), nodeAt(parentOf(*target)), nameOf(*source),
                nameOf(*target)};
    }
    // What the target name held before is marked as touched too. Otherwise write() would take its
    // absence for the work of others and drop it from the folder's old entries.
    const uint64_t replaced = target ? nodeAt(*target) : 0;
    if (!move() || !step.node)
        return;
    m_nodes[step.node].touched = true;
    m_nodes[step.node].placed = true;
    if (replaced)
        m_nodes[replaced].touched = true;
    m_moves.push_back(step);
    m_nodes[step.node].folder = step.toFolder;
    m_nodes[step.node].name = step.toName;
}

// Reads the data back from the disk after the native sync. The modification time is taken again as
// well, because the node may date from before the last write.
void PowerLossFileSystem::noteSyncedFile(const std::string& path)
{
    const auto native = below(path);
    const uint64_t id = native ? nodeAt(*native) : 0;
    if (!id || m_nodes[id].isFolder)
        return;
    Node& node = m_nodes[id];
    node.tracked = true;
    node.data = readWhole(*native);
    struct stat info;
    if (::lstat(native->c_str(), &info) == 0) {
        node.modifiedSeconds = info.st_mtim.tv_sec;
        node.modifiedNanoseconds = info.st_mtim.tv_nsec;
    }
}

void PowerLossFileSystem::noteSyncedFolder(const std::string& path)
{
    const auto native = below(path);
    const uint64_t id = native ? nodeAt(*native) : 0;
    if (!id || !m_nodes[id].isFolder)
        return;
    std::map<std::string, uint64_t> entries;
    for (const std::string& name : namesIn(*native)) {
        uint64_t child = nodeAt(*native + '/' + name);
        if (!child)
            continue;
        // A node seen elsewhere last, which no rename brought here, is a new file on a number that a deleted one had.
        if (const Node& seen = m_nodes[child]; seen.folder != id || seen.name != name)
            child = nodeAt(*native + '/' + name, true);
        // The place is brought up to date for write(), which trusts a node only when its folder
        // and name match where it is found.
        m_nodes[child].folder = id;
        m_nodes[child].name = name;
        entries[name] = child;
    }
    m_nodes[id].entries = std::move(entries);
    m_nodes[id].tracked = true;
    // A rename is kept whole, and with every rename before it.
    size_t last = m_moves.size();
    // Finds the last pending move into or out of this folder. With moves a to b, c to d and e to
    // f, a sync of d gives 1: the first two are made durable and the third stays pending.
    for (size_t i = 0; i < m_moves.size(); ++i) {
        if (m_moves[i].fromFolder == id || m_moves[i].toFolder == id)
            last = i;
    }
    if (last == m_moves.size())
        return;
    // The synced folder itself is left out here, as its entries were just listed from the disk.
    // Only the other ends of the moves need correcting.
    for (size_t i = 0; i <= last; ++i) {
        const Move& step = m_moves[i];
        if (step.toFolder != id)
            m_nodes[step.toFolder].entries[step.toName] = step.node;
        // The old name is erased only while it still stands for the moved node; another node may
        // have been recorded under it since.
        if (auto& from = m_nodes[step.fromFolder].entries;
            step.fromFolder != id && from.contains(step.fromName) && from[step.fromName] == step.node)
            from.erase(step.fromName);
    }
    m_moves.erase(m_moves.begin(), m_moves.begin() + static_cast<std::ptrdiff_t>(last + 1));
}

void PowerLossFileSystem::writeWhatRemains(const std::string& into)
{
    // The mutex is recursive, so the hook can call this on the thread whose file call already
    // holds it.
    const std::lock_guard lock(m_mutex);
    try {
        fs::create_directories(into);
        std::vector<uint64_t> trail;
        write(m_rootNode, m_root, into, trail);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed to write what a power loss leaves: %s\n", error.what());
        throw;
    }
}

// `real` is where the folder stands on the disk now, or empty if it no longer stands at its
// recorded place; then only the records count. `trail` holds the folders from the root down to
// this one.
void PowerLossFileSystem::write(uint64_t folder, const std::string& real, const std::string& into,
                                std::vector<uint64_t>& trail)
{
    trail.push_back(folder);
    // A copy, because the entries are adjusted to the disk below and the record of the last sync
    // must not change.
    std::map<std::string, uint64_t> entries = m_nodes[folder].entries;
    // What others did here, and no call named (the elevated server, the catalogue's engine, the locks), stands as
    // they left it: they synced it themselves.
    const auto isOthers = [&](const Node& node) { return !node.tracked && !node.touched; };
    // A node that was seen last elsewhere, and that no call of the layer brought here, is another on a number that a
    // deleted one had: the elevated server makes a folder in the host's folder on the number of a file that the caller
    // staged and deleted.
    const auto nodeAtNow = [&](const std::string& path, struct stat& info) -> const Node* {
        if (::lstat(path.c_str(), &info) != 0)
            return nullptr;
        const auto found = m_byInode.find(info.st_ino);
        if (found == m_byInode.end())
            return nullptr;
        const Node& node = m_nodes[found->second];
        return node.folder == folder && node.name == nameOf(path) ? &node : nullptr;
    };
    if (!real.empty()) {
        // An entry that belongs to others is dropped once they have removed or replaced it.
        // Entries that this file system removed or renamed are touched, so they stay until their
        // folder is synced.
        std::erase_if(entries, [&](const auto& entry) {
            struct stat info;
            return isOthers(m_nodes[entry.second]) &&
                   nodeAtNow(real + '/' + entry.first, info) != &m_nodes[entry.second];
        });
        for (const std::string& name : namesIn(real)) {
            const std::string path = real + '/' + name;
            struct stat info;
            const Node* node = nodeAtNow(path, info);
            if (entries.contains(name) || (!node && ::lstat(path.c_str(), &info) != 0))
                continue;
            // Put here by others, and synced since by this file system (a folder that the elevated server made, in
            // which the caller's own files went): here as its own syncs left it.
            if (node && !isOthers(*node)) {
                // A file made by createFile() in a folder not synced since is `placed`, so it is
                // left out here and is lost.
                if (!node->placed)
                    entries[name] = m_byInode[info.st_ino];
                continue;
            }
            // Copying gives a regular file a new modification time, so the real one is set again
            // afterwards.
            copyAsItStands(path, into + '/' + name);
            if (S_ISREG(info.st_mode)) {
                const timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
                ::utimensat(AT_FDCWD, (into + '/' + name).c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
        }
    }
    for (const auto& [name, id] : entries) {
        const Node& node = m_nodes[id];
        std::string here = real.empty() ? "" : real + '/' + name;
        struct stat info;
        // The path on the disk is used only if the very node of the entry stands there. If another
        // file has taken the name, `here` is emptied and the records decide.
        if (!here.empty() &&
            (::lstat(here.c_str(), &info) != 0 || !m_byInode.contains(info.st_ino) || m_byInode[info.st_ino] != id))
            here.clear();
        const std::string target = into + '/' + name;
        if (node.isFolder) {
            // Recorded entries can be of different ages, so a folder might lead back to one above
            // it. Skipping it keeps the recursion finite.
            if (std::find(trail.begin(), trail.end(), id) != trail.end())
                continue;
            fs::create_directory(target);
            write(id, here, target, trail);
            // Once it is filled, since a folder that its owner may not write would stop that.
            ::chmod(target.c_str(), node.mode);
        } else if (node.tracked) {
            // Only synced data counts for a tracked file, even if more has been written to the
            // disk since.
            writeWhole(target, node.data.value_or(""), node.mode, node.modifiedSeconds, node.modifiedNanoseconds);
        } else if (!here.empty()) {
            // Not tracked but still in place: it counts as synced as it stands, with the time that
            // lstat() has just put into `info`.
            writeWhole(target, readWhole(here), node.mode, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
        } else if (node.original && node.data) {
            // Gone from its place, but there at the start. A file passed to removeFile() whose
            // folder was not synced afterwards is written back from the snapshot this way.
            writeWhole(target, *node.data, node.mode, node.modifiedSeconds, node.modifiedNanoseconds);
        }
    }
    trail.pop_back();
}

platform::FileStatus PowerLossFileSystem::status(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    // The hook must not be empty, as calling an empty std::function throws. An exception from it
    // leaves the native call unmade.
    m_hook("status", path);
    return platform::nativeFileSystem().status(path);
}

std::vector<platform::FolderEntry> PowerLossFileSystem::list(const std::string& folder)
{
    const std::lock_guard lock(m_mutex);
    m_hook("list", folder);
    return platform::nativeFileSystem().list(folder);
}

void PowerLossFileSystem::createFolder(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    m_hook("createFolder", path);
    // A folder that was there already must keep its node. A new one would have no entries and be
    // marked as placed, as if its synced content had never been.
    const bool existed = platform::nativeFileSystem().status(path).exists();
    platform::nativeFileSystem().createFolder(path);
    if (!existed)
        noteNew(path);
}

std::shared_ptr<void> PowerLossFileSystem::createPrivateFolder(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    // The hook gets the same call name as for createFolder(), just as all three kinds of rename
    // report "rename" with the target path.
    m_hook("createFolder", path);
    auto held = platform::nativeFileSystem().createPrivateFolder(path);
    noteNew(path);
    return held;
}

std::unique_ptr<platform::ReadableFile> PowerLossFileSystem::openFile(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    m_hook("openFile", path);
    return platform::nativeFileSystem().openFile(path);
}

std::unique_ptr<platform::WritableFile> PowerLossFileSystem::createFile(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    m_hook("createFile", path);
    auto file = platform::nativeFileSystem().createFile(path);
    noteNew(path);
    return file;
}

void PowerLossFileSystem::copyFile(const std::string& source, const std::string& destination)
{
    const std::lock_guard lock(m_mutex);
    m_hook("copyFile", destination);
    platform::nativeFileSystem().copyFile(source, destination);
    noteNew(destination);
}

bool PowerLossFileSystem::rename(const std::string& from, const std::string& to)
{
    const std::lock_guard lock(m_mutex);
    m_hook("rename", to);
    bool renamed = false;
    // The native rename runs inside noteMove(), between the lookup of the nodes and the recording
    // of the step, and its result is carried out through the captured variable.
    noteMove(from, to, [&] { return renamed = platform::nativeFileSystem().rename(from, to); });
    return renamed;
}

bool PowerLossFileSystem::moveInPlaceOfCopy(const std::string& from, const std::string& to)
{
    const std::lock_guard lock(m_mutex);
    m_hook("rename", to);
    bool moved = false;
    noteMove(from, to, [&] { return moved = platform::nativeFileSystem().moveInPlaceOfCopy(from, to); });
    return moved;
}

void PowerLossFileSystem::removeFile(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    m_hook("removeFile", path);
    removeTouching(path, [&] { platform::nativeFileSystem().removeFile(path); });
}

void PowerLossFileSystem::removeFolder(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    m_hook("removeFolder", path);
    removeTouching(path, [&] { platform::nativeFileSystem().removeFolder(path); });
}

// The hook runs once for the whole batch, with the first path, so `paths` must not be empty. The
// caller holds the lock.
void PowerLossFileSystem::syncWhole(const std::string& call, const std::vector<std::string>& paths, bool ofFiles)
{
    m_hook(call, paths.front());
    std::set<dev_t> devices;
    for (const std::string& path : paths) {
        struct stat info;
        const auto native = below(path);
        if (native && ::lstat((ofFiles ? parentOf(*native) : *native).c_str(), &info) == 0)
            devices.insert(info.st_dev);
    }
    if (ofFiles)
        platform::nativeFileSystem().syncFiles(paths);
    else
        platform::nativeFileSystem().syncFolders(paths);
    // Every folder's entries are those it holds now, wherever the renames took what, and every file's data is its own.
    // What others made, and sync themselves, stands as they leave it still.
    m_moves.clear();
    // An original file that no call has synced, renamed or removed is not ours: write() reads it
    // from the disk as it stands. An original folder is, since its entries have to be recorded
    // anew.
    const auto isOurs = [&](const struct stat& info) {
        const auto found = m_byInode.find(info.st_ino);
        if (found == m_byInode.end())
            return false;
        const Node& node = m_nodes[found->second];
        return node.tracked || node.touched || (node.isFolder && node.original);
    };
    std::vector<std::string> folders{m_root};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        struct stat info;
        if (::lstat(folder.c_str(), &info) != 0)
            continue;
        // The folder is recorded before its content is looked at, so new children already have
        // their nodes. Folders on other devices are not recorded but are still walked through.
        if (devices.contains(info.st_dev) && isOurs(info))
            noteSyncedFolder(folder);
        for (const std::string& name : namesIn(folder)) {
            const std::string path = folder + '/' + name;
            if (::lstat(path.c_str(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                folders.push_back(path);
            else if (S_ISREG(info.st_mode) && devices.contains(info.st_dev) && isOurs(info))
                noteSyncedFile(path);
        }
    }
}

void PowerLossFileSystem::syncFiles(const std::vector<std::string>& paths)
{
    const std::lock_guard lock(m_mutex);
    if (paths.size() >= kManyToSync)
        return syncWhole("syncFile", paths, true);
    // One at a time, so that the hook can stop between two syncs: before the third file, the data
    // of the first two already counts and that of the third does not.
    for (const std::string& path : paths) {
        m_hook("syncFile", path);
        platform::nativeFileSystem().syncFiles({path});
        noteSyncedFile(path);
    }
}

void PowerLossFileSystem::syncFolders(const std::vector<std::string>& folders)
{
    const std::lock_guard lock(m_mutex);
    if (folders.size() >= kManyToSync)
        return syncWhole("syncFolder", folders, false);
    for (const std::string& folder : folders) {
        m_hook("syncFolder", folder);
        platform::nativeFileSystem().syncFolders({folder});
        noteSyncedFolder(folder);
    }
}

bool PowerLossFileSystem::renameDurably(const std::string& from, const std::string& to)
{
    const std::lock_guard lock(m_mutex);
    m_hook("rename", to);
    bool renamed = false;
    noteMove(from, to, [&] { return renamed = platform::nativeFileSystem().renameDurably(from, to); });
    // The first call finds the move just recorded and settles it in both folders, along with every
    // move before it. The second records the rest of the source folder's entries.
    if (renamed) {
        noteSyncedFolder(platform::parentPath(platform::absolutePath(to)));
        noteSyncedFolder(platform::parentPath(platform::absolutePath(from)));
    }
    return renamed;
}

void PowerLossFileSystem::appendDurably(platform::HeldFile& file, const std::string& path, std::string_view text)
{
    const std::lock_guard lock(m_mutex);
    m_hook("write", path);
    platform::nativeFileSystem().appendDurably(file, path, text);
    // The whole file is read back, not just the added text, so earlier unsynced writes to it count
    // as durable from here on too.
    noteSyncedFile(path);
}

} // namespace kelto_test
