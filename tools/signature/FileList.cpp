#include "tools/signature/FileList.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "tools/signature/OpenSsl.h"

#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/String.h>

#include <openssl/sha.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace qbksign {
namespace {

constexpr size_t kHexDigestSize = 2 * SHA256_DIGEST_LENGTH;

/// By name.
using Digests = std::unordered_map<std::string_view, std::string_view>;

std::string quoted(std::string_view name)
{
    return '"' + std::string(name) + '"';
}

/// What another tool, or another form of sha256sum, has made of a line: ": ..." with what to make instead, or empty.
std::string whatElseItIs(std::string_view line)
{
    if (line.empty())
        return ": it is empty, so leave out the empty lines";
    if (line.starts_with("SHA256 ("))
        return ": it is what sha256sum --tag prints, so make the listing without --tag";
    const size_t digits = std::min(line.find_first_not_of("0123456789abcdefABCDEF"), line.size());
    if (digits != kHexDigestSize && (line.substr(digits).starts_with("  ") || line.substr(digits).starts_with(" *")))
        return ": its digest has " + std::to_string(digits) + " hex digits" +
               (digits == 40   ? ", as sha1sum prints"
                : digits == 32 ? ", as md5sum prints"
                               : std::string()) +
               ", where a SHA-256 digest has 64: make the listing with sha256sum";
    return {};
}

/// The names of the list are only ever compared, never opened.
Digests parseList(std::string_view list)
{
    Digests digests;
    for (int number = 1; !list.empty(); ++number) {
        const std::string_view line = list.substr(0, list.find('\n'));
        list.remove_prefix(std::min(line.size() + 1, list.size()));
        const std::string where = "line " + std::to_string(number) + " of the signed listing";

        // No name that Windows accepts ends in a carriage return, so a listing made with CR LF can only be refused.
        if (line.ends_with('\r'))
            throw Poco::DataException(where + " ends in CR LF: write the listing with LF line ends, as sha256sum does, "
                                              "and sign it with openssl cms -sign -binary, for without -binary "
                                              "openssl signs it with CR LF");
        // The star stands for a file that was read as bytes, which is how sha256sum reads on Windows.
        std::string_view name = line.substr(std::min(kHexDigestSize, line.size()));
        if (!name.starts_with("  ") && !name.starts_with(" *"))
            throw Poco::DataException(where + " is not a digest, two blanks and a path, as sha256sum prints it" +
                                      whatElseItIs(line));
        name.remove_prefix(name.substr(2).starts_with("./") ? 4 : 2);
        if (Poco::icompare(std::string(name), kSignatureFile) == 0)
            throw Poco::DataException(where + " names the signature file " + quoted(name) +
                                      ", which cannot be listed: make the listing before the signature file");
        if (!digests.emplace(name, line.substr(0, kHexDigestSize)).second)
            throw Poco::DataException("the signed listing names " + quoted(name) + " twice");
    }
    return digests;
}

class CFileHasher {
public:
    std::string hexDigest(const std::string& path)
    {
        const auto file = platform::fileSystem().openFile(path);
        succeed(EVP_DigestInit_ex(m_state.get(), m_method.get(), nullptr));
        uint64_t offset = 0;
        for (size_t count = m_block.size(); count == m_block.size(); offset += count) {
            count = file->read(offset, m_block.data(), m_block.size());
            succeed(EVP_DigestUpdate(m_state.get(), m_block.data(), count));
        }
        Poco::DigestEngine::Digest digest(SHA256_DIGEST_LENGTH);
        succeed(EVP_DigestFinal_ex(m_state.get(), digest.data(), nullptr));
        return Poco::DigestEngine::digestToHex(digest);
    }

    std::string hexDigestOf(std::string_view bytes)
    {
        Poco::DigestEngine::Digest digest(SHA256_DIGEST_LENGTH);
        succeed(EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, m_method.get(), nullptr));
        return Poco::DigestEngine::digestToHex(digest);
    }

private:
    Owned<EVP_MD> m_method = made(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    Owned<EVP_MD_CTX> m_state = made(EVP_MD_CTX_new());
    std::vector<char> m_block = std::vector<char>(64 * 1024);
};

/// Goes by what is on the disk, and ticks each file off the list. Stops at the first difference, and names it.
class CComparison {
public:
    explicit CComparison(std::string_view list) : m_unseen(parseList(list)), m_list(list) {}

    std::string run(const std::string& folder)
    {
        m_folder = folder;
        if (!matchFolder(folder, "")) {
            const std::string written = writtenIntoFolder();
            return written.empty() ? m_difference : written;
        }
        if (m_unseen.empty())
            return {};
        std::string_view first = m_unseen.begin()->first;
        for (const auto& [name, digest] : m_unseen)
            first = std::min(first, name);
        return quoted(first) + " is in the signed listing, but not in the package";
    }

private:
    bool differ(std::string text)
    {
        m_difference = std::move(text);
        return false;
    }

    bool matchFolder(const std::string& folder, const std::string& prefix)
    {
        std::string previousKey;
        std::string previousName;
        for (const platform::FolderEntry& entry : platform::fileSystem().list(folder)) {
            // What is hashed has to be what is used later. A link, a name that is read as another, and two names that
            // differ only in letter case (neighbours in a listing) all leave room for a difference.
            const std::string name = prefix + entry.name;
            const std::string key = platform::foldCase(entry.name);
            if (entry.isLink)
                return differ(quoted(name) + " is a link");
            if (!platform::isPlainName(entry.name))
                return differ(quoted(name) + " has a name that Windows does not take as it stands");
            if (key == previousKey)
                return differ(quoted(previousName) + " and " + quoted(name) + " differ only in letter case");
            previousKey = key;
            previousName = name;

            const std::string path = platform::joinPath(folder, entry.name);
            if (!(entry.isRealFolder() ? matchFolder(path, name + '/') : matchFile(path, name)))
                return false;
        }
        return true;
    }

    bool matchFile(const std::string& path, const std::string& name)
    {
        if (Poco::icompare(name, kSignatureFile) == 0)
            return true;
        const auto listed = m_unseen.extract(name);
        if (!listed) {
            const std::string spelling = otherSpelling(name);
            return differ(quoted(name) + " is not in the signed listing" +
                          (spelling.empty() ? whoseListing() : spelling));
        }
        ++m_matched;
        const std::string digest = m_hasher.hexDigest(path);
        // A digest in capitals, as some tools print it, is compared as it stands.
        if (listed.mapped() != digest && Poco::icompare(std::string(listed.mapped()), digest) == 0)
            return differ("the digest of " + quoted(name) +
                          " in the signed listing is in capitals: write it in lower case, as sha256sum prints it");
        if (listed.mapped() != digest)
            // A listing written into the package's folder names itself as it was while it was being written.
            return differ(quoted(name) + (digest == m_hasher.hexDigestOf(m_list)
                                              ? " is the signed listing itself, which cannot hold its own digest: "
                                                "write the listing outside the package's folder"
                                              : " was changed after it was signed"));
        return true;
    }

    /// The listing and the disk have to agree in letter case.
    std::string otherSpelling(const std::string& name) const
    {
        const std::string key = platform::foldCase(name);
        for (const auto& [listed, digest] : m_unseen) {
            if (platform::foldCase(listed) == key)
                return ", which spells it " + quoted(listed) + twoSpellings(name, listed);
        }
        // A listing made outside the package's folder names each file with that folder before it.
        for (const auto& [listed, digest] : m_unseen) {
            if (listed.ends_with('/' + name))
                return ", which names it " + quoted(listed) +
                       ": make the listing in the package's top folder, with paths from there";
        }
        // Windows drops the dots and blanks that end a name, and so does the unpacking.
        for (const auto& [listed, digest] : m_unseen) {
            const size_t kept = listed.find_last_not_of(". ");
            if (kept != std::string::npos && kept + 1 < listed.size() &&
                platform::foldCase(listed.substr(0, kept + 1)) == key)
                return ", which names it " + quoted(listed) +
                       ": Windows drops a dot or blank at the end of a name, so rename that file";
        }
        return {};
    }

    /// A folder spelt otherwise on the disk than in the listing, which names files under both spellings, is one that
    /// the package holds twice: the unpacking, as Windows does, put both in the one made first.
    std::string twoSpellings(const std::string& name, std::string_view listed) const
    {
        const size_t end = name.rfind('/') + 1;
        if (end == 0 || listed.size() != name.size() || name.compare(end, std::string::npos, listed.substr(end)) != 0)
            return {};
        const std::string found = name.substr(0, end);
        const std::string_view other = listed.substr(0, end);
        const Digests all = parseList(m_list);
        if (std::none_of(all.begin(), all.end(), [&](const auto& entry) { return entry.first.starts_with(found); }))
            return {};
        return ": the package holds one folder in two spellings, " + quoted(found) + " and " + quoted(other) +
               ", which Windows takes for one folder, so spell it one way in the package and in its \"file\" elements";
    }

    /// A listing that names none of the package's files is another package's; one that names the others was made
    /// after the last change, and the file may be one that zip kept, for zip adds to an archive that exists, unless the
    /// listing holds the folder's own files alone, which is what sha256sum * makes.
    std::string whoseListing() const
    {
        if (m_matched == 0 && m_unseen.empty())
            return {};
        std::vector<std::string> files;
        addFiles(m_folder, "", files);
        if (m_matched == 0 && std::none_of(files.begin(), files.end(),
                                           [&](const std::string& file) { return m_unseen.contains(file); })) {
            std::vector<std::string_view> listed;
            for (const auto& [name, digest] : m_unseen)
                listed.push_back(name);
            std::sort(listed.begin(), listed.end());
            std::string names;
            for (size_t i = 0; i < std::min<size_t>(listed.size(), 3); ++i)
                names += (i == 0 ? "" : ", ") + quoted(listed[i]);
            return ", which names none of this package's files (it names " + names +
                   (listed.size() > 3 ? ", ..." : "") + "): the signature is another package's, so sign this one";
        }
        // sha256sum * prints the folder's own files as bare names; find . prints every file, each with ./ before it.
        const Digests listed = parseList(m_list);
        const auto inSubFolder = [](std::string_view file) { return file.find('/') != std::string_view::npos; };
        const bool bareNames = m_list.find("  ./") == std::string::npos && m_list.find(" *./") == std::string::npos;
        const bool namesSubFolders =
            std::any_of(listed.begin(), listed.end(), [&](const auto& entry) { return inSubFolder(entry.first); });
        const bool listsOwnFiles = std::all_of(files.begin(), files.end(), [&](const std::string& file) {
            return listed.contains(file) || inSubFolder(file);
        });
        if (bareNames && !namesSubFolders && listsOwnFiles)
            return ", which names no file in a sub-folder, as sha256sum * lists only the folder's own files: make the "
                   "listing of every file, as in (cd folder && find . -type f -exec sha256sum {} +) >listing.txt";
        return ", though it names other files of the package: if this file is gone from the package's folder, zip kept "
               "it from the earlier package, so delete the package's .qbk before you zip again (zip adds to an archive "
               "that exists)";
    }

    /// A listing and a signature that lie in the package's top folder with no name before their extension were made
    /// for a folder whose name was given with a "/" at its end, and a package made so lies in that folder too.
    std::string writtenIntoFolder() const
    {
        std::vector<std::string> strays;
        for (const platform::FolderEntry& entry : platform::fileSystem().list(m_folder)) {
            if (!entry.isRealFolder() &&
                (Poco::icompare(entry.name, ".txt") == 0 || Poco::icompare(entry.name, ".cms") == 0 ||
                 Poco::icompare(entry.name, ".qbk") == 0))
                strays.push_back(quoted(entry.name));
        }
        if (strays.empty())
            return {};
        return "the package holds " + Poco::cat(std::string(" and "), strays.begin(), strays.end()) +
               " at its top: the folder's name was given with a \"/\" at its end, so the listing, the signature and "
               "the package were written into the folder as .txt, .cms and .qbk. Delete these three from the folder, "
               "and give the folder's name without the \"/\"";
    }

    static void addFiles(const std::string& folder, const std::string& prefix, std::vector<std::string>& files)
    {
        for (const platform::FolderEntry& entry : platform::fileSystem().list(folder)) {
            if (entry.isRealFolder())
                addFiles(platform::joinPath(folder, entry.name), prefix + entry.name + '/', files);
            else
                files.push_back(prefix + entry.name);
        }
    }

    Digests m_unseen;
    std::string m_folder;
    /// The files of the package that the listing named.
    size_t m_matched = 0;
    std::string m_list;
    CFileHasher m_hasher;
    std::string m_difference;
};

} // namespace

std::string compareWithFileList(const std::string& folder, std::string_view list)
{
    return CComparison(list).run(folder);
}

} // namespace qbksign
