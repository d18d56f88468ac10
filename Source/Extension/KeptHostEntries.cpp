// The kept entries are a text of lines: "C" and the version's configuration changes, and "H" and the name of each of
// their hosts, come first; "F", the change's key and the host file start a file's record; each "E" after it is one
// entry, with its three values. A value is "-" when absent, else "+" and its text with "%", tabs,
// line ends and other control characters written as "%" and two hexadecimal digits.
#include "Extension/KeptHostEntries.h"

#include "Records/Status.h"
#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

#include <Poco/Ascii.h>
#include <Poco/Exception.h>
#include <Poco/SHA1Engine.h>
#include <Poco/StringTokenizer.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace CORVANE_KELTO {
namespace {

/// With `forName`, every character is written as "%" and two digits.
std::string encode(const std::optional<std::string>& value, bool forName = false)
{
    if (!value)
        return "-";
    std::string text = "+";
    for (const char c : *value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '%' || c == 0x7F || forName) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

std::optional<std::string> decode(const std::string& text)
{
    if (text.empty() || text[0] != '+')
        return std::nullopt;
    std::string value;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            value += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            value += text[i];
        }
    }
    return value;
}

} // namespace

CKeptHostEntries::CKeptHostEntries(const std::string& packageCopy, const std::string& extName,
                                   const std::string& version, IFileChanges& files)
    : m_packageCopy(packageCopy), m_extName(extName), m_version(version),
      m_path(pathFor(packageCopy, extName, version)), m_files(files)
{}

CKeptHostEntries::CKeptHostEntries(std::string path, IFileChanges& files) : m_path(std::move(path)), m_files(files) {}

namespace {

constexpr char kEnding[] = ".hostentries";

/// Every extension has a name of its own, and so a file of its own, whatever characters its name holds and however
/// the file system folds letters: a letter is written as it is only in lower case, so that "Ftp" and "FTP" keep apart.
/// The prefix keeps a name such as "CON" from being a device's, and differs from that of the former names, so that no
/// exact name is ever taken for a former one. The version follows after "@", which a name never shows as it is;
/// earlier releases kept the entries of all versions under the name alone.
std::string exactName(const std::string& extName, const std::optional<std::string>& version)
{
    const auto exactly = [](const std::string& text) {
        std::string name;
        for (const char c : text) {
            if (Poco::Ascii::isLower(c) || Poco::Ascii::isDigit(c) || c == ' ' || c == '-' || c == '_' || c == '.')
                name += c;
            else
                name += encode(std::string(1, c), true).substr(1);
        }
        return name;
    };
    std::string name = "kept-" + exactly(extName) + (version ? "@" + exactly(*version) : "");
    // A file system takes 255 bytes in a name. A longer one keeps its start, and a digest of the whole keeps it apart.
    constexpr size_t kLongest = 200;
    if (name.size() > kLongest) {
        Poco::SHA1Engine digest;
        digest.update(name);
        name = name.substr(0, kLongest - 41) + '~' + Poco::DigestEngine::digestToHex(digest.digest());
    }
    return name + kEnding;
}

/// The name under which the first releases kept the entries, which folds letters as the file system does: two
/// extensions whose names differ in case alone shared it.
std::string formerName(const std::string& extName)
{
    std::string name = "kept_";
    for (const char c : extName) {
        if (Poco::Ascii::isAlphaNumeric(c) || c == ' ' || c == '-' || c == '_' || c == '.')
            name += c;
        else
            name += encode(std::string(1, c), true).substr(1);
    }
    // No earlier release could make a name longer than a file system takes.
    return name.size() + std::strlen(kEnding) > 255 ? std::string() : name + kEnding;
}

} // namespace

std::string CKeptHostEntries::pathFor(const std::string& packageCopy, const std::string& extName,
                                      const std::string& version)
{
    return packageCopy.empty() ? std::string()
                               : platform::joinPath(platform::parentPath(packageCopy), exactName(extName, version));
}

/// One look at the copy's folder tells all: the version's file, else one that an earlier release left, and the files
/// of the other versions.
int CKeptHostEntries::find(const std::string& packageCopy, const std::string& extName, const std::string& version,
                           SFound& found)
{
    found = {};
    const std::string folder = platform::parentPath(packageCopy);
    std::vector<platform::FolderEntry> entries;
    try {
        entries = platform::fileSystem().list(folder);
    } catch (const Poco::FileNotFoundException&) {
        return kOk;
    } catch (const Poco::PathNotFoundException&) {
        return kOk;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("CKeptHostEntries: failed to list \"%s\": %s", folder, error.displayText());
        return failWithPath(CFileOperation::inUseStatus(error, kListFailed), folder);
    }
    const std::string own = exactName(extName, version);
    const std::string unversioned = exactName(extName, std::nullopt);
    const std::string former = platform::foldCase(formerName(extName));
    const std::string copy = platform::foldCase(platform::fileName(packageCopy));
    // The digest of a long name keeps no prefix of it to know the other versions by.
    const std::string otherPrefix = unversioned.substr(0, unversioned.size() - std::strlen(kEnding)) + '@';
    int rank = 0;
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind == platform::EntryKind::Folder)
            continue;
        const std::string folded = platform::foldCase(entry.name);
        found.isCopyThere = found.isCopyThere || folded == copy;
        const int of = entry.name == own                     ? 3
                       : entry.name == unversioned           ? 2
                       : !former.empty() && folded == former ? 1
                                                             : 0;
        if (of > rank) {
            rank = of;
            found.path = platform::joinPath(folder, entry.name);
        } else if (of == 0 && entry.name.starts_with(otherPrefix) && entry.name.ends_with(kEnding) &&
                   otherPrefix.find('~') == std::string::npos) {
            found.others.push_back(platform::joinPath(folder, entry.name));
        }
    }
    return kOk;
}

CKeptHostEntries::Key CKeptHostEntries::keyOf(const std::string& change, const std::string& file)
{
    return {change, platform::foldCase(file)};
}

int CKeptHostEntries::load()
{
    m_entries.clear();
    m_formerPath.clear();
    m_others.clear();
    m_isFound = false;
    if (m_path.empty())
        return kOk;
    SFound found;
    KELTO_PASS(find(m_packageCopy, m_extName, m_version, found));
    m_others = std::move(found.others);
    // A copy without kept entries is that of a version from before they were kept, whose changes are taken out
    // wherever they are. Where the copy is gone too, an update that was stopped had taken them out already.
    m_isKeeping = !found.path.empty() || !found.isCopyThere;
    if (found.path.empty())
        return kOk;
    m_isFound = true;
    if (platform::foldCase(found.path) != platform::foldCase(m_path))
        m_formerPath = found.path;
    return read(found.path);
}

int CKeptHostEntries::loadOther(const std::string& path, IFileChanges& files, std::unique_ptr<CKeptHostEntries>& other)
{
    other.reset(new CKeptHostEntries(path, files));
    other->m_isKeeping = true;
    other->m_isFound = true;
    return other->read(path);
}

int CKeptHostEntries::read(const std::string& path)
{
    // The machine's store is open to all users: only a file that the library made there is believed.
    std::string text;
    KELTO_PASS(readOwnFile(path, kLargest, text));
    std::pair<std::string, KeptEntries>* current = nullptr;
    for (const std::string& line : Poco::StringTokenizer(text, "\n", Poco::StringTokenizer::TOK_IGNORE_EMPTY)) {
        const Poco::StringTokenizer fields(line, "\t");
        try {
            if (fields.count() == 3 && fields[0] == "F") {
                const std::string file = decode(fields[2]).value_or("");
                current = &m_entries[keyOf(decode(fields[1]).value_or(""), file)];
                current->first = file;
                continue;
            }
            if (fields.count() == 4 && fields[0] == "E" && current) {
                current->second.push_back({decode(fields[1]), decode(fields[2]), decode(fields[3])});
                continue;
            }
            if (fields.count() == 2 && fields[0] == "C") {
                m_changes = decode(fields[1]).value_or("");
                continue;
            }
            if (fields.count() == 2 && fields[0] == "H") {
                m_hosts.push_back(decode(fields[1]).value_or(""));
                continue;
            }
        } catch (const std::exception&) {
        }
        KELTO_WARNING("CKeptHostEntries::load: line \"%s\" of \"%s\" is not understood, ignore it...", line, path);
    }
    return kOk;
}

void CKeptHostEntries::describe(std::string changes, std::vector<std::string> hosts)
{
    m_changes = std::move(changes);
    m_hosts = std::move(hosts);
}

int CKeptHostEntries::create()
{
    return m_path.empty() || m_isFound ? kOk : write();
}

int CKeptHostEntries::discard()
{
    return m_files.deleteFile(m_path);
}

int CKeptHostEntries::drop(const std::string& packageCopy, const std::string& extName, const std::string& version,
                           IFileChanges& files, const std::string& kept, const std::string& keptVersion)
{
    if (packageCopy.empty())
        return kOk;
    // Beside a copy in the same folder, the same version's entries are the same file.
    if (!kept.empty() && platform::foldCase(pathFor(packageCopy, extName, version)) ==
                             platform::foldCase(pathFor(kept, extName, keptVersion)))
        return kOk;
    SFound found;
    KELTO_PASS(find(packageCopy, extName, version, found));
    return found.path.empty() ? kOk : files.deleteFile(found.path);
}

const KeptEntries* CKeptHostEntries::find(const std::string& change, const std::string& file) const
{
    const auto found = m_entries.find(keyOf(change, file));
    return found == m_entries.end() ? nullptr : &found->second.second;
}

int CKeptHostEntries::keep(const std::string& change, const std::string& file, const KeptEntries& entries)
{
    if (m_path.empty())
        return kOk;
    m_entries[keyOf(change, file)] = {file, entries};
    return write();
}

int CKeptHostEntries::forget(const std::string& change, const std::string& file)
{
    return m_entries.erase(keyOf(change, file)) == 0 ? kOk : write();
}

int CKeptHostEntries::write()
{
    std::string text;
    if (!m_changes.empty())
        text += "C\t" + encode(m_changes) + '\n';
    for (const std::string& host : m_hosts)
        text += "H\t" + encode(host) + '\n';
    for (const auto& [key, record] : m_entries) {
        text += "F\t" + encode(key.first) + '\t' + encode(record.first) + '\n';
        for (const SKeptEntry& entry : record.second)
            text += "E\t" + encode(entry.placed) + '\t' + encode(entry.host) + '\t' + encode(entry.after) + '\n';
    }
    KELTO_PASS(m_files.writeContentTofile(m_path, text));
    // From now on the entries are under the exact name, and the former file would be found by another extension.
    if (!m_formerPath.empty())
        KELTO_PASS(m_files.deleteFile(std::exchange(m_formerPath, {})));
    m_isKeeping = true;
    m_isFound = true;
    return kOk;
}

} // namespace CORVANE_KELTO
