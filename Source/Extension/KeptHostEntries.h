#pragma once

#include "HostConfig/EditScope.h"

#include <map>
#include <string>
#include <utility>

namespace CORVANE_KELTO {

/// What the configuration changes of an extension found of the hosts' own, kept in the store folder of its package copy
/// under the extension's exact name. Every change of it goes through the operation's file changes, so that it is undone
/// with the host files that it is about. An install that was stopped before it could undo its changes leaves it there,
/// and the run that completes the install goes on with it.
class CKeptHostEntries final : public IKeptEntries {
public:
    /// Nothing is kept for an empty `packageCopy`.
    CKeptHostEntries(const std::string& packageCopy, const std::string& extName, IFileChanges& files);

    /// Reads what is kept.
    int load();
    /// The version keeps from now on, though it has nothing applied.
    int create();
    /// Takes away what is kept beside that copy, unless it is also what is kept beside `kept`.
    static int drop(const std::string& packageCopy, const std::string& extName, IFileChanges& files,
                    const std::string& kept = {});

    bool isKeeping() const override { return m_isKeeping; }
    const KeptEntries* find(const std::string& change, const std::string& file) const override;
    int keep(const std::string& change, const std::string& file, const KeptEntries& entries) override;
    int forget(const std::string& change, const std::string& file) override;

private:
    using Key = std::pair<std::string, std::string>;

    static std::string pathFor(const std::string& packageCopy, const std::string& extName,
                               const std::string& version = {});
    static std::string formerPathFor(const std::string& packageCopy, const std::string& extName);
    static int existingPath(const std::string& packageCopy, const std::string& extName, std::string& path);
    static Key keyOf(const std::string& change, const std::string& file);
    int write();

    std::string m_packageCopy;
    std::string m_extName;
    std::string m_path;
    /// Where an earlier release kept what was loaded, until it is written under the exact name.
    std::string m_formerPath;
    IFileChanges& m_files;
    bool m_isKeeping = false;
    /// With each file's path as it was first given.
    std::map<Key, std::pair<std::string, KeptEntries>> m_entries;
};

} // namespace CORVANE_KELTO
