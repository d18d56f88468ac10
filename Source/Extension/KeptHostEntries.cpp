// The kept entries are a text of lines: "F", the change's key and the host file start a file's record; each "E"
// after it is one entry, with its three values. A value is "-" when absent, else "+" and its text with "%", tabs,
// line ends and other control characters written as "%" and two hexadecimal digits.
#include "Extension/KeptHostEntries.h"

#include "Records/Status.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "platform/Path.h"

#include <Poco/Ascii.h>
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

CKeptHostEntries::CKeptHostEntries(const std::string& packageCopy, const std::string& extName, IFileChanges& files)
    : m_packageCopy(packageCopy), m_extName(extName), m_path(pathFor(packageCopy, extName)), m_files(files)
{}

/// Every extension has a name of its own, and so a file of its own, whatever characters its name holds and however
/// the file system folds letters: a letter is written as it is only in lower case, so that "Ftp" and "FTP" keep apart.
/// The prefix keeps a name such as "CON" from being a device's, and differs from that of the former names, so that no
/// exact name is ever taken for a former one. A version, where one is given, follows after "@", which a name never
/// shows as it is.
std::string CKeptHostEntries::pathFor(const std::string& packageCopy, const std::string& extName,
                                      const std::string& version)
{
    if (packageCopy.empty())
        return {};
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
    std::string name = "kept-" + exactly(extName) + (version.empty() ? "" : "@" + exactly(version));
    // A file system takes 255 bytes in a name. A longer one keeps its start, and a digest of the whole keeps it apart.
    constexpr size_t kLongest = 200;
    if (name.size() > kLongest) {
        Poco::SHA1Engine digest;
        digest.update(name);
        name = name.substr(0, kLongest - 41) + '~' + Poco::DigestEngine::digestToHex(digest.digest());
    }
    return platform::joinPath(platform::parentPath(packageCopy), name + ".hostentries");
}

/// The name under which earlier releases kept the entries, which folds letters as the file system does: two
/// extensions whose names differ in case alone shared it.
std::string CKeptHostEntries::formerPathFor(const std::string& packageCopy, const std::string& extName)
{
    if (packageCopy.empty())
        return {};
    std::string name = "kept_";
    for (const char c : extName) {
        if (Poco::Ascii::isAlphaNumeric(c) || c == ' ' || c == '-' || c == '_' || c == '.')
            name += c;
        else
            name += encode(std::string(1, c), true).substr(1);
    }
    // No earlier release could make a name longer than a file system takes.
    if (name.size() + std::strlen(".hostentries") > 255)
        return {};
    return platform::joinPath(platform::parentPath(packageCopy), name + ".hostentries");
}

/// The file that holds the entries now: the one of the exact name, else one that an earlier release left.
int CKeptHostEntries::existingPath(const std::string& packageCopy, const std::string& extName, std::string& path)
{
    path.clear();
    for (const std::string& candidate : {pathFor(packageCopy, extName), formerPathFor(packageCopy, extName)}) {
        platform::EntryKind kind = platform::EntryKind::Missing;
        if (!candidate.empty())
            KELTO_PASS(CFileOperation::inspect(candidate, kind));
        if (kind == platform::EntryKind::File) {
            path = candidate;
            return kOk;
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
    if (m_path.empty())
        return kOk;
    std::string found;
    platform::EntryKind copy = platform::EntryKind::Missing;
    KELTO_PASS(existingPath(m_packageCopy, m_extName, found));
    KELTO_PASS(CFileOperation::inspect(m_packageCopy, copy));
    // A copy without kept entries is that of a version from before they were kept, whose changes are taken out
    // wherever they are. Where the copy is gone too, an update that was stopped had taken them out already.
    m_isKeeping = !found.empty() || copy == platform::EntryKind::Missing;
    if (found.empty())
        return kOk;
    if (platform::foldCase(found) != platform::foldCase(m_path))
        m_formerPath = found;

    std::string text;
    KELTO_PASS(CUtility::readContentFromFile(found, text));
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
        } catch (const std::exception&) {
        }
        KELTO_WARNING("CKeptHostEntries::load: line \"%s\" of \"%s\" is not understood, ignore it...", line, found);
    }
    return kOk;
}

int CKeptHostEntries::create()
{
    if (m_path.empty())
        return kOk;
    std::string found;
    KELTO_PASS(existingPath(m_packageCopy, m_extName, found));
    return found.empty() ? write() : kOk;
}

int CKeptHostEntries::drop(const std::string& packageCopy, const std::string& extName, IFileChanges& files,
                           const std::string& kept)
{
    // Beside a copy in the same folder, the entries are the same file.
    if (!kept.empty() &&
        platform::foldCase(pathFor(packageCopy, extName)) == platform::foldCase(pathFor(kept, extName)))
        return kOk;
    std::string path;
    KELTO_PASS(existingPath(packageCopy, extName, path));
    return path.empty() ? kOk : files.deleteFile(path);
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
    return kOk;
}

} // namespace CORVANE_KELTO
