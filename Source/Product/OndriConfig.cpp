#include "Product/OndriConfig.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "Util/WebTransfer.h"
#include "Util/Xml.h"
#include "platform/Files.h"
#include "platform/Resource.h"

#include <Poco/SAX/Attributes.h>
#include <Poco/SAX/DefaultHandler.h>
#include <Poco/SAX/SAXException.h>
#include <Poco/String.h>

#include <charconv>
#include <utility>

namespace CORVANE_KELTO {
namespace {

using Poco::XML::Attributes;

constexpr int kConfigResourceType = 256;
constexpr int kConfigResourceName = 101;

/// The message of the exception that ends the reading of a document that is not new.
constexpr char kStopParse[] = "stopParse";

const std::string& requiredValue(const Attributes& attributes, const char* name)
{
    const int index = attributes.getIndex(name);
    if (index < 0)
        throw Poco::XML::SAXException("missing attribute", name);
    return attributes.getValue(index);
}

int toProductId(const std::string& text)
{
    int id = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, id);
    return result.ec == std::errc() && result.ptr == end ? id : kNoProductId;
}

class CWebOndriConfigHandler final : public Poco::XML::DefaultHandler {
public:
    CWebOndriConfigHandler(const std::string& locale, const std::vector<SHostProductEntry>& installed, bool force)
        : m_locale(locale), m_installed(installed), m_force(force)
    {}

    void startElement(const std::string&, const std::string& name, const std::string&,
                      const Attributes& attributes) override
    {
        if (name == "Configuration")
            startConfiguration(attributes);
        else if (name == "Product")
            startProduct(attributes);
        else if (name == "Data")
            startData(attributes);
        else if (name == "Extension")
            m_product.extensionNames.push_back(requiredValue(attributes, "name"));
        else
            KELTO_TRACE("CWebOndriConfigHandler::startElement: no configuration or variableForKelto segment");
    }

    /// A value may run over several lines, which are joined without the white space at their ends.
    void characters(const char* text, int start, int length) override
    {
        for (const char character : std::string_view(text + start, static_cast<size_t>(length))) {
            if (character == '\n')
                Poco::trimRightInPlace(m_text);
            else
                m_text += character;
        }
    }

    void endElement(const std::string&, const std::string& name, const std::string&) override
    {
        // The first value of a key stays, which is why its variants stand before its default.
        if (!m_key.empty())
            m_product.data.emplace(std::exchange(m_key, {}), Poco::trim(m_text));
        if (name != "Product")
            return;
        if (m_product.platform != "mac")
            m_records.push_back(std::move(m_product));
        m_product = {};
        m_installedLocale.clear();
    }

    std::vector<SProductConfigEntry> takeRecords() { return std::move(m_records); }

private:
    void startConfiguration(const Attributes& attributes) const
    {
        const std::string version = Poco::toLower(requiredValue(attributes, "version"));
        std::string stored;
        catalogue().getOndriConfigVersion(stored);
        if (compareVersion(version, stored) > 0)
            catalogue().setOndriConfigVersion(version);
        else if (!m_force)
            throw Poco::XML::SAXException(kStopParse);
    }

    void startProduct(const Attributes& attributes)
    {
        m_product.name = Poco::toLower(requiredValue(attributes, "name"));
        for (const SHostProductEntry& host : m_installed) {
            if (host.specifier == m_product.name)
                m_installedLocale = host.locale;
        }
        // The format fixes the order of the attributes: a platform counts only directly after the name.
        const int next = attributes.getIndex("name") + 1;
        if (next == attributes.getLength())
            throw Poco::XML::SAXException("no attribute follows the name of a product");
        if (attributes.getQName(next) == "platform")
            m_product.platform = Poco::toLower(attributes.getValue(next));
        m_product.id = toProductId(attributes.getValue("id"));
    }

    void startData(const Attributes& attributes)
    {
        m_key = Poco::toLower(requiredValue(attributes, "key"));
        m_text.clear();
        // A locale counts only after the key.
        const int locale = attributes.getIndex("locale");
        if (locale > 0 && attributes.getValue(locale) != (m_installedLocale.empty() ? m_locale : m_installedLocale))
            m_key.clear();
    }

    const std::string& m_locale;
    const std::vector<SHostProductEntry>& m_installed;
    const bool m_force;

    std::vector<SProductConfigEntry> m_records;
    SProductConfigEntry m_product;
    std::string m_installedLocale;
    /// Empty unless the text that is being read is wanted.
    std::string m_key;
    std::string m_text;
};

} // namespace

int loadOndriConfigFromResource(std::string& text)
{
    const std::string_view bytes = platform::ownResource(kConfigResourceType, kConfigResourceName);
    if (bytes.empty())
        return kFileNotFound;
    text = bytes;
    return kOk;
}

int CWebOndriConfigParser::parse(const std::string& path, const std::string& locale,
                                 const std::vector<SHostProductEntry>& installed,
                                 std::vector<SProductConfigEntry>& records) const
{
    try {
        CWebOndriConfigHandler handler(locale, installed, m_force);
        parseXml(platform::readFile(path, kDocumentLimits.maxBodySize), handler);
        records = handler.takeRecords();
        return kOk;
    } catch (const Poco::Exception& error) {
        if (error.message().starts_with(kStopParse)) {
            KELTO_TRACE("CWebOndriConfigParser::parse: the OndriConfig.xml haven't changed, stop parse");
            return kConfigUnchanged;
        }
        KELTO_ERROR("CWebOndriConfigParser::parse: parse OndriConfig failed");
        return kBadProductConfig;
    }
}

} // namespace CORVANE_KELTO
