#include "HostConfig/CfgChangeMDExtension.h"

#include "Records/Status.h"
#include "Util/Log.h"
#include "Util/Utility.h"

#include <Poco/Ascii.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include <optional>

namespace CORVANE_KELTO {
namespace {

using Entry = CCfgChangeMDExtension::SEntry;

bool isExtensionCharacter(char c)
{
    return Poco::Ascii::isAlphaNumeric(c) || c == '_' || c == '-' || c == ' ';
}

/// Where the comma-separated extensions begin that end just before `end`. That is `end` when there are none.
size_t startOfExtensions(const std::string& line, size_t end)
{
    size_t start = end;
    for (size_t i = end; i > 0; --i) {
        if (isExtensionCharacter(line[i - 1]))
            start = i - 1;
        else if (line[i - 1] != ',' || i != start || i == end)
            break;
    }
    return start;
}

/// The entry is at the first colon that has extensions before it and something after it.
std::optional<Entry> parseLine(const std::string& line)
{
    for (size_t colon = line.find(':'); colon < line.size() - 1; colon = line.find(':', colon + 1)) {
        if (const size_t start = startOfExtensions(line, colon); start < colon) {
            const Poco::StringTokenizer extensions(line.substr(start, colon - start), ",");
            return Entry{{extensions.begin(), extensions.end()}, line.substr(colon + 1)};
        }
    }
    return std::nullopt;
}

std::vector<Entry> parseEntries(const std::string& text)
{
    std::vector<Entry> entries;
    for (const std::string& line : Poco::StringTokenizer(text, "\r\n", Poco::StringTokenizer::TOK_IGNORE_EMPTY)) {
        if (std::optional<Entry> entry = parseLine(line))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

std::string formatEntries(const std::vector<Entry>& entries)
{
    std::string text;
    for (const auto& [extensions, description] : entries) {
        if (!extensions.empty())
            text += Poco::cat(std::string(","), extensions.begin(), extensions.end()) + ':' + description + "\r\n";
    }
    return text;
}

} // namespace

int CCfgChangeMDExtension::parseAttributes(const XmlElement& element)
{
    // What does not read back as this one entry could never be reverted, and would cost the host the line it joins.
    const std::string& description = element.getAttribute("description");
    const std::string line = element.getAttribute("extension") + ':' + description;
    const std::vector<Entry> entries = parseEntries(line);
    if (entries.size() != 1 || entries[0].description != description || formatEntries(entries) != line + "\r\n")
        return refuseValue(element, line);
    m_entry = entries[0];
    return kOk;
}

int CCfgChangeMDExtension::insertIntoFile(const std::string& path, IFileChanges& files) const
{
    std::string text;
    KELTO_PASS(CUtility::readContentFromFile(path, text));
    std::vector<Entry> entries = parseEntries(text);

    bool isNew = true;
    for (Entry& entry : entries) {
        if (entry.description != m_entry.description)
            continue;
        isNew = false;
        for (const std::string& extension : m_entry.extensions) {
            if (!isStringInList(entry.extensions, extension))
                entry.extensions.push_back(extension);
        }
    }
    if (isNew)
        entries.push_back(m_entry);
    return files.writeContentTofile(path, formatEntries(entries));
}

int CCfgChangeMDExtension::removeFromFile(const std::string& path, IFileChanges& files) const
{
    std::string text;
    KELTO_PASS(CUtility::readContentFromFile(path, text));
    std::vector<Entry> entries = parseEntries(text);

    for (Entry& entry : entries) {
        if (entry.description == m_entry.description)
            std::erase_if(entry.extensions, [&](const auto& name) { return isStringInList(m_entry.extensions, name); });
    }
    return files.writeContentTofile(path, formatEntries(entries));
}

} // namespace CORVANE_KELTO
