#include "HostConfig/CfgChangeMDExtensionMap.h"

#include "Records/Status.h"
#include "Util/Log.h"
#include "Util/Utility.h"

#include <Poco/Ascii.h>

#include <algorithm>
#include <utility>

namespace CORVANE_KELTO {
namespace {

struct SMapping {
    std::string extension;
    std::string transferType;
};

bool isWordCharacter(char c)
{
    return Poco::Ascii::isAlphaNumeric(c) || c == '_' || c == '-' || c == '?' || c == '!';
}

bool isGapCharacter(char c)
{
    return Poco::Ascii::isSpace(c) || c == '^';
}

bool isWord(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isWordCharacter);
}

/// A mapping is two words with only a gap between them, be it a line break.
std::vector<SMapping> parseMappings(const std::string& text)
{
    std::vector<SMapping> mappings;
    const auto end = text.end();
    for (auto next = text.begin(); next != end;) {
        const auto first = std::find_if(next, end, isWordCharacter);
        const auto gap = std::find_if_not(first, end, isWordCharacter);
        const auto second = std::find_if_not(gap, end, isGapCharacter);
        next = std::find_if_not(second, end, isWordCharacter);
        if (second != next)
            mappings.push_back({{first, gap}, {second, next}});
    }
    return mappings;
}

} // namespace

int CCfgChangeMDExtensionMap::parseAttributes(const XmlElement& element)
{
    // "mac-creator" and "mac-file-type" are allowed, and have no column in this file.
    m_extension = element.getAttribute("extension");
    m_transferType = element.getAttribute("type");
    // With a word more or less, every later extension would be paired with its neighbour's type.
    for (const std::string& value : {m_extension, m_transferType}) {
        if (!isWord(value))
            return refuseValue(element, value);
    }
    return kOk;
}

int CCfgChangeMDExtensionMap::insertIntoFile(const std::string& path, IFileChanges& files) const
{
    return rewriteFile(path, true, files);
}

int CCfgChangeMDExtensionMap::removeFromFile(const std::string& path, IFileChanges& files) const
{
    return rewriteFile(path, false, files);
}

int CCfgChangeMDExtensionMap::rewriteFile(const std::string& path, bool isListed, IFileChanges& files) const
{
    std::string before;
    KELTO_PASS(CUtility::readContentFromFile(path, before));

    std::string after;
    std::string pending = isListed ? m_extension + '\t' + m_transferType + "\r\n" : "";
    for (const SMapping& mapping : parseMappings(before)) {
        if (mapping.extension >= m_extension)
            after += std::exchange(pending, {});
        if (mapping.extension != m_extension)
            after += mapping.extension + '\t' + mapping.transferType + "\r\n";
    }
    return files.writeContentTofile(path, after + pending);
}

} // namespace CORVANE_KELTO
