#include "Util/Xml.h"

#include <Poco/DOM/DOMBuilder.h>
#include <Poco/SAX/LexicalHandler.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/SAX/XMLFilterImpl.h>
#include <Poco/XML/XMLException.h>

#include <algorithm>
#include <exception>

namespace CORVANE_KELTO {
namespace {

namespace XML = Poco::XML;

class CSafeReader final : public XML::XMLFilterImpl {
public:
    explicit CSafeReader(EXmlNamespaces namespaces)
    {
        m_parser.setFeature(FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
        m_parser.setFeature(FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
        m_parser.setFeature(FEATURE_NAMESPACES, namespaces == EXmlNamespaces::On);
        m_parser.setFeature(FEATURE_NAMESPACE_PREFIXES, true);
        setParent(&m_parser);
    }

    void parseMemoryNP(const char* text, std::size_t size) override
    {
        try {
            XMLFilterImpl::parseMemoryNP(text, size);
        } catch (...) {
            if (!m_failure)
                throw;
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

    void startElement(const XML::XMLString& uri, const XML::XMLString& localName, const XML::XMLString& name,
                      const XML::Attributes& attributes) override
    {
        deliver([&] {
            if (++m_depth > kDeepest)
                throw XML::XMLException("elements are nested too deeply");
            XMLFilterImpl::startElement(uri, localName, name, attributes);
        });
    }

    void endElement(const XML::XMLString& uri, const XML::XMLString& localName, const XML::XMLString& name) override
    {
        --m_depth;
        deliver([&] { XMLFilterImpl::endElement(uri, localName, name); });
    }

    void characters(const XML::XMLChar* text, int start, int length) override
    {
        deliver([&] { XMLFilterImpl::characters(text, start, length); });
    }

private:
    /// An exception must not pass through expat, which would take itself for busy ever after and never be freed. So it
    /// is kept until the parser returns, and the handler sees nothing of the rest.
    template <class Event>
    void deliver(const Event& event)
    {
        if (m_failure)
            return;
        try {
            event();
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    /// Poco copies, writes and frees a document by recursion.
    static constexpr int kDeepest = 256;

    XML::SAXParser m_parser;
    int m_depth = 0;
    std::exception_ptr m_failure;
};

} // namespace

XmlDocument parseXml(const std::string& text, EXmlNamespaces namespaces)
{
    CSafeReader reader(namespaces);
    return XML::DOMBuilder(reader).parseMemoryNP(text.data(), text.size());
}

void parseXml(const std::string& text, XML::ContentHandler& content, XML::LexicalHandler* lexical)
{
    CSafeReader reader(EXmlNamespaces::On);
    reader.setContentHandler(&content);
    if (lexical)
        reader.setProperty(XML::XMLReader::PROPERTY_LEXICAL_HANDLER, lexical);
    reader.parseMemoryNP(text.data(), text.size());
}

std::vector<XML::Element*> childElements(const XML::Node& parent, const std::string& name)
{
    std::vector<XML::Element*> elements;
    for (XML::Node* node = parent.firstChild(); node; node = node->nextSibling()) {
        if (node->nodeType() == XML::Node::ELEMENT_NODE && (name.empty() || node->nodeName() == name))
            elements.push_back(static_cast<XML::Element*>(node));
    }
    return elements;
}

namespace {

constexpr size_t kNone = std::string_view::npos;

/// The offset of `line` (from 1) and `column` (from 0) in `text`, or kNone when the text has no such line.
size_t offsetOf(std::string_view text, int line, int column)
{
    if (line < 1 || column < 0)
        return kNone;
    size_t at = 0;
    for (int counted = 1; counted < line; ++counted) {
        const size_t end = text.find('\n', at);
        if (end == kNone)
            return kNone;
        at = end + 1;
    }
    return std::min(text.size(), at + static_cast<size_t>(column));
}

/// Where the value opens that a backslash before its closing quote ended, in the tag that `stopped` lies in, as long
/// as no later value closed as it should; kNone otherwise.
size_t escapedValueBefore(std::string_view text, size_t stopped)
{
    const size_t tag = text.rfind('<', stopped);
    if (tag == kNone)
        return kNone;
    size_t escaped = kNone;
    char quote = 0;
    size_t opened = 0;
    for (size_t i = tag + 1; i < stopped; ++i) {
        if (quote == 0 && text[i] == '>')
            return kNone;
        if (quote == 0 && (text[i] == '"' || text[i] == '\'')) {
            quote = text[i];
            opened = i;
        } else if (text[i] == quote) {
            escaped = text[i - 1] == '\\' ? opened : kNone;
            quote = 0;
        }
    }
    return quote == 0 ? escaped : kNone;
}

/// The name of the attribute whose value opens at `opened`, or "" when no "name=" stands before it.
std::string attributeBefore(std::string_view text, size_t opened)
{
    const size_t equals = text.find_last_not_of(" \t\r\n", opened - 1);
    const size_t nameEnd =
        equals == kNone || text[equals] != '=' ? kNone : text.find_last_not_of(" \t\r\n", equals - 1);
    if (nameEnd == kNone)
        return {};
    const size_t nameStart = text.find_last_of(" \t\r\n<", nameEnd) + 1;
    return std::string(text.substr(nameStart, nameEnd + 1 - nameStart));
}

/// The value as meant: up to the first quote of its kind that no backslash stands before, on the same line, with
/// the backslashes before its quotes taken out; "" when the line holds no such quote.
std::string meantValue(std::string_view text, size_t opened)
{
    const char used = text[opened];
    std::string meant;
    for (size_t i = opened + 1; i < text.size() && text[i] != '\n'; ++i) {
        if (text[i] == used && text[i - 1] != '\\') {
            meant = std::string(text.substr(opened + 1, i - opened - 1));
            break;
        }
    }
    const std::string backslashed = std::string("\\") + used;
    for (size_t i = 0; (i = meant.find(backslashed, i)) != std::string::npos; ++i)
        meant.erase(i, 1);
    return meant;
}

} // namespace

std::string explainEscapedQuote(std::string_view text, int line, int column)
{
    const size_t stopped = offsetOf(text, line, column);
    const size_t opened = stopped == kNone ? kNone : escapedValueBefore(text, stopped);
    if (opened == kNone)
        return {};
    const std::string name = attributeBefore(text, opened);
    if (name.empty())
        return {};
    const char used = text[opened];
    const std::string meant = meantValue(text, opened);
    const char other = used == '"' ? '\'' : '"';
    const std::string entity = used == '"' ? "&quot;" : "&apos;";
    std::string example;
    if (!meant.empty() && meant.find(other) == std::string::npos)
        example = ", as in " + name + '=' + other + meant + other;
    return " The value of \"" + name + "\" holds \\" + used +
           ", but a backslash escapes nothing in XML, so that quote ends the value: write the value in " +
           (used == '"' ? "single" : "double") + " quotes" + example + ", or each " + used + " in it as " + entity +
           ".";
}

} // namespace CORVANE_KELTO
