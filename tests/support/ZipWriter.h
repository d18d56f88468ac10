#pragma once

#include <string>
#include <vector>

namespace kelto_test {

/// The name goes into the archive as it stands. One that ends in a separator is a folder.
struct ZipItem {
    std::string name;
    std::string content;
};

/// The ways in which zip programs differ.
struct ZipStyle {
    bool isDeflated = true;
    /// Checksum and sizes follow the data, as a program writes them that cannot seek.
    bool hasDataDescriptors = false;
    bool isZip64 = false;
    std::string comment;
};

/// The bytes of an archive with those entries, in that order.
std::string makeZip(const std::vector<ZipItem>& items, const ZipStyle& style = {});

} // namespace kelto_test
