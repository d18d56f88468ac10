#pragma once

#include "HostConfig/EditScope.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace CORVANE_KELTO {

/// What the configuration changes of one version of an extension found of the hosts' own, kept in the store folder of
/// its package copy under the extension's exact name and the version. Every change of it goes through the operation's
/// file changes, so that it is undone with the host files that it is about. An install that was stopped before it
/// could undo its changes leaves it there, and the run that completes the install goes on with it.
///
/// Each version keeps its own, with the changes that it makes and their hosts, so that whatever version the catalogue
/// names, a removal can take out what an update that was stopped part way left of the next version's.
class CKeptHostEntries final : public IKeptEntries {
public:
    /// Well above what the changes of any package find, and what a start can hold in a 32-bit process.
    static constexpr size_t kLargest = 16u << 20;

    /// Nothing is kept for an empty `packageCopy`.
    CKeptHostEntries(const std::string& packageCopy, const std::string& extName, const std::string& version,
                     IFileChanges& files);

    /// Reads what is kept, and notes what other versions kept beside the same copy. A file that is not the library's
    /// own, or larger than kLargest, is refused and nothing is read.
    int load();
    /// The version keeps from now on, though it has nothing applied.
    int create();
    /// The changes that the version makes and the names of their hosts, written with the entries from now on.
    void describe(std::string changes, std::vector<std::string> hosts);
    const std::string& changes() const { return m_changes; }
    const std::vector<std::string>& hosts() const { return m_hosts; }
    /// The files that other versions of the extension left beside the copy: an update that did not end leaves them.
    const std::vector<std::string>& others() const { return m_others; }
    /// Reads one of others().
    static int loadOther(const std::string& path, IFileChanges& files, std::unique_ptr<CKeptHostEntries>& other);
    /// Takes the file away.
    int discard();
    /// Whether no change is in any host file any more.
    bool isEmpty() const { return m_entries.empty(); }

    /// Takes away what the version keeps beside that copy, unless it is also what `keptVersion` keeps beside `kept`.
    static int drop(const std::string& packageCopy, const std::string& extName, const std::string& version,
                    IFileChanges& files, const std::string& kept = {}, const std::string& keptVersion = {});

    bool isKeeping() const override { return m_isKeeping; }
    const KeptEntries* find(const std::string& change, const std::string& file) const override;
    int keep(const std::string& change, const std::string& file, const KeptEntries& entries) override;
    int forget(const std::string& change, const std::string& file) override;

private:
    using Key = std::pair<std::string, std::string>;

    /// What lies beside a copy: the file of the version's entries, and those of the other versions.
    struct SFound {
        std::string path;
        std::vector<std::string> others;
        bool isCopyThere = false;
    };

    explicit CKeptHostEntries(std::string path, IFileChanges& files);
    static std::string pathFor(const std::string& packageCopy, const std::string& extName, const std::string& version);
    static int find(const std::string& packageCopy, const std::string& extName, const std::string& version,
                    SFound& found);
    static Key keyOf(const std::string& change, const std::string& file);
    int read(const std::string& path);
    int write();

    std::string m_packageCopy;
    std::string m_extName;
    std::string m_version;
    std::string m_path;
    /// Where an earlier release kept what was loaded, until it is written under the version's name.
    std::string m_formerPath;
    IFileChanges& m_files;
    bool m_isKeeping = false;
    /// Whether load() found a file, of this version or of an earlier release.
    bool m_isFound = false;
    /// With each file's path as it was first given.
    std::map<Key, std::pair<std::string, KeptEntries>> m_entries;
    std::string m_changes;
    std::vector<std::string> m_hosts;
    std::vector<std::string> m_others;
};

} // namespace CORVANE_KELTO
