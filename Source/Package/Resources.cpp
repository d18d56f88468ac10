#include "Package/Resources.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Package/LbdParser.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "Util/WebResponse.h"
#include "Util/Xml.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/Exception.h>
#include <Poco/String.h>

#include <algorithm>
#include <set>

namespace CORVANE_KELTO {
namespace {

struct SLocalisedText {
    std::string SLbdInfo::*id;
    std::string SExtL10nInfo::*text;
};

constexpr SLocalisedText kLocalisedTexts[] = {
    {&SLbdInfo::NameResId, &SExtL10nInfo::NameResStr},
    {&SLbdInfo::AuthorResId, &SExtL10nInfo::AuthorResStr},
    {&SLbdInfo::DescResId, &SExtL10nInfo::DescResStr},
    {&SLbdInfo::DescHrefResId, &SExtL10nInfo::DescHrefResStr},
    {&SLbdInfo::DescSourceResId, &SExtL10nInfo::DescSourceResStr},
    {&SLbdInfo::EULAResId, &SExtL10nInfo::EULAResStr},
    {&SLbdInfo::UIAccessResId, &SExtL10nInfo::UIAccessResStr},
};

/// "de_DE" for "de_DE.xml".
std::string localeOf(const std::string& fileName)
{
    constexpr size_t kSuffixSize = 4;
    return fileName.size() < kSuffixSize ? fileName : fileName.substr(0, fileName.size() - kSuffixSize);
}

/// As the hosts spell a locale: the language in lower case, "_", and the region in upper case, as in "de_DE". The
/// hosts look a locale up letter case and all.
bool isSpeltAsHostsDo(const std::string& locale)
{
    const size_t first = locale.find('_');
    if (first == std::string::npos || locale.find('-') != std::string::npos)
        return false;
    const std::string language = locale.substr(0, first);
    const std::string region = locale.substr(locale.rfind('_') + 1);
    return language == Poco::toLower(language) && region == Poco::toUpper(region);
}

/// The endings that editors give the backups they keep of a file.
constexpr std::string_view kBackupEndings[] = {".bak", ".orig", ".swp"};

/// The translation file that an editor's backup `name` was saved from, as "de_DE.xml" for "de_DE.xml~",
/// "de_DE.xml.bak", "#de_DE.xml#" or ".de_DE.xml.swp", or "" when `name` is no such backup. Read as a locale of its
/// own, a backup would pass without a word for a locale that no host has.
std::string backedUpFrom(const std::string& name)
{
    std::string original = name;
    if (original.size() > 2 && original.front() == '#' && original.back() == '#')
        original = original.substr(1, original.size() - 2);
    else if (original.ends_with('~'))
        original.pop_back();
    else {
        const auto ending = std::find_if(std::begin(kBackupEndings), std::end(kBackupEndings), [&](auto each) {
            return original.size() > each.size() &&
                   Poco::icompare(original.substr(original.size() - each.size()), std::string(each)) == 0;
        });
        if (ending == std::end(kBackupEndings))
            return {};
        original.resize(original.size() - ending->size());
        if (ending->ends_with("swp") && original.starts_with('.'))
            original.erase(0, 1);
    }
    const bool named =
        original.size() > 4 && Poco::icompare(original.substr(original.size() - 4), std::string(".xml")) == 0;
    return named || (original.find('.') == std::string::npos && isSpeltAsHostsDo(original)) ? original : "";
}

/// The attributes that the elements of a translation file have. Others are passed over, and an author who misspells
/// one, or gives a "val" the "plat" of its "str", would find it without effect and without a word.
const std::pair<std::string_view, std::vector<std::string_view>> kKnownAttributes[] = {
    {"set", {}}, {"str", {"name", "plat"}}, {"val", {}}};

/// ": write \"plat\"" for "platform" or "Plat", or nothing when no known name is near.
std::string nearestOf(std::string_view name, const std::vector<std::string_view>& known)
{
    std::string meant = CUtility::closestName(name, known);
    // A short name is most often written out in full, as "platform" for "plat", or cut short.
    const std::string lower = Poco::toLower(std::string(name));
    for (const std::string_view other : known) {
        if (meant.empty() && other.size() >= 3 && lower.size() >= 3 &&
            (lower.starts_with(other) || other.starts_with(lower)))
            meant = other;
    }
    return meant.empty() ? std::string() : ": write \"" + meant + "\"";
}

/// `name` is the file as the package spells it.
void warnOfUnknownAttributes(const Poco::XML::Element& element, const std::string& name)
{
    const auto known = std::find_if(std::begin(kKnownAttributes), std::end(kKnownAttributes),
                                    [&](const auto& entry) { return entry.first == element.nodeName(); });
    if (known == std::end(kKnownAttributes))
        return;
    const Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = element.attributes();
    for (unsigned long i = 0; i < attributes->length(); ++i) {
        const std::string& attribute = attributes->item(i)->nodeName();
        if (attribute == "xmlns" || attribute.starts_with("xmlns:") ||
            std::find(known->second.begin(), known->second.end(), attribute) != known->second.end())
            continue;
        std::string list;
        for (const std::string_view other : known->second)
            list.append(list.empty() ? "" : ", ").append(other);
        KELTO_ADVISE("The attribute \"%s\" of a \"%s\" in the translations %s is not known and is passed over%s. "
                     "\"%s\" has %s.",
                     attribute, element.nodeName(), name, nearestOf(attribute, known->second), element.nodeName(),
                     list.empty() ? std::string("no attributes") : list);
    }
}

/// A "val" written over lines, its text on a line of its own, keeps the line breaks and blanks around the text, and the
/// user is shown them. `name` is the file as the package spells it.
void warnOfLinesAroundText(const Poco::XML::Element& element, const std::string& name)
{
    const std::string& system = element.getAttribute("plat");
    const auto values = childElements(element, "val");
    if (element.getAttribute("name").empty() || (!system.empty() && system != "win") || values.empty())
        return;
    const std::string text = values.back()->innerText();
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    const std::string kept = Poco::trim(text);
    if (kept.empty() || (text[first] != '\n' && text[first] != '\r' && text[last] != '\n' && text[last] != '\r'))
        return;
    KELTO_ADVISE("The \"val\" of the \"str\" named \"%s\" in the translations %s begins or ends with a line break "
                 "and blanks, which the text keeps: write it as <val>%s</val>, without a line break after <val> or "
                 "before </val>.",
                 element.getAttribute("name"), name, kept);
}

/// `name` is the file as the package spells it.
void readString(const Poco::XML::Element& element, const std::string& name, const SLbdInfo& ids, SExtL10nInfo& texts,
                std::set<std::string>& named)
{
    const std::string& id = element.getAttribute("name");
    const std::string& system = element.getAttribute("plat");
    // Without a name the text answers no resid, and the locale keeps the descriptor's text without a word.
    if (id.empty())
        KELTO_ADVISE("A \"str\" in the translations %s has no \"name\", so it is not read: give it the resid that "
                     "the descriptor names, as in <str name=\"title\"><val>...</val></str>.",
                     name);
    // Letter case counts, so "Win" passes the string over as "mac" does, without a word.
    if (!system.empty() && system != "win" && system != "mac")
        KELTO_ADVISE("The \"str\" named \"%s\" in the translations %s has plat=\"%s\", which is neither \"win\" nor "
                     "\"mac\", so it is passed over: write plat=\"win\", in lower case, or leave it out.",
                     id, name, system);
    if (id.empty() || (!system.empty() && system != "win"))
        return;
    bool answered = false;
    for (const SLocalisedText& field : kLocalisedTexts)
        answered |= ids.*field.id == id;
    bool isNear = false;
    std::string resids;
    for (const SLocalisedText& field : kLocalisedTexts) {
        if (!answered && !(ids.*field.id).empty() && Poco::icompare(ids.*field.id, id) == 0) {
            KELTO_ADVISE("The \"str\" named \"%s\" in the translations %s answers no resid of the descriptor, which "
                         "names \"%s\": letter case counts, so write name=\"%s\".",
                         id, name, ids.*field.id, ids.*field.id);
            isNear = true;
        }
        if (!(ids.*field.id).empty() && resids.find('"' + ids.*field.id + '"') == std::string::npos)
            resids += (resids.empty() ? "\"" : ", \"") + ids.*field.id + '"';
    }
    // The text is shown only through the resid that names it, and the descriptor's own text stays without a word.
    if (!answered && !isNear && !resids.empty())
        KELTO_ADVISE("The \"str\" named \"%s\" in the translations %s answers no resid of the descriptor, whose "
                     "resids are %s: a \"str\" is named after the resid of its text, so write one of them in its "
                     "\"name\", or that name in the resid.",
                     id, name, resids);
    warnOfUnknownAttributes(element, name);
    for (const Poco::XML::Element* child : childElements(element)) {
        if (child->nodeName() == "val") {
            warnOfUnknownAttributes(*child, name);
            // Its text is kept without the element, so markup written plainly is lost without a word.
            if (const auto inside = childElements(*child); !inside.empty())
                KELTO_ADVISE("The \"val\" of the \"str\" named \"%s\" in the translations %s holds the element "
                             "\"%s\", which is not read, and only its text is kept: a \"val\" holds text alone, so "
                             "write markup inside CDATA, as in <val><![CDATA[Sagt <b>Hallo</b>]]></val>.",
                             id, name, inside.front()->nodeName());
        } else
            KELTO_ADVISE("The \"str\" named \"%s\" in the translations %s holds a \"%s\" element, which is not read: "
                         "write each text as <val>...</val>.",
                         id, name, child->nodeName());
    }
    const auto values = childElements(element, "val");
    // One text is shown of each, and the ones before the last are lost without a word.
    if (values.size() > 1)
        KELTO_ADVISE("The \"str\" named \"%s\" in the translations %s has %s \"val\" elements, and only the last "
                     "is read: keep one, or give the other text a \"str\" of its own.",
                     id, name, std::to_string(values.size()));
    // The text would otherwise be missing from that locale without a word.
    if (values.empty() && !Poco::trim(element.innerText()).empty())
        KELTO_ADVISE("The \"str\" named \"%s\" in the translations %s holds its text outside a \"val\", which is not "
                     "read: write it as <str name=\"%s\"><val>...</val></str>.",
                     id, name, id);
    for (const SLocalisedText& field : kLocalisedTexts) {
        if (ids.*field.id == id)
            texts.*field.text = values.empty() ? std::string() : values.back()->innerText();
    }
    // An empty text counts as none, so the locale shows the descriptor's own text without a word.
    if (answered && !values.empty() && values.back()->innerText().empty())
        KELTO_ADVISE("The \"str\" named \"%s\" in the translations %s has an empty \"val\", so the locale shows the "
                     "descriptor's own text: write the text inside the \"val\", as in <str name=\"%s\"><val>...</val>"
                     "</str>.",
                     id, name, id);
    named.insert(id);
}

/// `name` is the file as the package spells it.
int parseResourceFile(const std::string& path, const std::string& name, const SLbdInfo& ids, SExtL10nInfo& texts,
                      std::set<std::string>& named, std::set<std::string>& forMacAlone)
{
    try {
        const std::string text = platform::readFile(path, kLargestPackageDocument);
        const XmlDocument document = parseXml(text);
        warnOfMisdeclaredEncoding(text, "The file " + name + " of the translations");
        if (!childElements(*document->documentElement(), "str").empty())
            KELTO_ADVISE("The translations %s hold \"str\" elements outside a \"set\", which are not read: put them "
                         "inside <set>, as in <strings><set><str ...></set></strings>.",
                         name);
        for (const Poco::XML::Element* element : childElements(*document->documentElement())) {
            if (element->nodeName() != "set" && element->nodeName() != "str")
                KELTO_ADVISE("The translations %s hold a \"%s\" element outside a \"set\", which is not read: "
                             "write <strings><set><str name=\"...\"><val>...</val></str></set></strings>.",
                             name, element->nodeName());
        }
        std::set<std::string> read;
        std::set<std::string> forMac;
        std::vector<std::string> repeated;
        for (const Poco::XML::Element* set : childElements(*document->documentElement(), "set")) {
            warnOfUnknownAttributes(*set, name);
            for (const Poco::XML::Element* element : childElements(*set)) {
                if (element->nodeName() != "str") {
                    KELTO_ADVISE("The translations %s hold a \"%s\" element in a \"set\", which is not read: write "
                                 "each text as <str name=\"...\"><val>...</val></str>.",
                                 name, element->nodeName());
                    continue;
                }
                readString(*element, name, ids, texts, named);
                warnOfLinesAroundText(*element, name);
                const std::string& id = element->getAttribute("name");
                const std::string& system = element->getAttribute("plat");
                if (!id.empty() && system == "mac")
                    forMac.insert(id);
                // The last of one name is the text shown, and the one before it is lost without a word: most
                // often a "str" copied and its name left as it was.
                if (!id.empty() && (system.empty() || system == "win") && !read.insert(id).second &&
                    std::find(repeated.begin(), repeated.end(), id) == repeated.end())
                    repeated.push_back(id);
            }
        }
        std::string unanswered;
        for (const SLocalisedText& field : kLocalisedTexts) {
            const std::string& id = ids.*field.id;
            if (!id.empty() && read.count(id) == 0 && unanswered.find('"' + id + '"') == std::string::npos)
                unanswered += (unanswered.empty() ? "\"" : ", \"") + id + '"';
        }
        // Written for the Mac alone, the text is passed over here, and the locale shows the descriptor's own.
        for (const std::string& id : forMac) {
            if (read.count(id) != 0 || std::none_of(std::begin(kLocalisedTexts), std::end(kLocalisedTexts),
                                                    [&](const SLocalisedText& field) { return ids.*field.id == id; }))
                continue;
            KELTO_ADVISE("The translations %s hold the \"str\" named \"%s\" only with plat=\"mac\", which this "
                         "platform passes over, so the locale shows the descriptor's own text: leave plat out, or add "
                         "<str name=\"%s\" plat=\"win\"><val>...</val></str> beside it.",
                         name, id, id);
            forMacAlone.insert(id);
        }
        for (const std::string& id : repeated)
            KELTO_ADVISE("The translations %s hold more than one \"str\" named \"%s\", and only the last is read: "
                         "name each \"str\" after the resid of its own text%s.",
                         name, id,
                         unanswered.empty() ? std::string(", or take out the one not meant")
                         : unanswered.find(',') == std::string::npos
                             ? ", as the resid " + unanswered + " of the descriptor has none in this file"
                             : ", as the resids " + unanswered + " of the descriptor have none in this file");
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Failed to parse xml, %s, in %s", error.displayText(), name);
        std::string explained;
        try {
            explained = explainNotWellFormed(platform::readFile(path, kLargestPackageDocument), error);
        } catch (const Poco::Exception&) { // it was read a moment ago; without it, the cause says less
        }
        context().tellCause(formatText("The file %s of the translations is not well-formed XML: %s.",
                                       {name, error.message().empty() ? error.displayText() : error.message()}) +
                            explained);
        return kBadResourceFile;
    }
    // The user interface opens the address in a browser, as it does the descriptor's own "href"; a file's name there
    // opens nothing in that locale.
    if (const std::string href = Poco::trim(texts.DescHrefResStr); !href.empty() && !isWebAddress(href))
        KELTO_ADVISE("The \"str\" named \"%s\" in the translations %s gives the \"href\" of \"description\" the "
                     "value \"%s\", which is no web address, so the user interface opens nothing there for that "
                     "locale: write it with http:// or https://%s, or name a file of the package with "
                     "\"source_resid\".",
                     ids.DescHrefResId, name, href,
                     href.find("://") == std::string::npos ? ", as in <val>https://" + href + "</val>" : std::string());
    if (!platform::staysInsideFolder(Poco::trim(texts.DescSourceResStr))) {
        KELTO_ERROR("The description source of locale %s leaves its folder.", texts.Locale);
        return kBadDescriptor;
    }
    return kOk;
}

} // namespace

int parseResourceFolder(const std::string& folder, const SLbdInfo& ids, L10nInfos& result)
{
    result.clear();
    // The resids that a "str" names in some locale.
    std::set<std::string> named;
    // The resids whose "str" some locale holds for the Mac alone, which were warned of already.
    std::set<std::string> forMacAlone;
    std::vector<platform::FolderEntry> entries;
    try {
        entries = platform::fileSystem().list(folder);
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Error occurred when iterating directory: ");
        return failWithPath(kListFailed, error.displayText());
    }

    for (const platform::FolderEntry& entry : entries) {
        // Only the files of the folder itself are read; a locale's own folder would pass without a word.
        if (entry.kind == platform::EntryKind::Folder) {
            KELTO_ADVISE("The translations %s hold the folder \"%s\", which is not read: put each locale's file, as "
                         "de_DE.xml, in %s itself.",
                         platform::fileName(folder), entry.name, platform::fileName(folder));
            continue;
        }
        if (const std::string original = backedUpFrom(entry.name); !original.empty()) {
            KELTO_ADVISE("The translations %s hold \"%s\", a backup of %s and no translation file (LOCALE.xml), "
                         "which is not read: leave it out of the package.",
                         platform::fileName(folder), entry.name, original);
            continue;
        }
        SExtL10nInfo texts{localeOf(entry.name)};
        if (!isSpeltAsHostsDo(texts.Locale))
            KELTO_ADVISE("The translations \"%s/%s\" are for the locale \"%s\", which no host spells so: name the "
                         "file after a locale as the hosts spell it, as in de_DE.xml.",
                         platform::fileName(folder), entry.name, texts.Locale);
        KELTO_PASS(parseResourceFile(platform::joinPath(folder, entry.name),
                                     platform::fileName(folder) + '/' + entry.name, ids, texts, named, forMacAlone));
        result[texts.Locale] = texts;
    }
    // A resid that no locale answers shows the descriptor's own text everywhere.
    for (const SLocalisedText& field : kLocalisedTexts) {
        const std::string& id = ids.*field.id;
        if (result.empty() || id.empty() || named.contains(id) || forMacAlone.contains(id) ||
            std::any_of(result.begin(), result.end(),
                        [&](const auto& each) { return !(each.second.*field.text).empty(); }))
            continue;
        KELTO_ADVISE("The resid \"%s\" of the descriptor has no \"str\" in the translations %s, so every locale "
                     "shows the descriptor's own text: add <str name=\"%s\"><val>...</val></str> to them.",
                     id, platform::fileName(folder), id);
    }
    return kOk;
}

int saveResourceToDB(int extId, const L10nInfos& result)
{
    return CKeltoDBWrapper::getInstance().saveExtL10nInfo(extId, result);
}

} // namespace CORVANE_KELTO
