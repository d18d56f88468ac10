#include "tools/signature/FileList.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "tools/signature/OpenSsl.h"

#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/String.h>

#include <openssl/sha.h>

#include <unordered_map>
#include <vector>

namespace qbksign {
namespace {

constexpr size_t kHexDigestSize = 2 * SHA256_DIGEST_LENGTH;

/// By name.
using Digests = std::unordered_map<std::string_view, std::string_view>;

/// The names of the list are only ever compared, never opened.
Digests parseList(std::string_view list)
{
    Digests digests;
    while (!list.empty()) {
        const std::string_view line = list.substr(0, list.find('\n'));
        list.remove_prefix(std::min(line.size() + 1, list.size()));

        // The star stands for a file that was read as bytes, which is how sha256sum reads on Windows.
        std::string_view name = line.substr(std::min(kHexDigestSize, line.size()));
        if (!name.starts_with("  ") && !name.starts_with(" *"))
            throw Poco::DataException("a line of the file list has another form");
        name.remove_prefix(name.substr(2).starts_with("./") ? 4 : 2);
        if (!digests.emplace(name, line.substr(0, kHexDigestSize)).second)
            throw Poco::DataException("a file is listed twice");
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

private:
    Owned<EVP_MD> m_method = made(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    Owned<EVP_MD_CTX> m_state = made(EVP_MD_CTX_new());
    std::vector<char> m_block = std::vector<char>(64 * 1024);
};

/// Goes by what is on the disk, and ticks each file off the list.
class CComparison {
public:
    explicit CComparison(std::string_view list) : m_unseen(parseList(list)) {}

    bool run(const std::string& folder) { return matchFolder(folder, "") && m_unseen.empty(); }

private:
    bool matchFolder(const std::string& folder, const std::string& prefix)
    {
        std::string previousKey;
        for (const platform::FolderEntry& entry : platform::fileSystem().list(folder)) {
            // What is hashed has to be what is used later. A link, a name that is read as another, and two names that
            // differ only in letter case (neighbours in a listing) all leave room for a difference.
            const std::string key = platform::foldCase(entry.name);
            if (entry.isLink || !platform::isPlainName(entry.name) || key == previousKey)
                return false;
            previousKey = key;

            const std::string path = platform::joinPath(folder, entry.name);
            const std::string name = prefix + entry.name;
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
        return listed && listed.mapped() == m_hasher.hexDigest(path);
    }

    Digests m_unseen;
    CFileHasher m_hasher;
};

} // namespace

bool matchesFileList(const std::string& folder, std::string_view list)
{
    return CComparison(list).run(folder);
}

} // namespace qbksign
