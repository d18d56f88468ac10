#include "HostConfig/CfgChangeMDExtension.h"

#include "HostConfig/TextLines.h"
#include "Records/Status.h"
#include "Util/Context.h"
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

/// An entry and the text before it on its line.
struct SEntryLine {
    std::string prefix;
    Entry entry;

    std::string text() const
    {
        return prefix + Poco::cat(std::string(","), entry.extensions.begin(), entry.extensions.end()) + ':' +
               entry.description;
    }
};

/// The entry is at the first colon that has extensions before it and something after it.
std::optional<SEntryLine> parseLine(const std::string& line)
{
    for (size_t colon = line.find(':'); colon < line.size() - 1; colon = line.find(':', colon + 1)) {
        if (const size_t start = startOfExtensions(line, colon); start < colon) {
            const Poco::StringTokenizer extensions(line.substr(start, colon - start), ",");
            return SEntryLine{line.substr(0, start), {{extensions.begin(), extensions.end()}, line.substr(colon + 1)}};
        }
    }
    return std::nullopt;
}

} // namespace

int CCfgChangeMDExtension::parseAttributes(const XmlElement& element)
{
    // Only the changes of the hosts' XML files are made for one locale alone.
    if (const std::string& language = element.getAttribute("xml:lang"); !language.empty())
        KELTO_ADVISE("The xml:lang=\"%s\" of \"%s\" is ignored: a change of %s goes into the file of every locale, "
                     "so leave xml:lang out. Only the changes of the hosts' XML files, such as a \"menu-insert\", are "
                     "made for the locale that xml:lang names.",
                     language, element.nodeName(), std::string("Extensions.txt"));
    // What does not read back as this one entry could never be reverted, and would cost the host the line it joins.
    const std::string& description = element.getAttribute("description");
    const std::string line = element.getAttribute("extension") + ':' + description;
    const std::optional<SEntryLine> entry =
        line.find_first_of("\r\n") == std::string::npos ? parseLine(line) : std::nullopt;
    if (!entry || !entry->prefix.empty() || entry->entry.description != description || entry->text() != line)
        return refuseValue(element, line);
    m_entry = entry->entry;
    // The hosts write their extensions apart by commas alone, and a blank after a comma stays part of the next one.
    for (size_t i = 1; i < m_entry.extensions.size(); ++i) {
        if (m_entry.extensions[i].empty() || m_entry.extensions[i].front() != ' ')
            continue;
        std::vector<std::string> trimmed;
        for (const std::string& extension : m_entry.extensions)
            trimmed.push_back(Poco::trim(extension));
        KELTO_ADVISE("The extension \"%s\" of the \"%s\" \"%s\" begins with a blank, which is kept as part of it: "
                     "write the extensions apart by commas alone, as in extension=\"%s\".",
                     m_entry.extensions[i], element.nodeName(), element.getAttribute("extension"),
                     Poco::cat(std::string(","), trimmed.begin(), trimmed.end()));
        break;
    }
    return kOk;
}

int CCfgChangeMDExtension::insertIntoFile(const std::string& path, IFileChanges& files, KeptEntries* found) const
{
    std::string text;
    KELTO_PASS(CUtility::readContentFromFile(path, text));
    TextLines lines = splitLines(text);

    bool isNew = true;
    for (STextLine& line : lines) {
        std::optional<SEntryLine> parsed = parseLine(line.text);
        if (!parsed || parsed->entry.description != m_entry.description)
            continue;
        isNew = false;
        const std::string host = line.whole();
        for (const std::string& extension : m_entry.extensions) {
            if (!isStringInList(parsed->entry.extensions, extension))
                parsed->entry.extensions.push_back(extension);
        }
        // A line that takes the extension keeps the end it had, as every line that the change leaves does.
        line.text = parsed->text();
        if (found)
            found->push_back({.placed = line.text, .host = host});
    }
    if (isNew) {
        SKeptEntry placed;
        appendPlacedLine(lines, {SEntryLine{{}, m_entry}.text()}, placed);
        if (found)
            found->push_back(placed);
    }
    return files.writeContentTofile(path, joinLines(lines));
}

int CCfgChangeMDExtension::removeFromFile(const std::string& path, IFileChanges& files, const KeptEntries* kept) const
{
    std::string text;
    KELTO_PASS(CUtility::readContentFromFile(path, text));
    KeptEntries remaining = kept ? *kept : KeptEntries();

    TextLines lines;
    const TextLines before = splitLines(text);
    for (const STextLine& line : before) {
        std::optional<SEntryLine> parsed = parseLine(line.text);
        if (!parsed || parsed->entry.description != m_entry.description) {
            lines.push_back(line);
        } else if (std::optional<SKeptEntry> entry = takeKeptLine(remaining, line.text)) {
            // The line as the change left it, or as the host had it: the host's line is what stays.
            if (entry->host)
                lines.push_back(entry->placed == line.text ? lineOf(*entry->host) : line);
            else if (&line == &before.back())
                endAsBefore(lines, *entry);
        } else {
            std::erase_if(parsed->entry.extensions,
                          [&](const auto& name) { return isStringInList(m_entry.extensions, name); });
            if (parsed->entry.extensions.empty())
                continue;
            lines.push_back({parsed->text(), line.end});
        }
    }
    return files.writeContentTofile(path, joinLines(lines));
}

} // namespace CORVANE_KELTO
