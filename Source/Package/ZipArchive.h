// Reads zip archives by their central directory, which alone says what an archive holds: entries read front to back
// cannot tell a whole archive from one that was cut off. No entry is held in memory whole.
//
// What is wrong with an archive is thrown as a Poco::DataFormatException, beside what the file calls throw.
#pragma once

#include "platform/FileSystem.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace CORVANE_KELTO {

struct SZipEntry {
    /// As the archive has it, unchecked.
    std::string name;
    uint64_t size = 0;
    uint64_t compressedSize = 0;
    /// The entry, its header included, lies between these offsets, and no other entry does.
    uint64_t start = 0;
    uint64_t limit = 0;
    uint32_t crc = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
};

class CZipReader;

/// What an archive holds. Several threads may read it at once, each through a CZipReader of its own.
class CZipArchive {
public:
    explicit CZipArchive(const std::string& path);
    ~CZipArchive();

    uint64_t size() const { return m_size; }
    /// In the order in which they lie in the file.
    const std::vector<SZipEntry>& entries() const { return m_entries; }

private:
    friend class CZipReader;
    struct SDirectory;

    SDirectory findDirectory(CZipReader& reader) const;
    void readDirectory(CZipReader& reader, const SDirectory& directory);

    std::unique_ptr<platform::ReadableFile> m_file;
    uint64_t m_size;
    std::vector<SZipEntry> m_entries;
};

/// One thread's way into an archive, which outlives it.
class CZipReader {
public:
    explicit CZipReader(const CZipArchive& archive);
    ~CZipReader();
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    /// Writes the entry's content, and no more bytes than the directory promises. When the content turns out to be
    /// wrong, some of it has been written.
    void extract(const SZipEntry& entry, platform::WritableFile& output);

private:
    friend class CZipArchive;
    class CInflater;

    /// Valid until the next call.
    std::string_view bytesAt(uint64_t offset, size_t count);

    uint64_t findData(const SZipEntry& entry);

    const CZipArchive& m_archive;
    /// The part of the file that was read last, so that a run of small entries costs one read.
    std::string m_window;
    uint64_t m_windowStart = 0;
    std::unique_ptr<CInflater> m_inflater;
};

} // namespace CORVANE_KELTO
