/*
 * Turns a filled SManifest into the XML text of a descriptor. One writer object makes one
 * document: write opens the root element, the helpers append their parts in turn through a shared
 * XMLWriter, and the text collects in a string stream. Each open needs its close in the reverse
 * order. Attribute values are escaped by the writer, while long texts go into CDATA sections that
 * writeText divides where needed.
 */
#include "Package/ManifestDescriptor.h"

#include "Package/LbdParser.h"

#include <Poco/SAX/AttributesImpl.h>
#include <Poco/XML/XMLWriter.h>

#include <sstream>

namespace CORVANE_KELTO {
namespace {

using Poco::XML::XMLWriter;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// For attributes whose absence has a meaning of its own, such as a range without an upper end.
void addUnlessEmpty(Attributes& attributes, const char* name, const std::string& value)
{
    if (!value.empty())
        attributes.emplace_back(name, value);
}

class CDescriptorWriter {
public:
    // Call it once for each object, because the stream is never emptied. Author and dependency are
    // left out when there is nothing to say, while description and license-agreement are written
    // even when empty.
    std::string write(const SManifest& manifest)
    {
        m_writer.startDocument();
        open("veltrane-extension", {{"name", manifest.bundleId}, {"version", manifest.bundleVersion}});
        if (!manifest.author.empty())
            writeEmpty("author", {{"name", manifest.author}});
        writeProducts(manifest.products);
        writeText("description", manifest.description);
        writeText("license-agreement", manifest.license);
        if (!manifest.dependencies.empty())
            writeDependencies(manifest.dependencies);
        writeEmpty("ui-access", {});
        writeFiles(manifest);
        close("veltrane-extension");
        m_writer.endDocument();
        return m_text.str();
    }

private:
    // "[16.0,17.0)" becomes version 16.0, maxversion 17.0 and is-max-version-open, while a plain
    // "16.0" gives only the version.
    void writeProducts(const std::vector<SVersionedName>& products)
    {
        open("products", {});
        for (const auto& [name, versions] : products) {
            Attributes attributes = {{"name", name}, {"version", versions.lowest}, {"primary", "true"}};
            if (versions.isLowestOpen)
                attributes.emplace_back("is-min-version-open", "true");
            // An open end says nothing without a version, so "[16.0,)" gets neither this attribute
            // nor maxversion.
            if (versions.isHighestOpen && !versions.highest.empty())
                attributes.emplace_back("is-max-version-open", "true");
            addUnlessEmpty(attributes, "maxversion", versions.highest);
            writeEmpty("product", attributes);
        }
        close("products");
    }

    void writeDependencies(const std::vector<SVersionedName>& dependencies)
    {
        open("dependency", {});
        for (const auto& [name, versions] : dependencies) {
            Attributes attributes = {{"name", name}};
            // A dependency without bounds is left with its name alone.
            addUnlessEmpty(attributes, "minversion", versions.lowest);
            addUnlessEmpty(attributes, "maxversion", versions.highest);
            writeEmpty("extension", attributes);
        }
        close("dependency");
    }

    void writeFiles(const SManifest& manifest)
    {
        open("files", {});
        // The package is described as a single file named after the bundle id, which readIdentity
        // has accepted as a plain name.
        writeEmpty("file", {{"source", manifest.bundleId + ".qbk"},
                            {"file-type", "hvlx"},
                            {"hvlxid", manifest.bundleId},
                            {"hvlxversion", manifest.bundleVersion},
                            {"destination", ""}});
        close("files");
    }

    void writeText(const char* element, const SLinkedText& content)
    {
        Attributes attributes;
        addUnlessEmpty(attributes, "href", content.href);
        open(element, attributes);

        // One CDATA section, but for two runs of characters that the reader would not take for text. A new section
        // begins inside each of them.
        const std::string_view text = content.text;
        // An empty text never enters the loop and leaves the element without a section.
        for (size_t start = 0, i = 0; i < text.size(); ++i) {
            const std::string_view rest = text.substr(i);
            // The last character always closes a section. For "a]]>b" the cut comes at i = 1,
            // giving "a]" and then "]>b", which a reader joins again. Cuts before the end fall
            // after "]" or "<", so no UTF-8 character is split.
            if (rest.size() == 1 || rest.starts_with("]]>") || rest.starts_with(kConfigChangesTag)) {
                m_writer.startCDATA();
                m_writer.characters(std::string(text.substr(start, i + 1 - start)));
                m_writer.endCDATA();
                start = i + 1;
            }
        }
        close(element);
    }

    void open(const char* element, const Attributes& attributes)
    {
        Poco::XML::AttributesImpl list;
        // "CDATA" is the SAX type of an ordinary attribute here and has nothing to do with the
        // sections in writeText.
        for (const auto& [name, value] : attributes)
            list.addAttribute("", "", name, "CDATA", value);
        m_writer.startElement("", "", element, list);
    }

    void close(const char* element) { m_writer.endElement("", "", element); }

    void writeEmpty(const char* element, const Attributes& attributes)
    {
        open(element, attributes);
        close(element);
    }

    // Must stay declared before m_writer, which takes a reference to it when the members are
    // initialised in order.
    std::ostringstream m_text;
    XMLWriter m_writer{m_text, XMLWriter::WRITE_XML_DECLARATION | XMLWriter::PRETTY_PRINT};
};

} // namespace

std::string descriptorFor(const SManifest& manifest)
{
    // A new writer for each call keeps one descriptor's text out of the next.
    return CDescriptorWriter().write(manifest);
}

} // namespace CORVANE_KELTO
