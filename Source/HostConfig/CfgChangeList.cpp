/*
 * Reads the "configuration-changes" block of a descriptor into an ordered list of change objects,
 * and applies them to the host's configuration or reverts them. One table, kChangeKinds, drives
 * the work: it says which element counts as a change, where it may stand and which class handles
 * it. parse() walks the block, advises the author of whatever would be ignored, and fills two
 * parallel lists, the changes and their keys. applyChanges() and revertChanges() then hand each
 * change its own key, so both need a parse() before them. The advice does not alter the result: a
 * block with unknown names still parses.
 */
#include "HostConfig/CfgChangeList.h"

#include "HostConfig/CfgChangeMDExtension.h"
#include "HostConfig/CfgChangeMDExtensionMap.h"
#include "HostConfig/CfgChangeMDMenuInsert.h"
#include "HostConfig/CfgChangeMDToolPanel.h"
#include "Records/Status.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "Util/Xml.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/Exception.h>
#include <Poco/SAX/SAXException.h>
#include <Poco/String.h>

#include <algorithm>
#include <iostream>

namespace CORVANE_KELTO {
namespace {

using Changes = std::vector<std::unique_ptr<CCfgChangeMDBase>>;

// Gives each change class a factory of one and the same signature, so that a table row can hold it
// as a plain function pointer.
template <class Change>
std::unique_ptr<CCfgChangeMDBase> create(const SChangeKind& kind)
{
    return std::make_unique<Change>(kind);
}

// The three factories that several rows share have names, which keeps the table readable. The
// other classes serve one row each and are named there.
constexpr auto kAtEnd = create<CCfgChangeMDDocumenttype>;
constexpr auto kAtAnchor = create<CCfgChangeMDMenuInsert>;
constexpr auto kInServerModel = create<CCfgChangeMDDataSourceChange>;

using enum EChangeType;

// A row is found by its group and element together, and that pair must stay unique because
// addChange() takes the first match. The element alone is not enough: "menu-insert" stands in five
// rows. An empty group means that the change stands right inside "configuration-changes". A new
// row is picked up by the lookups and the advice below, but its attributes come from
// attributesOf(), which needs a case of its own if the default list does not fit.
constexpr SChangeKind kChangeKinds[] = {
    {DocumentType, "documenttype-changes", "documenttype-insert", kAtEnd, "DocumentTypes", "VTDocumentTypes.xml"},
    {Toolbar, "toolbar-changes", "toolbar-insert", kAtEnd, "Toolbars", "toolbars.xml"},
    {Menu, "", "menu-insert", kAtAnchor, "Menus", "Menus.xml", "menus.xml"},
    {InsertBar, "insertbar-changes", "insertbar-insert", kAtAnchor, "objects", "insertbar.xml"},
    {InsertBarItem, "insertbar-changes", "insertbar-item-insert", kAtAnchor, "objects", "insertbar.xml"},
    {Shortcut, "", "shortcut-insert", kAtAnchor, "Menus", "Menus.xml", "menus.xml"},
    {ToolbarItem, "toolbar-changes", "toolbar-item-insert", kAtAnchor, "Toolbars", "toolbars.xml"},
    {DataSource, "data-source-changes", "menu-insert", kInServerModel, "DataSources", "DataSources.xml"},
    {ServerBehavior, "server-behavior-changes", "menu-insert", kInServerModel, "ServerBehaviors",
     "ServerBehaviors.xml"},
    {ServerFormat, "server-format-changes", "menu-insert", kInServerModel, "ServerFormats", "ServerFormats.xml"},
    {ServerFormatDefinition, "server-format-definition-changes", "menu-insert", kInServerModel, "ServerFormats",
     "Formats.xml"},
    {Extension, "extensions-changes", "extension-insert", create<CCfgChangeMDExtension>, "", "Extensions.txt"},
    {FtpExtension, "ftp-extension-map-changes", "ftp-extension-insert", create<CCfgChangeMDExtensionMap>, "",
     "FTPExtensionMap.txt"},
    {ToolPanel, "toolpanel-changes", "toolpanel-item-insert", create<CCfgChangeMDToolPanel>, "Tools", "toolConfig.xml"},
};

/// The attributes that a change of the kind reads. xml:lang of the two text files is warned of by their changes.
std::vector<std::string_view> attributesOf(EChangeType type)
{
    switch (type) {
    case DocumentType:
    case Toolbar:
        return {"xml:lang"};
    case Extension:
        return {"extension", "description", "xml:lang"};
    case FtpExtension:
        return {"extension", "type", "mac-creator", "mac-file-type", "xml:lang"};
    case ToolPanel:
        return {"name", "position", "depth", "xml:lang"};
    default:
        break;
    }
    // The remaining kinds are placed relative to something already there, so they share these six
    // names. At most one of the tests below adds a seventh: a ToolbarItem, for example, ends up
    // with the six and "toolbar".
    std::vector<std::string_view> known{"xml:lang",     "appendTo",  "insertAfter",
                                        "insertBefore", "prependTo", "skipSeparator"};
    if (type == Shortcut)
        known.emplace_back("list_Id");
    if (type == ToolbarItem)
        known.emplace_back("toolbar");
    if (type == InsertBarItem)
        known.emplace_back("category");
    return known;
}

/// The attributes of a group, which each of its changes reads.
std::vector<std::string_view> groupAttributesOf(std::string_view group)
{
    if (group == "toolbar-changes")
        return {"file"};
    if (group.ends_with("-changes") && (group.starts_with("data-source") || group.starts_with("server-")))
        return {"servermodelfolder"};
    // An empty list means that the group takes no attributes, so any that is written on it gets
    // advice.
    return {};
}

/// An attribute that the product does not read would leave the author wondering why it has no effect.
void warnOfUnknownAttributes(const XmlElement& element, const std::vector<std::string_view>& known)
{
    // A menu item's attributes written on a change that holds nothing have a warning of their own.
    if (element.nodeName() == "menu-insert" && childElements(element).empty())
        return;
    // attributes() hands over a map that the caller must release, which the AutoPtr does on every
    // way out.
    const Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = element.attributes();
    for (unsigned long i = 0; i < attributes->length(); ++i) {
        const std::string& name = attributes->item(i)->nodeName();
        if (std::find(known.begin(), known.end(), name) != known.end())
            continue;
        std::string listed;
        for (const std::string_view other : known)
            listed += (listed.empty() ? "\"" : ", \"") + std::string(other) + '"';
        // An empty result means that no known name is near enough to suggest.
        const std::string meant = CUtility::closestName(name, known);
        // An exact match has been skipped above, so equality here means that only the letter case
        // differs, as in "appendto" for "appendTo".
        if (!meant.empty() && Poco::icompare(meant, name) == 0)
            KELTO_ADVISE("The attribute \"%s\" of \"%s\" is ignored: names count letter case, so write \"%s\".", name,
                         element.nodeName(), meant);
        else if (!meant.empty())
            KELTO_ADVISE("The attribute \"%s\" of \"%s\" is not known and is ignored: write \"%s\".", name,
                         element.nodeName(), meant);
        else if (known.empty())
            KELTO_ADVISE("The attribute \"%s\" of \"%s\" is not known and is ignored: \"%s\" has none.", name,
                         element.nodeName(), element.nodeName());
        else
            KELTO_ADVISE("The attribute \"%s\" of \"%s\" is not known and is ignored; \"%s\" has %s.", name,
                         element.nodeName(), element.nodeName(), listed);
    }
}

/// An element that is no change in that group is passed over.
int addChange(std::string_view group, const XmlElement& element, Changes& changes, std::vector<std::string>& keys)
{
    // A group element such as "toolbar-changes" matches no row when it is looked up with an empty
    // group, so it adds nothing itself. Its members are looked up in calls of their own.
    for (const SChangeKind& kind : kChangeKinds) {
        if (kind.group != group || kind.element != element.nodeName())
            continue;
        warnOfUnknownAttributes(element, attributesOf(kind.type));
        // The change enters the list before it reads its attributes, and its key follows only
        // afterwards. The two lists therefore match in length only once this call has succeeded,
        // which is why parse() fills local lists first.
        KELTO_PASS(changes.emplace_back(kind.create(kind))->parseAttributes(element));
        // The group's attributes are part of the host file's path, which the key goes with.
        const std::string text = writeHostXml(element, EXmlDialect::Standard);
        // The number keeps identical changes apart by counting the equal ones before it: the first
        // of two gets the text with "#0", the second the same text with "#1". The count is taken
        // before the new key is added. The key depends on the element's text and on its order
        // among equals, not on its place among other changes.
        keys.push_back(text + '#' + std::to_string(std::count_if(keys.begin(), keys.end(), [&](const auto& key) {
                           return key.starts_with(text + '#');
                       })));
        return kOk;
    }
    return kOk;
}

bool isKnown(std::string_view group, std::string_view element)
{
    // With an empty group, both the name of a group and a change without a group are known:
    // "toolbar-changes" and "menu-insert" pass, "toolbar-insert" does not. With a group, only that
    // group's own elements pass.
    return std::any_of(std::begin(kChangeKinds), std::end(kChangeKinds), [&](const SChangeKind& kind) {
        return group.empty() ? kind.group == element || (kind.group.empty() && kind.element == element)
                             : kind.group == group && kind.element == element;
    });
}

/// An author would otherwise find a misspelt or misplaced change without effect and without a word.
void warnOfUnknown(std::string_view group, const XmlElement& element)
{
    if (isKnown(group, element.nodeName()))
        return;
    const std::string here = group.empty() ? std::string("configuration-changes") : std::string(group);
    // A change of another group is known, only in the wrong place: the author learns where it goes.
    std::string places;
    // The text opens with a quote and never closes the last one, because the message supplies the
    // closing quote. For a "menu-insert" inside "toolbar-changes" it lists "configuration-changes"
    // and the four groups of the data source and server kinds.
    for (const SChangeKind& kind : kChangeKinds) {
        if (kind.element == element.nodeName())
            places += (places.empty() ? "\"" : "\" or \"") +
                      (kind.group.empty() ? std::string("configuration-changes") : std::string(kind.group));
    }
    if (!places.empty()) {
        KELTO_ADVISE("The element \"%s\" inside \"%s\" is ignored there: it belongs inside %s\", so move it there.",
                     element.nodeName(), here, places);
        return;
    }
    // A group of the author's own around changes that need none: the changes go with it.
    if (group.empty()) {
        // An invented "menu-changes" around a "menu-insert" is the typical case. The first such
        // member is enough for the advice, so the function returns after it.
        for (const XmlElement* member : childElements(element)) {
            for (const SChangeKind& kind : kChangeKinds) {
                if (kind.element != member->nodeName() || !kind.group.empty())
                    continue;
                KELTO_ADVISE("The element \"%s\" of \"configuration-changes\" is not known and is ignored, with the "
                             "\"%s\" that it holds: a \"%s\" goes right inside \"configuration-changes\", so "
                             "take it out of \"%s\".",
                             element.nodeName(), member->nodeName(), member->nodeName(), element.nodeName());
                return;
            }
        }
    }
    // Collects the names that would be valid at this place. At the top level these are the groups
    // and the changes without a group; a group with two rows appears twice, which does no harm to
    // the search for a near name.
    std::vector<std::string_view> known;
    for (const SChangeKind& kind : kChangeKinds) {
        if (kind.group == group || (group.empty() && kind.group.empty()))
            known.push_back(kind.element);
        if (group.empty() && !kind.group.empty())
            known.push_back(kind.group);
    }
    if (const std::string meant = CUtility::closestName(element.nodeName(), known); !meant.empty())
        KELTO_ADVISE("The element \"%s\" of \"%s\" is not known and is ignored: write \"%s\".", element.nodeName(),
                     group.empty() ? std::string("configuration-changes") : std::string(group), meant);
    else if (group.empty())
        KELTO_ADVISE("The element \"%s\" of \"configuration-changes\" is not known and is ignored.",
                     element.nodeName());
    else
        KELTO_ADVISE("The element \"%s\" inside \"%s\" is not known there and is ignored.", element.nodeName(),
                     std::string(group));
}

/// A value in double quotes reaches the host's file as it is spelt, so a reference in it is read there as it stands:
/// "&lt;" stays "&lt;". `block` is the text of the block as the author wrote it. A quote is held by a value in single
/// quotes, which is read as XML and so written to the host's file.
void warnOfSpeltReferences(const XmlElement& element, const std::string& block)
{
    constexpr std::pair<std::string_view, std::string_view> kReferences[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&apos;", "'"}, {"&quot;", "\""}};
    const Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = element.attributes();
    for (unsigned long i = 0; i < attributes->length(); ++i) {
        const std::string& name = attributes->item(i)->nodeName();
        const std::string& value = attributes->item(i)->nodeValue();
        // The text of the block shows how the value was written. From x='&amp;lt;' the parser
        // gives &lt; as well, but the block holds no x="&lt;", so the value is passed over.
        if (value.find('&') == std::string::npos || block.find(name + "=\"" + value + '"') == std::string::npos)
            continue;
        // The references that the value holds, and the value that they stand for.
        const auto read = [&](bool withQuote) {
            // For the value "a &lt; b &amp; c" the pair becomes "&lt; and &amp;" and "a < b & c".
            // Without withQuote, &quot; is neither listed nor replaced, since a bare quote would
            // end a value in double quotes.
            std::pair<std::string, std::string> found{{}, value};
            for (const auto& [reference, character] : kReferences) {
                if (value.find(reference) == std::string::npos || (reference == "&quot;" && !withQuote))
                    continue;
                found.first += (found.first.empty() ? "" : " and ") + std::string(reference);
                found.second = Poco::replace(found.second, std::string(reference), std::string(character));
            }
            return found;
        };
        // getAttribute() gives an empty string where there is no id. The id is also left out when
        // it is the very attribute in question, as the message shows its value anyway.
        const std::string id = element.getAttribute("id");
        const std::string where = id.empty() || name == "id" ? std::string() : " with the id \"" + id + '"';
        // A value in single quotes is read as XML, so it holds a quote, though not beside an apostrophe.
        if (const auto [references, meant] = read(true);
            meant.find('"') != std::string::npos && meant.find('\'') == std::string::npos) {
            // Inside single quotes the value is read as XML, where a bare & or < is not allowed,
            // so the suggestion passes these two to be escaped: say &quot;a&quot; &amp; b is
            // suggested as 'say "a" &amp; b'.
            KELTO_ADVISE("The \"%s\" of the \"%s\"%s holds %s, which the host reads as it stands: a value in double "
                         "quotes is taken as it is spelt and cannot hold a quote, so write the value in single quotes, "
                         "as in %s='%s'.",
                         name, element.nodeName(), where, references, name, CUtility::escapeXmlText(meant, "&<"));
        } else if (const auto [others, withQuotes] = read(false); !others.empty()) {
            // Reached when there is no quote to hold, or when an apostrophe beside it rules out
            // single quotes. In the latter case only the other references are named; a value whose
            // sole reference is &quot; gets no advice.
            KELTO_ADVISE("The \"%s\" of the \"%s\"%s holds %s, which the host reads as it stands: a value in double "
                         "quotes is taken as it is spelt, so write the characters themselves, as in %s=\"%s\".",
                         name, element.nodeName(), where, others, name, withQuotes);
        }
    }
    for (const XmlElement* child : childElements(element))
        warnOfSpeltReferences(*child, block);
}

int addChanges(const XmlElement& block, Changes& changes, std::vector<std::string>& keys)
{
    // Changes are added in the order of the document, with the members of a group at the group's
    // place. Applying, reverting and the notes on later ids all rest on this order.
    for (const XmlElement* element : childElements(block)) {
        warnOfUnknown({}, *element);
        KELTO_PASS(addChange({}, *element, changes, keys));
        // A change element holds the host's own elements, which are no changes.
        if (std::none_of(std::begin(kChangeKinds), std::end(kChangeKinds),
                         [&](const SChangeKind& kind) { return kind.group == element->nodeName(); }))
            continue;
        // Only groups get here; the attributes of a change without a group were checked in
        // addChange().
        warnOfUnknownAttributes(*element, groupAttributesOf(element->nodeName()));
        for (const XmlElement* member : childElements(*element)) {
            warnOfUnknown(element->nodeName(), *member);
            KELTO_PASS(addChange(element->nodeName(), *member, changes, keys));
        }
    }
    return kOk;
}

/// A token is put into destinations alone: the host reads one in its own file as it is spelt.
void warnOfTokensIn(const XmlElement& added, const std::function<bool(const std::string&)>& isToken)
{
    const Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = added.attributes();
    for (unsigned long i = 0; i < attributes->length(); ++i) {
        const std::string& value = attributes->item(i)->nodeValue();
        // The token is what stands before the first slash or backslash: "$dir/a.js" gives "$dir",
        // and a value with neither is taken whole. An empty value or a lone "$" is skipped, and
        // isToken has the last word on the rest, so other text that begins with "$" passes without
        // advice.
        const std::string token = value.substr(0, value.find_first_of("/\\"));
        if (token.size() <= 1 || token[0] != '$' || !isToken(token))
            continue;
        KELTO_ADVISE("The attribute \"%s\" of \"%s\" holds %s, which is not put in there: a token is put into "
                     "destinations alone, and the host reads this value as it is spelt: write it without the token, as "
                     "the host's own files give such a value.",
                     attributes->item(i)->nodeName(), added.nodeName(), token);
    }
    for (const XmlElement* child : childElements(added))
        warnOfTokensIn(*child, isToken);
}

} // namespace

void CCfgChangeList::warnOfTokens(const std::string& block, const std::function<bool(const std::string&)>& isToken)
{
    std::string repaired;
    // The same repair as in parse(), so that both read the same elements.
    CUtility::sanitizeXmlContent(block, repaired);
    try {
        const XmlDocument document = parseXml(repaired, EXmlNamespaces::Off);
        for (XmlElement* element : childElements(*document->documentElement())) {
            const bool isGroup =
                std::any_of(std::begin(kChangeKinds), std::end(kChangeKinds),
                            [&](const SChangeKind& kind) { return kind.group == element->nodeName(); });
            // Both branches give a list of changes: the members of a group, or the element alone
            // if it stands right inside the block.
            for (const XmlElement* change : isGroup ? childElements(*element) : std::vector<XmlElement*>{element}) {
                // An element that addChange() would pass over reaches no host file, so its tokens
                // do not matter.
                if (!isKnown(isGroup ? element->nodeName() : std::string(), change->nodeName()))
                    continue;
                // The search starts below the change. The attributes of the change itself and of
                // its group are not looked at.
                for (const XmlElement* added : childElements(*change))
                    warnOfTokensIn(*added, isToken);
            }
        }
    } catch (const Poco::Exception&) {
        // parse() has told the cause.
    }
}

// Destroying the held unique_ptrs needs the complete type of the changes, which the includes above
// bring in.
CCfgChangeList::CCfgChangeList() = default;
CCfgChangeList::~CCfgChangeList() = default;

int CCfgChangeList::parse(const std::string& block, int line, int column)
{
    // Both lists are emptied first and refilled only at the very end, so a parse that fails leaves
    // none of the earlier block's changes to be applied.
    m_changes.clear();
    m_keys.clear();
    std::string repaired;
    CUtility::sanitizeXmlContent(block, repaired);
    try {
        const XmlDocument document = parseXml(repaired, EXmlNamespaces::Off);
        Changes changes;
        std::vector<std::string> keys;
        KELTO_PASS(addChanges(*document->documentElement(), changes, keys));
        warnOfSpeltReferences(*document->documentElement(), block);
        // A change that needs an element which a later one makes can then say so.
        for (size_t i = 0; i < changes.size(); ++i) {
            // Each change is compared with those after it only, because they are applied in this
            // order and what an earlier one adds is already there. If changes 0 and 2 share a host
            // file, change 0 hears of the ids of change 2, but not the other way round.
            for (size_t later = i + 1; later < changes.size(); ++later) {
                if (changes[later]->hostFileName() != changes[i]->hostFileName())
                    continue;
                for (const std::string& id : changes[later]->addedIds())
                    changes[i]->noteAddedLater(id, changes[later]->elementName());
            }
        }
        // The lists move together, so that index i still means the same change in both.
        m_changes = std::move(changes);
        m_keys = std::move(keys);
        return kOk;
    } catch (const Poco::Exception& error) {
        std::string problem = error.message().empty() ? error.displayText() : error.message();
        std::string explained;
        if (const auto* located = dynamic_cast<const Poco::XML::SAXParseException*>(&error)) {
            explained = explainEscapedQuote(repaired, located->getLineNumber(), located->getColumnNumber());
            // The author reads the descriptor, not the block cut out of it.
            const size_t where = problem.rfind(" in line ");
            if (line > 0 && located->getLineNumber() > 0 && where != std::string::npos)
                problem = problem.substr(0, where) + " in line " + std::to_string(line + located->getLineNumber() - 1) +
                          " column " +
                          std::to_string(located->getColumnNumber() + (located->getLineNumber() == 1 ? column : 0)) +
                          " of the descriptor";
        }
        KELTO_CAUSE("The block \"configuration-changes\" is not well-formed XML: %s.%s", problem, explained);
        return kBadDescriptor;
    }
}

int CCfgChangeList::applyChanges(const std::vector<CProductBase*>& products, const SEditScope& scope) const
{
    // Applied in document order, so a change can build on what an earlier one has added.
    for (size_t i = 0; i < m_changes.size(); ++i)
        KELTO_PASS(m_changes[i]->applyChange(m_keys[i], products, scope));
    return kOk;
}

int CCfgChangeList::revertChanges(const std::vector<CProductBase*>& products, const SEditScope& scope) const
{
    // Undone from the last to the first, so that a change goes before the one it may rest on. The
    // index is unsigned, so it is tested before it is lowered: three changes give 2, 1, 0, and an
    // empty list gives no pass.
    for (size_t i = m_changes.size(); i-- > 0;)
        KELTO_PASS(m_changes[i]->revertChange(m_keys[i], products, scope));
    return kOk;
}

} // namespace CORVANE_KELTO
