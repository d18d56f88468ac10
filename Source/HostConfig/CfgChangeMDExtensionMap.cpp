#include "HostConfig/CfgChangeMDExtensionMap.h"

#include "Records/Status.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"

#include <Poco/Ascii.h>

#include <algorithm>
#include <optional>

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

/// The first two words of the line that only a gap lies between. The line's other text is no part of the entry.
std::optional<SMapping> parseMapping(const std::string& line)
{
    const auto end = line.end();
    for (auto next = line.begin(); next != end;) {
        const auto first = std::find_if(next, end, isWordCharacter);
        const auto gap = std::find_if_not(first, end, isWordCharacter);
        const auto second = std::find_if_not(gap, end, isGapCharacter);
        next = std::find_if_not(second, end, isWordCharacter);
        if (second != next && gap != second)
            return SMapping{{first, gap}, {second, next}};
    }
    return std::nullopt;
}

} // namespace

int CCfgChangeMDExtensionMap::parseAttributes(const XmlElement& element)
{
    // Only the changes of the hosts' XML files are made for one locale alone.
    if (const std::string& language = element.getAttribute("xml:lang"); !language.empty())
        KELTO_ADVISE("The xml:lang=\"%s\" of \"%s\" is ignored: a change of %s goes into the file of every locale, "
                     "so leave xml:lang out. Only the changes of the hosts' XML files, such as a \"menu-insert\", are "
                     "made for the locale that xml:lang names.",
                     language, element.nodeName(), std::string("FTPExtensionMap.txt"));
    // "mac-creator" and "mac-file-type" are allowed, and have no column in this file.
    m_extension = element.getAttribute("extension");
    m_transferType = element.getAttribute("type");
    // An empty value would otherwise be quoted as "", which says nothing of the attribute that is missing.
    for (const auto& [attribute, value] : {std::pair{"extension", m_extension}, std::pair{"type", m_transferType}}) {
        if (value.empty()) {
            KELTO_CAUSE("The \"%s\" of the configuration changes has no \"%s\": give both the extension and its "
                        "transfer type, each one word, as in extension=\"GREET\" type=\"ascii\".",
                        element.nodeName(), attribute);
            return kBadDescriptor;
        }
    }
    // With a word more or less, every later extension would be paired with its neighbour's type.
    for (const std::string& value : {m_extension, m_transferType}) {
        if (!isWord(value))
            return refuseValue(element, value);
    }
    return kOk;
}

bool CCfgChangeMDExtensionMap::isOfExtension(const STextLine& line) const
{
    const std::optional<SMapping> mapping = parseMapping(line.text);
    return mapping && mapping->extension == m_extension;
}

size_t CCfgChangeMDExtensionMap::sortedPlace(const TextLines& lines) const
{
    const auto isAtOrAfter = [&](const STextLine& line) {
        const std::optional<SMapping> mapping = parseMapping(line.text);
        return mapping && mapping->extension >= m_extension;
    };
    return std::find_if(lines.begin(), lines.end(), isAtOrAfter) - lines.begin();
}

int CCfgChangeMDExtensionMap::insertIntoFile(const std::string& path, IFileChanges& files, KeptEntries* found) const
{
    std::string text;
    KELTO_PASS(CUtility::readContentFromFile(path, text));
    const TextLines before = splitLines(text);

    // The change's entry takes the place of the extension's entries, which in a sorted file is theirs.
    const STextLine own{m_extension + '\t' + m_transferType};
    const size_t place = sortedPlace(before);
    TextLines after;
    SKeptEntry placed{.placed = own.text};
    for (size_t i = 0; i <= before.size(); ++i) {
        if (i == place)
            appendPlacedLine(after, own, placed);
        if (i == before.size())
            break;
        if (!isOfExtension(before[i]))
            after.push_back(before[i]);
        else if (found)
            found->push_back(
                {.host = before[i].whole(), .after = i == 0 ? std::nullopt : std::optional(before[i - 1].text)});
    }
    if (found)
        found->insert(found->begin(), placed);
    return files.writeContentTofile(path, joinLines(after));
}

int CCfgChangeMDExtensionMap::removeFromFile(const std::string& path, IFileChanges& files,
                                             const KeptEntries* kept) const
{
    std::string text;
    KELTO_PASS(CUtility::readContentFromFile(path, text));
    const std::string own = m_extension + '\t' + m_transferType;

    // Without what was kept, every entry of the extension goes. With it, only the change's own goes, and the host's
    // entries come back in its place; an entry that somebody else made since stays, and then the host's are not needed.
    TextLines lines;
    std::optional<size_t> ownPlace;
    bool wasLast = false;
    const TextLines before = splitLines(text);
    for (const STextLine& line : before) {
        const bool isOwn = isOfExtension(line) && (!kept || (!ownPlace && line.text == own));
        if (isOwn && !ownPlace)
            ownPlace = lines.size();
        if (!isOwn)
            lines.push_back(line);
        wasLast = isOwn && &line == &before.back();
    }
    if (kept && ownPlace) {
        for (const SKeptEntry& entry : *kept) {
            if (!entry.host)
                continue;
            const auto neighbour = std::find_if(lines.begin(), lines.end(),
                                                [&](const STextLine& line) { return entry.after == line.text; });
            size_t position = *ownPlace;
            if (!entry.after)
                position = 0;
            else if (neighbour != lines.end())
                position = neighbour - lines.begin() + 1;
            insertLine(lines, position, lineOf(*entry.host));
            if (*ownPlace >= position)
                ++*ownPlace;
        }
        if (wasLast && *ownPlace == lines.size() && !kept->empty())
            endAsBefore(lines, kept->front());
    }
    return files.writeContentTofile(path, joinLines(lines));
}

} // namespace CORVANE_KELTO
