/*
 * Merging and removal are two recursive walks that pair the children of a host's element with
 * those of a package's fragment, by one shared test of correspondence. Merging descends into the
 * pairs and appends deep copies of what found no partner. Removal descends into the same kind of
 * pairs, last first, and deletes an element once no child element is left in it. Because merging
 * only appends, position helps removal tell the host's elements from added ones.
 */
#include "HostConfig/Fragments.h"

#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/String.h>

#include <algorithm>
#include <map>

namespace CORVANE_KELTO {
namespace {

using Poco::XML::Node;

std::map<std::string, std::string> attributesOf(const XmlElement& element)
{
    std::map<std::string, std::string> values;
    const Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = element.attributes();
    for (unsigned long i = 0; const Node* attribute = attributes->item(i); ++i)
        values[attribute->nodeName()] = attribute->nodeValue();
    return values;
}

bool correspond(const XmlElement& a, const XmlElement& b)
{
    // An element with an id never corresponds to one without. Child elements are not compared,
    // since both walks descend into them.
    if (!idOf(a).empty() || !idOf(b).empty())
        return idOf(a) == idOf(b);
    return a.nodeName() == b.nodeName() && attributesOf(a) == attributesOf(b) && ownText(a) == ownText(b);
}

/// A candidate without an id is given out only once.
XmlElement* takeCounterpart(std::vector<XmlElement*>& candidates, const XmlElement& element)
{
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [&](const XmlElement* candidate) { return correspond(*candidate, element); });
    if (found == candidates.end())
        return nullptr;
    XmlElement* counterpart = *found;
    // One with an id stays, so a repeated id leads to the same element again.
    if (idOf(element).empty())
        candidates.erase(found);
    return counterpart;
}

/// For text, a comment or a processing instruction.
bool holdsAlready(const XmlElement& element, const Node& wanted)
{
    // White space trims to an empty string, which is found in any text, so a fragment's layout is
    // never copied.
    if (isText(wanted))
        return ownText(element).find(Poco::trim(wanted.nodeValue())) != std::string::npos;
    for (const Node* node = element.firstChild(); node; node = node->nextSibling()) {
        if (node->nodeName() == wanted.nodeName() && node->nodeValue() == wanted.nodeValue())
            return true;
    }
    return false;
}

/// Nothing tells a package's <separator/> from the host's own, except that a merge only ever appends.
bool mayBeTheHosts(const XmlElement& existing, const XmlElement& fragment)
{
    return !fragment.hasAttributes() && !fragment.hasChildNodes() && nextElement(existing);
}

} // namespace

const std::string& idOf(const XmlElement& element)
{
    return element.getAttribute("id");
}

Node* insertCopy(Node& original, Node& parent, Node* next)
{
    Poco::AutoPtr<Node> copy = parent.ownerDocument()->importNode(&original, true);
    return parent.insertBefore(copy, next);
}

void mergeElement(XmlElement& existing, const XmlElement& fragment)
{
    // Taken before anything is appended: of two equal separators in the fragment, the second does
    // not match the copy of the first, and both arrive.
    std::vector<XmlElement*> candidates = childElements(existing);
    for (Node* node = fragment.firstChild(); node; node = node->nextSibling()) {
        if (node->nodeType() != Node::ELEMENT_NODE) {
            if (!holdsAlready(existing, *node))
                insertCopy(*node, existing);
            continue;
        }
        const auto& child = static_cast<const XmlElement&>(*node);
        if (XmlElement* counterpart = takeCounterpart(candidates, child))
            mergeElement(*counterpart, child);
        else if (Node* copy = insertCopy(*node, existing); !idOf(child).empty())
            candidates.push_back(static_cast<XmlElement*>(copy));
    }
}

void removeElement(XmlElement& existing, const XmlElement& fragment, const std::vector<std::string>& hostIds)
{
    // The roles are reversed here: the host's children, in order, look for partners among the
    // fragment's.
    std::vector<XmlElement*> named = childElements(fragment);
    std::vector<std::pair<XmlElement*, const XmlElement*>> pairs;
    for (XmlElement* child : childElements(existing)) {
        if (const XmlElement* counterpart = takeCounterpart(named, *child))
            pairs.emplace_back(child, counterpart);
    }
    // From the end, so that whatever still follows an element is known not to be the fragment's.
    for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
        // With host item h and merged separator and x, x goes first; the separator then has no
        // follower and goes too. A separator before h stays.
        if (!mayBeTheHosts(*pair->first, *pair->second))
            removeElement(*pair->first, *pair->second, hostIds);
    }
    const bool isHosts = std::find(hostIds.begin(), hostIds.end(), idOf(existing)) != hostIds.end();
    // Text and comments do not keep an element. The caller must not use `existing` afterwards, as
    // it may be gone.
    if (childElements(existing).empty() && !isHosts)
        existing.parentNode()->removeChild(&existing);
}

XmlElement* nextElement(const Node& node)
{
    Node* next = node.nextSibling();
    while (next && next->nodeType() != Node::ELEMENT_NODE)
        next = next->nextSibling();
    return static_cast<XmlElement*>(next);
}

} // namespace CORVANE_KELTO
