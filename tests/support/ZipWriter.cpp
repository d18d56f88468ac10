#include "support/ZipWriter.h"

#include <Poco/Checksum.h>
#include <Poco/DeflatingStream.h>

#include <sstream>

namespace kelto_test {
namespace {

std::string number(uint64_t value, int width)
{
    std::string bytes;
    for (int i = 0; i < width; ++i, value >>= 8)
        bytes += static_cast<char>(value & 0xFF);
    return bytes;
}

/// A field that zip64 moves elsewhere holds its highest value.
std::string narrow(uint64_t value, int width, const ZipStyle& style)
{
    return number(style.isZip64 ? UINT64_MAX : value, width);
}

std::string zip64Extra(const std::string& numbers, const ZipStyle& style)
{
    return style.isZip64 ? number(1, 2) + number(numbers.size(), 2) + numbers : "";
}

std::string deflated(const std::string& content)
{
    constexpr int kWithoutHeader = -15;
    std::ostringstream bytes;
    Poco::DeflatingOutputStream stream(bytes, kWithoutHeader, Z_DEFAULT_COMPRESSION);
    stream << content;
    stream.close();
    return bytes.str();
}

void addItem(const ZipItem& item, const ZipStyle& style, std::string& body, std::string& directory)
{
    const bool isDeflated = style.isDeflated && !item.content.empty();
    const std::string data = isDeflated ? deflated(item.content) : item.content;
    Poco::Checksum checksum;
    checksum.update(item.content);

    constexpr int kUtf8Names = 0x800;
    const std::string start = number(45, 2) + number(kUtf8Names | (style.hasDataDescriptors ? 8 : 0), 2) +
                              number(isDeflated ? 8 : 0, 2) + number(0, 2) + number(0x21, 2);
    const std::string crc = number(checksum.checksum(), 4);
    const std::string sums = crc + narrow(data.size(), 4, style) + narrow(item.content.size(), 4, style);
    const std::string wideSizes = number(item.content.size(), 8) + number(data.size(), 8);
    const std::string nameSize = number(item.name.size(), 2);

    const std::string extra = zip64Extra(wideSizes + number(body.size(), 8), style);
    directory += "PK\1\2" + number(45, 2) + start + sums + nameSize + number(extra.size(), 2) + std::string(10, '\0') +
                 narrow(body.size(), 4, style) + item.name + extra;

    const std::string localExtra = zip64Extra(wideSizes, style);
    body += "PK\3\4" + start + (style.hasDataDescriptors ? std::string(12, '\0') : sums) + nameSize +
            number(localExtra.size(), 2) + item.name + localExtra + data;
    if (style.hasDataDescriptors) {
        const int width = style.isZip64 ? 8 : 4;
        body += "PK\7\10" + crc + number(data.size(), width) + number(item.content.size(), width);
    }
}

} // namespace

std::string makeZip(const std::vector<ZipItem>& items, const ZipStyle& style)
{
    std::string body;
    std::string directory;
    for (const ZipItem& item : items)
        addItem(item, style, body, directory);

    std::string end;
    if (style.isZip64) {
        end = "PK\6\6" + number(44, 8) + number(45, 2) + number(45, 2) + number(0, 8) + number(items.size(), 8) +
              number(items.size(), 8) + number(directory.size(), 8) + number(body.size(), 8);
        end += "PK\6\7" + number(0, 4) + number(body.size() + directory.size(), 8) + number(1, 4);
    }
    end += "PK\5\6" + number(0, 4) + narrow(items.size(), 2, style) + narrow(items.size(), 2, style) +
           narrow(directory.size(), 4, style) + narrow(body.size(), 4, style) + number(style.comment.size(), 2);
    return body + directory + end + style.comment;
}

} // namespace kelto_test
