#include "Product/ProductEnumerator.h"

#include "Product/RelaykoCmd.h"
#include "Records/Status.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "Util/Xml.h"
#include "platform/Path.h"

namespace CORVANE_KELTO {

int CKeltoProductEnumerator::getProductRqxInfoList(std::vector<SHostProductEntry>& hosts)
{
    std::string output;
    KELTO_PASS(runRelaykoCmd({}, output));
    KELTO_DEBUG("product list xml\n%s", output);

    std::vector<SHostProductEntry> reported;
    KELTO_TRY(parseProductList(output, reported), "parseProductList() failed, status is %d!");

    hosts.clear();
    for (const SHostProductEntry& report : reported) {
        SHostProductEntry host{.specifier = report.specifier, .path = platform::parentPath(report.path)};
        if (!CUtility::getFileVersion(report.path, host.version)) {
            KELTO_WARNING("Failed to get version from file path \"%s\"!", report.path);
            continue;
        }
        host.setLocales(report.locale);
        KELTO_TRACE(
            "CORVANE_KELTO::CKeltoProductEnumerator::getLocale: the latest installed locale of \"%s\" is \"%s\"",
            host.specifier, host.locale);
        hosts.push_back(std::move(host));
    }
    return kOk;
}

int CKeltoProductEnumerator::parseProductList(const std::string& text, std::vector<SHostProductEntry>& hosts)
{
    try {
        const XmlDocument document = parseXml(text);
        const auto roots = childElements(*document, "products");
        if (roots.empty()) {
            KELTO_ERROR("\"products\" node not found!");
            return kNodeNotFound;
        }
        for (const Poco::XML::Element* element : childElements(*roots[0], "product")) {
            if (!element->hasAttributes())
                continue;
            SHostProductEntry& host = hosts.emplace_back();
            readRelaykoAttributes(*element,
                                  {{"specifier", &host.specifier}, {"path", &host.path}, {"locale", &host.locale}});
        }
        return kOk;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Failed to parse the product list xml, exception is \"%s\"!", error.displayText());
        return kBadXml;
    }
}

} // namespace CORVANE_KELTO
