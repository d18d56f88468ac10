/*
 * Adds elements written in a change to a host's XML file and takes them out again by their ids.
 * parseAttributes keeps each child element as a document of its own, a fragment, and insertion and
 * removal both work on these. An insertion merges a fragment into the element that has its id
 * already, or else places a copy. The ids that the host had before are noted first, and removal
 * passes them on so that the host's elements are told from the change's. failWithKey explains why
 * a place was not found.
 */
#include "HostConfig/CfgChangeMDDocumenttype.h"

#include "HostConfig/Fragments.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "platform/Path.h"

#include <Poco/String.h>

#include <algorithm>

namespace CORVANE_KELTO {

namespace {

/// A change that holds no element adds nothing; most often the item it was to add is written on it.
void adviseOfNothingToAdd(const XmlElement& element)
{
    // The place as it was written, repeated in the advice so that the author recognises the
    // change.
    std::string at;
    for (const char* attribute : {"appendTo", "insertAfter", "insertBefore", "prependTo"}) {
        if (const std::string& id = element.getAttribute(attribute); !id.empty())
            at += std::string(" ") + attribute + "=\"" + id + '"';
    }
    // The attributes of the item that was meant, written on the change itself.
    std::string moved;
    // The same attributes twice over: `moved` lists their names for the sentence and `item` spells
    // them with values for the example. With id="A" and name="B", `moved` is "id", "name" in
    // quotes, `count` is 2, and the verb becomes "belong".
    std::string item;
    int count = 0;
    for (const char* attribute : {"id", "name", "command", "file", "arguments", "enabled", "checked", "key"}) {
        if (const std::string& value = element.getAttribute(attribute); !value.empty()) {
            moved += std::string(moved.empty() ? "\"" : ", \"") + attribute + '"';
            ++count;
            item += std::string(" ") + attribute + "=\"" + value + '"';
        }
    }
    const std::string& name = element.nodeName();
    const std::string where = at.empty() ? "" : " at" + at;
    if (name == "menu-insert" && !moved.empty())
        KELTO_ADVISE("The \"menu-insert\"%s holds no element, so it adds nothing: %s %s on a \"menuitem\" inside "
                     "it, as in <menu-insert%s><menuitem%s/></menu-insert>.",
                     where, moved, std::string(count > 1 ? "belong" : "belongs"), at, item);
    else
        KELTO_ADVISE("The \"%s\"%s holds no element, so it adds nothing: write the elements that it adds inside it.",
                     name, where);
}

} // namespace

// Adds to m_fragments without clearing it, so it is meant to run once for each object. A change
// without elements is accepted with an advice and no failure.
int CCfgChangeMDDocumenttype::parseAttributes(const XmlElement& element)
{
    KELTO_PASS(CCfgChangeMDBase::parseAttributes(element));
    // Kept as it will read in the host's file, so that it is recognised there.
    for (const XmlElement* child : childElements(element))
        m_fragments.push_back(readHostXml(writeHostXml(*child, EXmlDialect::Lenient), EXmlDialect::Lenient));
    if (m_fragments.empty())
        adviseOfNothingToAdd(element);

    // Only these two types take the path of their file from the enclosing group.
    const bool isInToolbarChanges = type() == EChangeType::Toolbar || type() == EChangeType::ToolbarItem;
    return isInToolbarChanges ? parseGroupPath(element, "file", m_file) : kOk;
}

std::vector<std::string> CCfgChangeMDDocumenttype::addedIds() const
{
    // Serves as the queue of a walk through all depths: children are appended while the loop runs.
    // The loop counts by index because appending may move the vector's storage and invalidate
    // iterators.
    std::vector<const XmlElement*> elements;
    for (const XmlDocument& document : m_fragments)
        elements.push_back(document->documentElement());
    std::vector<std::string> ids;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (const std::string& id = idOf(*elements[i]); !id.empty())
            ids.push_back(id);
        for (const XmlElement* child : childElements(*elements[i]))
            elements.push_back(child);
    }
    return ids;
}

// Places the fragments directly below the root, with no element named to stand before. The file is
// written even when every fragment was merged.
int CCfgChangeMDDocumenttype::insertIntoFile(const std::string& path, IFileChanges& files, KeptEntries* found) const
{
    return editHostXmlFile(path, EXmlDialect::Lenient, [&](XmlElement& root) {
        placeFragments(root, {&root}, found);
        return files.writeContentTofile(path, writeHostXml(root, EXmlDialect::Lenient));
    });
}

// Looks up each fragment by its own id and skips one that is not there, so a second run does not
// fail. A fragment without an id is skipped too, as nothing tells it from the host's elements.
int CCfgChangeMDDocumenttype::removeFromFile(const std::string& path, IFileChanges& files,
                                             const KeptEntries* kept) const
{
    // The ids that the host had before the change, which removeElement needs to tell its elements
    // from the added ones. Without a record the list is empty. Entries that name no host's id are
    // passed over.
    std::vector<std::string> hostIds;
    for (const SKeptEntry& entry : kept ? *kept : KeptEntries()) {
        if (entry.host)
            hostIds.push_back(*entry.host);
    }
    return editHostXmlFile(path, EXmlDialect::Lenient, [&](XmlElement& root) {
        for (auto document = m_fragments.rbegin(); document != m_fragments.rend(); ++document) {
            const XmlElement& fragment = *(*document)->documentElement();
            if (XmlElement* found = idOf(fragment).empty() ? nullptr : findElement(idOf(fragment), root))
                removeElement(*found, fragment, hostIds);
        }
        return files.writeContentTofile(path, writeHostXml(root, EXmlDialect::Lenient));
    });
}

void CCfgChangeMDDocumenttype::placeFragments(XmlElement& root, SPlace place, KeptEntries* found) const
{
    // Must come before the loop: once a fragment is in, its ids would be found in the tree and
    // recorded as the host's.
    if (found)
        keepHostIds(root, found);
    // Runs backwards because each copy becomes the `next` of the one before it: for A, B, C, first
    // C is placed, then B before C, then A before B, which keeps the written order. A merged
    // fragment leaves `next` alone.
    for (auto document = m_fragments.rbegin(); document != m_fragments.rend(); ++document) {
        XmlElement& fragment = *(*document)->documentElement();
        // With an empty id this finds the first element that has none, and the fragment is merged
        // into that one.
        if (XmlElement* existing = findElement(idOf(fragment), root)) {
            // Merged into the file's own element, one that holds nothing adds nothing, and the author's item is
            // nowhere to be seen.
            if (childElements(fragment).empty() && !idOf(fragment).empty())
                KELTO_ADVISE("The \"%s\" with the id \"%s\" is merged into the element of that id that the host's "
                             "file has already, and adds nothing: give it an id of your own.",
                             fragment.nodeName(), idOf(fragment));
            mergeElement(*existing, fragment);
        } else
            place.next = insertCopy(fragment, *place.parent, place.next);
    }
}

// Records the ids at any depth of the fragments that the file has already, since a merge can meet
// the host's elements below the top one as well. An id that is in `found` is not added twice.
void CCfgChangeMDDocumenttype::keepHostIds(const XmlElement& root, KeptEntries* found) const
{
    std::vector<const XmlElement*> elements;
    for (const XmlDocument& document : m_fragments)
        elements.push_back(document->documentElement());
    for (size_t i = 0; i < elements.size(); ++i) {
        const std::string& id = idOf(*elements[i]);
        const auto isKept = [&](const SKeptEntry& entry) { return entry.host == id; };
        if (!id.empty() && findElement(id, root) && std::none_of(found->begin(), found->end(), isKept))
            found->push_back({.host = id});
        for (const XmlElement* child : childElements(*elements[i]))
            elements.push_back(child);
    }
}

// Searches depth first in document order and gives the first match; `parent` itself is not tested.
// An element that lacks the attribute reads as empty, so it matches an empty key.
XmlElement* CCfgChangeMDDocumenttype::findElement(const std::string& key, const XmlElement& parent) const
{
    for (XmlElement* child : childElements(parent)) {
        if (child->getAttribute(type() == EChangeType::ToolPanel ? "name" : "id") == key)
            return child;
        if (XmlElement* found = findElement(key, *child))
            return found;
    }
    return nullptr;
}

namespace {

/// The id of an element below `parent` that differs from `key` in letter case alone, or nothing.
const std::string* idInOtherCase(const std::string& key, const XmlElement& parent)
{
    // An id spelt exactly like `key` would match as well, so the answer means another spelling
    // only after an exact search has failed.
    for (const XmlElement* child : childElements(parent)) {
        if (const std::string& id = idOf(*child); !id.empty() && Poco::icompare(id, key) == 0)
            return &id;
        if (const std::string* found = idInOtherCase(key, *child))
            return found;
    }
    return nullptr;
}

/// The id of an element below `parent` whose name, the one that the host shows, is `key`, or nothing.
const std::string* idOfNamed(const std::string& key, const XmlElement& parent)
{
    // Elements without an id are passed over, though their children are searched, because the
    // answer is an id for the author to write.
    for (const XmlElement* child : childElements(parent)) {
        if (const std::string& id = idOf(*child); !id.empty() && child->getAttribute("name") == key)
            return &id;
        if (const std::string* found = idOfNamed(key, *child))
            return found;
    }
    return nullptr;
}

} // namespace

// Returns kNodeNotFound in every case; only the cause differs. The checks run from the most
// certain explanation to the general one, and the first that fits is told. A null `root` skips the
// two that search the file, and an empty `attribute` skips the search by name, whose message has
// to spell that attribute.
int CCfgChangeMDDocumenttype::failWithKey(const std::string& path, const std::string& key, const XmlElement* root,
                                          const std::string& attribute) const
{
    // The author wrote the change that makes the element after the one that needs it.
    if (const std::string* later = key.empty() ? nullptr : addedLaterBy(key)) {
        context().setReturnData(kKeyToken, key);
        context().tellCause(formatText("The host's file %s has no element whose id is \"%s\" yet: a later \"%s\" of "
                                       "this package adds it, and the changes apply in the order written, so write "
                                       "that one first.",
                                       {platform::fileName(path), key, *later}));
        return failWithPath(kNodeNotFound, path);
    }
    if (const std::string* spelt = root && !key.empty() ? idInOtherCase(key, *root) : nullptr) {
        context().setReturnData(kKeyToken, key);
        context().tellCause(formatText("The host's file %s has no element whose id is \"%s\", but one whose id is "
                                       "\"%s\": ids count letter case, so write it so.",
                                       {platform::fileName(path), key, *spelt}));
        return failWithPath(kNodeNotFound, path);
    }
    // The author named the element by what the host shows of it.
    if (const std::string* id = root && !attribute.empty() && !key.empty() ? idOfNamed(key, *root) : nullptr) {
        context().setReturnData(kKeyToken, key);
        context().tellCause(formatText("The host's file %s has no element whose id is \"%s\": \"%s\" is the name of "
                                       "the element whose id is \"%s\", and a change names an element by its id: "
                                       "write %s=\"%s\".",
                                       {platform::fileName(path), key, key, *id, attribute, *id}));
        return failWithPath(kNodeNotFound, path);
    }
    context().setReturnData(kKeyToken, key);
    // An empty key means that the change gave no place at all, which is why the checks above leave
    // it out.
    if (key.empty())
        context().tellCause(formatText("A change of %s names no place: give it appendTo, insertAfter, insertBefore or "
                                       "prependTo with the id of an element of that file.",
                                       {platform::fileName(path)}));
    else
        context().tellCause(formatText("The host's file %s has no element whose id is \"%s\", where the change is to "
                                       "go: name an id that the file has, as the host's own file shows it.",
                                       {platform::fileName(path), key}));
    return failWithPath(kNodeNotFound, path);
}

} // namespace CORVANE_KELTO
