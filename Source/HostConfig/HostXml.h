// Reading and writing the hosts' XML files.
#pragma once

#include "Util/Xml.h"

#include <functional>
#include <string>

namespace CORVANE_KELTO {

using XmlElement = Poco::XML::Element;

enum class EXmlDialect {
    Standard,
    /// Brontel's. Its attribute values are scripts with raw "<" and "&", so a value is read and written as it is spelt.
    Lenient
};

/// Throws a Poco::Exception for a text that is not XML in that dialect.
XmlDocument readHostXml(const std::string& text, EXmlDialect dialect);

/// The element with all that it holds, one node a line and a tab a level; what lies among text is left as it stands.
/// Throws a Poco::Exception instead of giving a text that readHostXml would refuse.
std::string writeHostXml(const XmlElement& root, EXmlDialect dialect);

/// Hands the file's document element to `edit` and returns its status, or says why the file cannot be had as XML.
/// `edit` may throw a Poco::Exception, which counts as the same.
int editHostXmlFile(const std::string& path, EXmlDialect dialect, const std::function<int(XmlElement& root)>& edit);

/// Logs that the file is missing, and returns the status for that.
int failToOpen(const std::string& path);

/// True for character data, in a CDATA section or not.
bool isText(const Poco::XML::Node& node);

/// The element's own character data, each piece without the white space around it.
std::string ownText(const XmlElement& element);

} // namespace CORVANE_KELTO
