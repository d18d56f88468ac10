#include "Package/ZipArchive.h"

#include <Poco/Checksum.h>
#include <Poco/Exception.h>
// Brings in the zlib that Poco was built with.
#include <Poco/InflatingStream.h>

#include <algorithm>
#include <utility>

namespace CORVANE_KELTO {
namespace {

/// Holds any one header with its name, extra fields and comment.
constexpr size_t kWindowSize = 256 * 1024;

/// The mark with which a kind of record begins, and the size of its fixed part.
struct SRecord {
    std::string_view mark;
    size_t size;
};

constexpr SRecord kLocalHeader{"PK\3\4", 30};
constexpr SRecord kDirectoryHeader{"PK\1\2", 46};
constexpr SRecord kEnd{"PK\5\6", 22};
constexpr SRecord kZip64Locator{"PK\6\7", 20};
constexpr SRecord kZip64End{"PK\6\6", 56};

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kEncryptedFlag = 1;
constexpr uint16_t kZip64ExtraId = 1;

void require(bool condition, const char* problem)
{
    if (!condition)
        throw Poco::DataFormatException(problem);
}

/// Takes little-endian numbers and runs of bytes off the front of a record.
class CFields {
public:
    explicit CFields(std::string_view bytes) : m_rest(bytes) {}
    CFields(std::string_view bytes, const SRecord& kind) : m_rest(bytes)
    {
        require(take(kind.mark.size()) == kind.mark, "a record is not where it should be");
    }

    size_t left() const { return m_rest.size(); }

    std::string_view take(size_t count)
    {
        require(count <= m_rest.size(), "a record is cut off");
        const std::string_view bytes = m_rest.substr(0, count);
        m_rest.remove_prefix(count);
        return bytes;
    }

    template <class Number>
    Number take()
    {
        const std::string_view bytes = take(sizeof(Number));
        uint64_t value = 0;
        for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte)
            value = value << 8 | static_cast<unsigned char>(*byte);
        return static_cast<Number>(value);
    }

private:
    std::string_view m_rest;
};

/// A number that does not fit its field holds the highest value there, and follows in an extra field.
void readWideNumbers(CFields extras, SZipEntry& entry)
{
    // Some programs pad the fields with a few bytes.
    while (extras.left() >= 4) {
        const auto id = extras.take<uint16_t>();
        const size_t size = extras.take<uint16_t>();
        CFields numbers(extras.take(std::min(size, extras.left())));
        if (id != kZip64ExtraId)
            continue;
        for (uint64_t* number : {&entry.size, &entry.compressedSize, &entry.start}) {
            if (*number == UINT32_MAX)
                *number = numbers.take<uint64_t>();
        }
        return;
    }
}

/// Passes an entry's content on, and holds it to what the directory says of it.
class CCheckedOutput {
public:
    CCheckedOutput(const SZipEntry& entry, platform::WritableFile& file) : m_entry(entry), m_file(file) {}

    void write(std::string_view bytes)
    {
        require(bytes.size() <= m_entry.size - m_written, "the content is longer than the directory says");
        if (bytes.empty())
            return;
        m_written += bytes.size();
        m_crc.update(bytes.data(), static_cast<unsigned>(bytes.size()));
        m_file.write(bytes.data(), bytes.size());
    }

    void finish() const
    {
        require(m_written == m_entry.size, "the content is shorter than the directory says");
        require(m_crc.checksum() == m_entry.crc, "the checksum is wrong");
    }

private:
    const SZipEntry& m_entry;
    platform::WritableFile& m_file;
    uint64_t m_written = 0;
    Poco::Checksum m_crc{Poco::Checksum::TYPE_CRC32};
};

} // namespace

struct CZipArchive::SDirectory {
    uint64_t count;
    uint64_t size;
    uint64_t start;
};

/// One serves all entries: setting up costs more than a small file does.
class CZipReader::CInflater {
public:
    CInflater()
    {
        // A negative window size stands for data without zlib's own header.
        if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
            throw Poco::OutOfMemoryException("zlib cannot be started");
    }
    ~CInflater() { inflateEnd(&m_stream); }
    CInflater(const CInflater&) = delete;
    CInflater& operator=(const CInflater&) = delete;

    void restart() { inflateReset(&m_stream); }

    /// True when the data has come to its end.
    bool feed(std::string_view input, CCheckedOutput& output)
    {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        m_stream.avail_in = static_cast<uInt>(input.size());
        int result = Z_OK;
        do {
            m_stream.next_out = reinterpret_cast<Bytef*>(m_block.data());
            m_stream.avail_out = static_cast<uInt>(m_block.size());
            result = inflate(&m_stream, Z_NO_FLUSH);
            require(result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR, "the data is damaged");
            output.write({m_block.data(), m_block.size() - m_stream.avail_out});
        } while (result == Z_OK && m_stream.avail_out == 0);
        require(m_stream.avail_in == 0, "the data is shorter than the directory says");
        return result == Z_STREAM_END;
    }

private:
    z_stream m_stream{};
    std::vector<char> m_block = std::vector<char>(64 * 1024);
};

CZipArchive::CZipArchive(const std::string& path)
    : m_file(platform::fileSystem().openFile(path)), m_size(m_file->size())
{
    CZipReader reader(*this);
    const SDirectory directory = findDirectory(reader);
    readDirectory(reader, directory);

    // Entries that shared their data would let a small archive stand for a quadratic amount of work.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const SZipEntry& a, const SZipEntry& b) { return a.start < b.start; });
    uint64_t limit = directory.start;
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        require(entry->start < limit, "entries overlap");
        entry->limit = std::exchange(limit, entry->start);
    }
}

CZipArchive::~CZipArchive() = default;

CZipReader::CZipReader(const CZipArchive& archive) : m_archive(archive), m_inflater(std::make_unique<CInflater>()) {}

CZipReader::~CZipReader() = default;

std::string_view CZipReader::bytesAt(uint64_t offset, size_t count)
{
    const uint64_t size = m_archive.m_size;
    require(offset <= size && count <= size - offset, "the archive is cut off");
    if (offset < m_windowStart || offset + count > m_windowStart + m_window.size()) {
        // The window stays empty if the read fails.
        std::string window = std::exchange(m_window, {});
        window.resize(static_cast<size_t>(std::min<uint64_t>(kWindowSize, size - offset)));
        window.resize(m_archive.m_file->read(offset, window.data(), window.size()));
        require(count <= window.size(), "the archive is cut off");
        m_window = std::move(window);
        m_windowStart = offset;
    }
    return std::string_view(m_window).substr(static_cast<size_t>(offset - m_windowStart), count);
}

CZipArchive::SDirectory CZipArchive::findDirectory(CZipReader& reader) const
{
    // Only the archive's comment follows the end record.
    require(m_size >= kEnd.size, "not a zip archive");
    const auto tailSize = static_cast<size_t>(std::min<uint64_t>(m_size, kEnd.size + UINT16_MAX));
    const std::string_view tail = reader.bytesAt(m_size - tailSize, tailSize);
    const size_t found = tail.rfind(kEnd.mark, tailSize - kEnd.size);
    require(found != std::string_view::npos, "not a zip archive, or one that is cut off");

    uint64_t end = m_size - tailSize + found;
    CFields fields(tail.substr(found), kEnd);
    fields.take(6); // the numbers of an archive in several parts
    SDirectory directory{fields.take<uint16_t>(), fields.take<uint32_t>(), fields.take<uint32_t>()};
    fields.take(fields.take<uint16_t>());

    const bool endsHere = directory.start + directory.size == end;
    if (!endsHere && end >= kZip64Locator.size) {
        CFields locator(reader.bytesAt(end - kZip64Locator.size, kZip64Locator.size), kZip64Locator);
        locator.take(4); // the number of the part
        end = locator.take<uint64_t>();
        CFields wide(reader.bytesAt(end, kZip64End.size), kZip64End);
        wide.take(28); // the record's size, versions, and the numbers of an archive in several parts
        directory = {wide.take<uint64_t>(), wide.take<uint64_t>(), wide.take<uint64_t>()};
    }
    // This also tells the archive's own end from that of one inside it, behind which it was cut off.
    require(directory.start <= end && directory.size == end - directory.start, "the directory is misplaced");
    return directory;
}

void CZipArchive::readDirectory(CZipReader& reader, const SDirectory& directory)
{
    const uint64_t end = directory.start + directory.size;
    uint64_t next = directory.start;
    while (next < end) {
        SZipEntry& entry = m_entries.emplace_back();
        CFields header(reader.bytesAt(next, kDirectoryHeader.size), kDirectoryHeader);
        header.take(4); // versions
        entry.flags = header.take<uint16_t>();
        entry.method = header.take<uint16_t>();
        header.take(4); // time
        entry.crc = header.take<uint32_t>();
        entry.compressedSize = header.take<uint32_t>();
        entry.size = header.take<uint32_t>();
        const size_t nameSize = header.take<uint16_t>();
        const size_t extraSize = header.take<uint16_t>();
        const size_t commentSize = header.take<uint16_t>();
        header.take(8); // the number of the part, and attributes: a link becomes a plain file
        entry.start = header.take<uint32_t>();

        CFields rest(reader.bytesAt(next + kDirectoryHeader.size, nameSize + extraSize));
        entry.name = rest.take(nameSize);
        readWideNumbers(rest, entry);
        next += kDirectoryHeader.size + nameSize + extraSize + commentSize;
    }
    require(next == end && m_entries.size() == directory.count, "the directory is damaged");
}

uint64_t CZipReader::findData(const SZipEntry& entry)
{
    CFields header(bytesAt(entry.start, kLocalHeader.size + entry.name.size()), kLocalHeader);
    header.take(4); // version and flags
    const auto method = header.take<uint16_t>();
    header.take(16); // time, and checksum and sizes, which a program that cannot seek leaves out here
    const size_t nameSize = header.take<uint16_t>();
    const size_t extraSize = header.take<uint16_t>();
    require(method == entry.method && nameSize == entry.name.size() && header.take(nameSize) == entry.name,
            "the header differs from the directory");

    const uint64_t data = entry.start + kLocalHeader.size + nameSize + extraSize;
    require(data <= entry.limit && entry.compressedSize <= entry.limit - data, "entries overlap");
    return data;
}

void CZipReader::extract(const SZipEntry& entry, platform::WritableFile& output)
{
    require(!(entry.flags & kEncryptedFlag), "the entry is encrypted");
    require(entry.method == kStored || entry.method == kDeflated, "the compression method is unknown: entries are "
                                                                  "read stored or deflated alone, so zip it again "
                                                                  "without -Z, as zip does by default");

    CCheckedOutput checked(entry, output);
    m_inflater->restart();
    bool isComplete = true;
    const uint64_t data = findData(entry);
    for (uint64_t done = 0; done < entry.compressedSize;) {
        const auto count = static_cast<size_t>(std::min<uint64_t>(kWindowSize, entry.compressedSize - done));
        const std::string_view block = bytesAt(data + done, count);
        if (entry.method == kStored)
            checked.write(block);
        else
            isComplete = m_inflater->feed(block, checked);
        done += count;
    }
    require(isComplete, "the data is cut off");
    checked.finish();
}

} // namespace CORVANE_KELTO
