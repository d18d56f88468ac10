// Every XML text that the library reads comes from outside, and every parser of the library is made here: it loads no
// external entity and refuses a nesting that would exhaust the stack.
#pragma once

#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Poco::XML {
class ContentHandler;
class LexicalHandler;
} // namespace Poco::XML

namespace CORVANE_KELTO {

using XmlDocument = Poco::AutoPtr<Poco::XML::Document>;

enum class EXmlNamespaces { On, Off };

/// The most that a document of a package which is read whole may hold (its descriptor, manifest, translations and
/// signatures): far above what a package of 100,000 files describes, and little enough for a 32-bit process.
constexpr uint64_t kLargestPackageDocument = 32u << 20;

/// Throws a Poco::Exception for a text that is not XML.
XmlDocument parseXml(const std::string& text, EXmlNamespaces namespaces = EXmlNamespaces::On);

/// The same as a stream of events, with namespaces on and their prefixes reported. `content` may end the reading by
/// throwing at an element or a text; `lexical` must not throw.
void parseXml(const std::string& text, Poco::XML::ContentHandler& content,
              Poco::XML::LexicalHandler* lexical = nullptr);

/// Why the parser stopped at `line` (from 1) and `column` (from 0) of `text`, when that lies in a tag after a value
/// that a quote behind a backslash ended, as C and JavaScript escape a quote: " The value of ..." with what to write,
/// or "".
std::string explainEscapedQuote(std::string_view text, int line, int column);

/// The child elements of that name in document order, or all of them for an empty name.
std::vector<Poco::XML::Element*> childElements(const Poco::XML::Node& parent, const std::string& name = {});

} // namespace CORVANE_KELTO
