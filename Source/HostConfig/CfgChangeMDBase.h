#pragma once

#include "HostConfig/EditScope.h"
#include "HostConfig/HostXml.h"

#include <memory>
#include <string>
#include <vector>

namespace CORVANE_KELTO {

class CCfgChangeMDBase;
class CProductBase;

enum class EChangeType {
    DocumentType = 1,
    Toolbar = 3,
    Menu,
    InsertBar,
    InsertBarItem,
    Shortcut,
    ToolbarItem,
    DataSource,
    ServerBehavior,
    ServerFormat,
    ServerFormatDefinition,
    Extension,
    FtpExtension,
    ToolPanel
};

/// One of the change elements, and the host's file that it edits.
struct SChangeKind {
    EChangeType type;
    /// The element of the block that it stands in. Empty when it stands in the block itself.
    std::string_view group;
    std::string_view element;
    std::unique_ptr<CCfgChangeMDBase> (*create)(const SChangeKind&);
    /// Below the host's configuration folder.
    const char* folder;
    const char* file;
    /// Where the application spells its own copy differently.
    const char* appFile = nullptr;
};

/// One change of a host's configuration. It is made in the user's copy of the file, of which a host has one for each of
/// its locales. The application's own copy is never written: it is what a user's copy starts as.
class CCfgChangeMDBase {
public:
    explicit CCfgChangeMDBase(const SChangeKind& kind) : m_kind(kind) {}
    virtual ~CCfgChangeMDBase() = default;

    /// Reads the change from its element of the block, and refuses what could not be applied safely.
    virtual int parseAttributes(const XmlElement& element);

    /// Both stop at the first failure and leave the files before it changed. `key` tells the change from the others of
    /// the extension, in this version and the next; the scope keeps what the change found of the host's under it.
    int applyChange(const std::string& key, const std::vector<CProductBase*>& products, const SEditScope& scope) const;
    int revertChange(const std::string& key, const std::vector<CProductBase*>& products, const SEditScope& scope) const;

    /// The ids of the elements that the change adds to the host's file, at any depth.
    virtual std::vector<std::string> addedIds() const { return {}; }
    std::string_view elementName() const { return m_kind.element; }
    /// The host's file that the change edits, below the host's configuration folder.
    std::string hostFileName() const;
    /// Tells the change that a later change of the same file, `element`, adds the element of `id`.
    void noteAddedLater(const std::string& id, std::string_view element) { m_addedLater.emplace_back(id, element); }

protected:
    EChangeType type() const { return m_kind.type; }

    /// Adds to `found`, when it is given, what of the host's the change replaces or joins.
    virtual int insertIntoFile(const std::string& path, IFileChanges& files, KeptEntries* found) const = 0;
    /// Gives back what `kept` names, when it is given, instead of taking it away.
    virtual int removeFromFile(const std::string& path, IFileChanges& files, const KeptEntries* kept) const = 0;
    /// The way from the kind's folder to the file that is usually called `name`.
    virtual std::string getFileInFolder(const std::string& name) const;

    /// Reads an attribute of the enclosing group that becomes part of the file's path.
    static int parseGroupPath(const XmlElement& element, const char* attribute, std::string& value);
    static int refuseValue(const XmlElement& element, const std::string& value);
    /// The element of the first later change of the same file that adds the element of `id`, or null.
    const std::string* addedLaterBy(const std::string& id) const;

private:
    struct SHostFile {
        std::string userFile;
        std::string appFile;
    };

    bool isHost(const CProductBase& product) const;
    std::vector<SHostFile> getHostFiles(const std::vector<CProductBase*>& products, const SEditScope& scope) const;
    static int provideUserFile(const SHostFile& file, const SEditScope& scope);
    /// Tells why the host lacks the file that a group names, where the group names one of its own.
    void tellOfMissingGroupFile(const SHostFile& file) const;
    /// Tells which server models' folders the host has, where the group names none of them; `named` is the file below
    /// the kind's folder.
    void tellOfMissingServerModel(const SHostFile& file, const std::string& named) const;
    /// The host's own file of `file`, when it is there.
    static int readHostsFile(const SHostFile& file, bool& isThere, std::string& hosts);
    static int tidyUserFile(const SHostFile& file, const SEditScope& scope, bool quietly);
    /// What is kept of the user's copy while an extension's own file holds its place; empty when nothing is.
    static int keptCopyOf(const SHostFile& file, const SEditScope& scope, std::string& held);
    static int tellIfHeldStays(const SHostFile& file, const std::string& held, const SEditScope& scope);

    /// Each is empty when the product lacks the token that it is built from.
    std::string getUserConfigFilePath(const CProductBase& product, const std::string& locale) const;
    std::string getAppConfigFilePath(const CProductBase& product) const;
    std::string getUserConfigPathForLocale(const CProductBase& product, const std::string& locale) const;
    std::string getFileBelow(const std::string& configurationFolder, const char* name) const;

    const SChangeKind& m_kind;
    /// The one locale that the change is meant for, or empty for all.
    std::string m_language;
    /// The ids that later changes of the same file add, with those changes' elements.
    std::vector<std::pair<std::string, std::string>> m_addedLater;
};

} // namespace CORVANE_KELTO
