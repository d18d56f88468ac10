// Merging a package's element into a host's element of the same id, and taking it out again.
//
// Children correspond when they have the same id. Those without one correspond when name, attributes and text are the
// same, the first to the first and the second to the second.
#pragma once

#include "HostConfig/HostXml.h"

namespace CORVANE_KELTO {

/// Empty when the element has none.
const std::string& idOf(const XmlElement& element);

/// Puts a deep copy of another document's node into `parent`, before `next` or at the end, and returns the copy.
Poco::XML::Node* insertCopy(Poco::XML::Node& original, Poco::XML::Node& parent, Poco::XML::Node* next = nullptr);

/// Appends to `existing`, at every level, what it lacks of `fragment`.
void mergeElement(XmlElement& existing, const XmlElement& fragment);

/// Removes from `existing` the elements that `fragment` names, and then `existing` itself if no element is left in it.
/// An element whose id is among `hostIds` is the host's, and stays with what is left in it.
void removeElement(XmlElement& existing, const XmlElement& fragment, const std::vector<std::string>& hostIds = {});

/// The next sibling that is an element, or null.
XmlElement* nextElement(const Poco::XML::Node& node);

} // namespace CORVANE_KELTO
