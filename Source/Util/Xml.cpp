#include "Util/Xml.h"

#include <Poco/DOM/DOMBuilder.h>
#include <Poco/SAX/LexicalHandler.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/SAX/XMLFilterImpl.h>
#include <Poco/XML/XMLException.h>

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

    void startElement(const XML::XMLString& uri, const XML::XMLString& localName, const XML::XMLString& name,
                      const XML::Attributes& attributes) override
    {
        if (++m_depth > kDeepest)
            throw XML::XMLException("elements are nested too deeply");
        XMLFilterImpl::startElement(uri, localName, name, attributes);
    }

    void endElement(const XML::XMLString& uri, const XML::XMLString& localName, const XML::XMLString& name) override
    {
        --m_depth;
        XMLFilterImpl::endElement(uri, localName, name);
    }

private:
    /// Poco copies, writes and frees a document by recursion.
    static constexpr int kDeepest = 256;

    XML::SAXParser m_parser;
    int m_depth = 0;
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
