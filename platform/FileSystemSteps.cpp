#include "platform/FileSystemSteps.h"

#include "platform/Path.h"

#include <algorithm>
#include <map>

namespace platform {

std::vector<FolderEntry> orderByName(std::vector<FolderEntry> entries)
{
    std::multimap<std::string, FolderEntry> ordered;
    for (FolderEntry& entry : entries) {
        std::string key = foldCase(entry.name);
        ordered.emplace(std::move(key), std::move(entry));
    }
    entries.clear();
    for (auto& [key, entry] : ordered)
        entries.push_back(std::move(entry));
    return entries;
}

void copyContent(ReadableFile& from, WritableFile& to)
{
    constexpr uint64_t kBlockSize = 256 * 1024;
    std::vector<char> block(static_cast<size_t>(std::min(from.size() + 1, kBlockSize)));
    uint64_t offset = 0;
    for (size_t count = block.size(); count == block.size(); offset += count) {
        count = from.read(offset, block.data(), block.size());
        to.write(block.data(), count);
    }
    to.close();
}

} // namespace platform
