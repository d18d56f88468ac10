#include "Util/Xml.h"

#include <Poco/DOM/DOMBuilder.h>
#include <Poco/SAX/LexicalHandler.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/SAX/XMLFilterImpl.h>
#include <Poco/XML/XMLException.h>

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

} // namespace CORVANE_KELTO
