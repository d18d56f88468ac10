/*
 * Turns the position attributes of a change into an anchor id and a position, and later uses them
 * to place the fragments in the host's XML file. Parsing has to come first, since insertion reads
 * only the members it filled. Insertion then looks up the anchor, or failing that the container,
 * turns it into a parent and a following node, and leaves the merging to the base class. The data
 * source variant differs only in the folder that its files are looked for in.
 */
#include "HostConfig/CfgChangeMDMenuInsert.h"

#include "HostConfig/Fragments.h"
#include "Records/Status.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "platform/Path.h"

#include <Poco/DOM/Node.h>
#include <Poco/String.h>

namespace CORVANE_KELTO {

int CCfgChangeMDMenuInsert::parseAttributes(const XmlElement& element)
{
    KELTO_PASS(CCfgChangeMDDocumenttype::parseAttributes(element));

    // Of several, the last in this order holds.
    std::string positions;
    std::string holds;
    for (const char* attribute : {"appendTo", "insertAfter", "insertBefore", "prependTo"}) {
        if (const std::string& id = element.getAttribute(attribute); !id.empty()) {
            holds = std::string(attribute) + "=\"" + id + '"';
            positions += (positions.empty() ? "" : ", ") + holds;
        }
    }
    // The two texts are equal with no position or one. With insertAfter="a" and prependTo="b",
    // `positions` lists both while `holds` has only prependTo="b", so the advice is given.
    if (positions != holds)
        KELTO_ADVISE("A \"%s\" has the positions %s, and only the last, %s, counts: keep one.", element.nodeName(),
                     positions, holds);
    // These calls must keep the order of the list above: each attribute that is set overwrites the
    // one before, and the advice names the last as the one that counts.
    parsePosition(element, "appendTo", EPosition::Append);
    parsePosition(element, "insertAfter", EPosition::After);
    parsePosition(element, "insertBefore", EPosition::Before);
    parsePosition(element, "prependTo", EPosition::Prepend);
    // Read after the others, so a "list_Id" that is set replaces any anchor found above.
    if (type() == EChangeType::Shortcut)
        parsePosition(element, "list_Id", EPosition::Append);

    for (const XmlElement* child : childElements(element)) {
        if (child->nodeName() == "menuitem" || child->nodeName() == "menu") {
            m_item = child->nodeName();
            break;
        }
    }
    m_skipSeparator = element.getAttribute("skipSeparator") == "true";
    // Only a place after an element can pass a separator that follows it.
    if (m_skipSeparator && m_position != EPosition::After && !m_anchorAttribute.empty())
        KELTO_ADVISE("The \"%s\" with %s=\"%s\" has skipSeparator=\"true\", which counts only with \"insertAfter\": "
                     "leave it out, or use insertAfter.",
                     element.nodeName(), m_anchorAttribute, m_anchorId);
    if (type() == EChangeType::Menu)
        warnOfUnnamedItems(element);
    if (type() == EChangeType::InsertBarItem)
        m_containerId = element.getAttribute("category");
    if (type() == EChangeType::ToolbarItem)
        m_containerId = element.getAttribute("toolbar");
    return kOk;
}

void CCfgChangeMDMenuInsert::warnOfUnnamedItems(const XmlElement& parent) const
{
    // The host labels a menu and its items by their "name" alone: a label written as the element's text is not shown.
    for (const XmlElement* child : childElements(parent)) {
        if (child->nodeName() != "menuitem" && child->nodeName() != "menu")
            continue;
        // Only text directly inside the element is joined, so a nested item's label is not taken
        // for its menu's. Trimming drops the indentation between child elements, which would
        // otherwise count as text.
        std::string text;
        for (const Poco::XML::Node* node = child->firstChild(); node; node = node->nextSibling()) {
            if (node->nodeType() == Poco::XML::Node::TEXT_NODE ||
                node->nodeType() == Poco::XML::Node::CDATA_SECTION_NODE)
                text += node->nodeValue();
        }
        text = Poco::trim(text);
        if (!child->hasAttribute("name") && !text.empty())
            KELTO_ADVISE("The \"%s\" \"%s\" has no \"name\", and the host shows no text of an element: write "
                         "name=\"%s\" (its text).",
                         child->nodeName(), child->getAttribute("id"), text);
        // Goes down whether or not this element has a name, as a named menu can still hold unnamed
        // items.
        warnOfUnnamedItems(*child);
    }
}

void CCfgChangeMDMenuInsert::parsePosition(const XmlElement& element, const char* attribute, EPosition position)
{
    // An absent attribute leaves the earlier anchor alone. The three members change together, so
    // that id, attribute and position always describe the same choice.
    if (const std::string& id = element.getAttribute(attribute); !id.empty()) {
        m_anchorId = id;
        m_anchorAttribute = attribute;
        m_position = position;
    }
}

int CCfgChangeMDMenuInsert::insertIntoFile(const std::string& path, IFileChanges& files, KeptEntries* found) const
{
    return editHostXmlFile(path, EXmlDialect::Lenient, [&](XmlElement& root) {
        const SPlace place = findPlace(root);
        // Without a position, the container that it names is where the change was to go.
        if (!place.parent)
            return m_anchorId.empty() ? failWithKey(path, m_containerId, &root)
                                      : failWithKey(path, m_anchorId, &root, m_anchorAttribute);
        placeFragments(root, place, found);
        return files.writeContentTofile(path, writeHostXml(root, EXmlDialect::Lenient));
    });
}

CCfgChangeMDMenuInsert::SPlace CCfgChangeMDMenuInsert::findPlace(const XmlElement& root) const
{
    // An empty id must not reach the search, where it would match the first element that has no
    // id.
    const auto find = [&](const std::string& id) { return id.empty() ? nullptr : findElement(id, root); };
    XmlElement* anchor = find(m_anchorId);
    if (anchor)
        warnOfItemInItem(*anchor);
    // The container is only a fallback, and the position does not apply to it: without a following
    // node, the fragments go to its end. If neither is found, the parent is null and the caller
    // reports the failure without writing.
    return anchor ? placeAt(*anchor) : SPlace{find(m_containerId)};
}

void CCfgChangeMDMenuInsert::warnOfItemInItem(const XmlElement& anchor) const
{
    // A host's menu holds its items, and its items hold none of their own (at most a tip): one put into an item was
    // meant beside it.
    if (m_item.empty() || anchor.nodeName() != "menuitem" ||
        (m_position != EPosition::Append && m_position != EPosition::Prepend) ||
        !childElements(anchor, "menuitem").empty() || !childElements(anchor, "menu").empty())
        return;
    const bool first = m_position == EPosition::Prepend;
    KELTO_ADVISE("The \"%s\" with %s=\"%s\" puts its \"%s\" inside \"%s\", a \"menuitem\", which holds no items: to "
                 "put it %s, write %s=\"%s\".",
                 elementName(), m_anchorAttribute, m_anchorId, m_item, m_anchorId, first ? "before" : "after",
                 first ? "insertBefore" : "insertAfter", m_anchorId);
}

CCfgChangeMDMenuInsert::SPlace CCfgChangeMDMenuInsert::placeAt(XmlElement& anchor) const
{
    if (m_position == EPosition::Append)
        return {&anchor};
    // An empty anchor has no first child, and the null then means its end, which is the same
    // place.
    if (m_position == EPosition::Prepend)
        return {&anchor, anchor.firstChild()};
    if (m_position == EPosition::Before)
        return {anchor.parentNode(), &anchor};

    // With the siblings A, separator, B and the anchor A, the new element goes between A and the
    // separator, or, when separators are skipped, between the separator and B. After the last
    // sibling the next node is null, which appends to the parent.
    const XmlElement* follower = nextElement(anchor);
    const bool skips = m_skipSeparator && follower && follower->nodeName() == "separator";
    return {anchor.parentNode(), (skips ? *follower : anchor).nextSibling()};
}

std::string CCfgChangeMDMenuInsert::getFileInFolder(const std::string& name) const
{
    return m_file.empty() ? name : m_file;
}

int CCfgChangeMDDataSourceChange::parseAttributes(const XmlElement& element)
{
    KELTO_PASS(CCfgChangeMDMenuInsert::parseAttributes(element));
    return parseGroupPath(element, "servermodelfolder", m_serverModelFolder);
}

std::string CCfgChangeMDDataSourceChange::getFileInFolder(const std::string& name) const
{
    return platform::joinPath(m_serverModelFolder, name);
}

} // namespace CORVANE_KELTO
