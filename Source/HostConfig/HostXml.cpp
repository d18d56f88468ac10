#include "HostConfig/HostXml.h"

#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Log.h"
#include "Util/Utility.h"

#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/Exception.h>
#include <Poco/String.h>

#include <optional>

namespace CORVANE_KELTO {
namespace {

using Poco::XML::Node;

/// Text, or white space that is all an element holds, is content. Any other white space is layout, and is made anew.
bool holdsText(const XmlElement& element)
{
    const Node* first = element.firstChild();
    const bool isOneLine =
        first && !first->nextSibling() && isText(*first) && first->nodeValue().find('\n') == std::string::npos;
    return isOneLine || !ownText(element).empty();
}

class CWriter {
public:
    explicit CWriter(EXmlDialect dialect) : m_dialect(dialect) {}

    std::string write(const XmlElement& root)
    {
        writeElement(root, 0);
        return m_text + '\n';
    }

private:
    /// `depth` is absent among text, where no white space may be added.
    void writeElement(const XmlElement& element, std::optional<size_t> depth)
    {
        m_text += '<' + element.nodeName();
        const Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = element.attributes();
        for (unsigned long i = 0; const Node* attribute = attributes->item(i); ++i) {
            const std::string& value = attribute->nodeValue();
            // A value spelt as it stands holds a quote only between the other quotes.
            const char quote = m_dialect == EXmlDialect::Lenient && value.find('"') != std::string::npos &&
                                       value.find('\'') == std::string::npos
                                   ? '\''
                                   : '"';
            m_text += ' ' + attribute->nodeName() + '=' + quote + (quote == '"' ? spellValue(value) : value) + quote;
        }
        m_text += '>';

        const size_t contentStart = m_text.size();
        if (depth && !holdsText(element)) {
            writeLines(element, *depth);
        } else {
            for (const Node* node = element.firstChild(); node; node = node->nextSibling())
                writeNode(*node, std::nullopt);
        }
        if (m_text.size() == contentStart)
            m_text.insert(contentStart - 1, "/");
        else
            m_text += "</" + element.nodeName() + '>';
    }

    void writeLines(const XmlElement& element, size_t depth)
    {
        const size_t start = m_text.size();
        for (const Node* node = element.firstChild(); node; node = node->nextSibling()) {
            if (!isText(*node)) {
                m_text.append(1, '\n').append(depth + 1, '\t');
                writeNode(*node, depth + 1);
            }
        }
        if (m_text.size() > start)
            m_text.append(1, '\n').append(depth, '\t');
    }

    void writeNode(const Node& node, std::optional<size_t> depth)
    {
        switch (node.nodeType()) {
        case Node::ELEMENT_NODE:
            writeElement(static_cast<const XmlElement&>(node), depth);
            break;
        case Node::TEXT_NODE:
            m_text += CUtility::escapeXmlText(node.nodeValue(), "&<>\r");
            break;
        case Node::CDATA_SECTION_NODE:
            m_text += "<![CDATA[" + Poco::replace(node.nodeValue(), "]]>", "]]]]><![CDATA[>") + "]]>";
            break;
        case Node::COMMENT_NODE:
            m_text += "<!--" + node.nodeValue() + "-->";
            break;
        case Node::PROCESSING_INSTRUCTION_NODE:
            m_text += "<?" + node.nodeName() + ' ' + node.nodeValue() + "?>";
            break;
        default: // a reference to an entity that was not loaded
            m_text += '&' + node.nodeName() + ';';
        }
    }

    std::string spellValue(const std::string& value) const
    {
        if (m_dialect == EXmlDialect::Standard)
            return CUtility::escapeXmlText(value, "&<>\"\t\n\r");
        // Read as spelt, so written as spelt: every reference in it is the file's own, and only the quote would end it.
        return CUtility::escapeXmlText(value, "\"");
    }

    EXmlDialect m_dialect;
    std::string m_text;
};

} // namespace

XmlDocument readHostXml(const std::string& text, EXmlDialect dialect)
{
    if (dialect == EXmlDialect::Standard)
        return parseXml(text, EXmlNamespaces::Off);

    // The repair works on bytes and would garble UTF-16, so such a file is made UTF-8 first.
    if (text.find('\0') != std::string::npos) {
        const XmlDocument wide = parseXml(text, EXmlNamespaces::Off);
        return readHostXml(CWriter(EXmlDialect::Standard).write(*wide->documentElement()), dialect);
    }
    std::string repaired;
    CUtility::sanitizeXmlContent(text, repaired, "\"'");
    return parseXml(repaired, EXmlNamespaces::Off);
}

std::string writeHostXml(const XmlElement& root, EXmlDialect dialect)
{
    // A change can nest a document deeper than the parser allows, and an entity can lose its declaration. A file like
    // that would take no further change, and would not give this one back.
    std::string text = CWriter(dialect).write(root);
    readHostXml(text, dialect);
    return text;
}

int editHostXmlFile(const std::string& path, EXmlDialect dialect, const std::function<int(XmlElement& root)>& edit)
{
    if (const int status = CFileOperation::exist(path); status != kOk)
        return status == kFileNotFound ? failToOpen(path) : status;
    std::string text;
    KELTO_PASS(CUtility::readContentFromFile(path, text));
    try {
        const XmlDocument document = readHostXml(text, dialect);
        return edit(*document->documentElement());
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("parse error in file: %s %s", path, error.displayText());
        return failWithPath(kBadXml, path);
    }
}

int failToOpen(const std::string& path)
{
    KELTO_ERROR("can not open file: %s", path);
    return failWithPath(kFileNotFound, path);
}

bool isText(const Node& node)
{
    return node.nodeType() == Node::TEXT_NODE || node.nodeType() == Node::CDATA_SECTION_NODE;
}

std::string ownText(const XmlElement& element)
{
    std::string text;
    for (const Node* node = element.firstChild(); node; node = node->nextSibling()) {
        if (isText(*node))
            text += Poco::trim(node->nodeValue());
    }
    return text;
}

} // namespace CORVANE_KELTO
