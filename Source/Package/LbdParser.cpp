#include "Package/LbdParser.h"

#include "Records/Status.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Utility.h"
#include "Util/Xml.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <Poco/SAX/Attributes.h>
#include <Poco/SAX/DefaultHandler.h>
#include <Poco/SAX/LexicalHandler.h>
#include <Poco/SAX/SAXException.h>
#include <Poco/String.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <utility>

namespace CORVANE_KELTO {
namespace {

using Poco::XML::XMLString;

constexpr char kRoot[] = "veltrane-extension";
constexpr char kConfigChangesElement[] = "configuration-changes";

/// An attribute that is taken as it stands, or as a flag, and the field that it goes to.
template <class Field>
using Fields = std::initializer_list<std::pair<std::string_view, Field*>>;

/// The words that an attribute may hold, with their meanings.
template <class Value>
using Choices = std::map<std::string_view, Value>;

const Choices<int> kPluginManagerTypes = {{"all-users", KELTO_KIND_PLUGIN_ALL_USERS},
                                          {"current-user", KELTO_KIND_PLUGIN_CURRENT_USER}};
const Choices<KeltoContentFileType> kFileTypes = {
    {"ordinary", kFileTypeOrdinary}, {"hvlx", kFileTypeHtml}, {"plugin", kFileTypePlugin}};
const Choices<KeltoPlatform> kPlatforms = {{"mac", kPlatformMac}, {"win", kPlatformWin}};
const Choices<KeltoProductBitType> kBits = {{"32", kBit32}, {"64", kBit64}};

/// The attributes that each element of a descriptor has, with those that the conversion of a manifest writes and the
/// reader passes over ("primary", "hvlxid", "hvlxversion"). Others are ignored, and an author who misspells one would
/// otherwise find it without effect and without a word.
const std::map<std::string_view, std::vector<std::string_view>> kKnownAttributes = {
    {kRoot,
     {"id", "name", "version", "icon", "requires-restart", "force-quit", "ismultilingual", "name_resid",
      "plugin-manager-type", "show-files"}},
    {"author", {"name", "author_resid"}},
    {"description", {"href", "source", "resid", "href_resid", "source_resid"}},
    {"ui-access", {"resid"}},
    {"license-agreement", {"resid", "href"}},
    {"dependency", {}},
    {"extension", {"name"}},
    {"files", {"lang", "products", "default-file-type"}},
    {"file",
     {"source", "destination", "products", "platform", "shared", "systemfile", "win-extension", "isresourcefile",
      "file-type", "addToTrustFile", "minVersion", "maxVersion", "lang", "hvlxid", "hvlxversion"}},
    {"products", {}},
    {"product", {"name", "version", "required", "maxversion", "familyname", "platform", "bit", "primary"}},
    {"update", {"url", "method"}},
    {"file-tokens", {}},
    {"token", {"name", "definition"}},
};

/// Letters alone, in lower case: "maxVersion", "max-version" and "maxversion" are one name to an author.
std::string looseName(std::string_view name)
{
    std::string loose;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            loose += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return loose;
}

std::string listOf(const std::vector<std::string_view>& words)
{
    std::string list;
    for (const std::string_view word : words)
        list.append(list.empty() ? "" : ", ").append(word);
    return list.empty() ? "none" : list;
}

template <class Value>
std::string listOf(const std::map<std::string_view, Value>& choices)
{
    std::vector<std::string_view> words;
    for (const auto& [word, value] : choices)
        words.push_back(word);
    return listOf(words);
}

/// The elements that have the attribute, as "\"product\"", or empty.
std::string elementsWith(const std::string& attribute)
{
    std::string owners;
    for (const auto& [element, attributes] : kKnownAttributes) {
        if (std::find(attributes.begin(), attributes.end(), attribute) != attributes.end())
            owners.append(owners.empty() ? "\"" : ", \"").append(element).append("\"");
    }
    return owners;
}

/// The elements that an element holds, each in the form an author who wrote it as an attribute would write it, with
/// the attribute's value in place of "%s".
const std::map<std::string_view, std::vector<std::pair<std::string_view, std::string_view>>> kChildForms = {
    {kRoot,
     {{"author", "<author name=\"%s\"/>"},
      {"description", "<description><![CDATA[%s]]></description>"},
      {"ui-access", "<ui-access><![CDATA[%s]]></ui-access>"},
      {"license-agreement", "<license-agreement><![CDATA[%s]]></license-agreement>"},
      {"update", "<update url=\"%s\"/>"},
      {"products", "<products><product name=\"%s\"/></products>"},
      {"dependency", "<dependency><extension name=\"%s\"/></dependency>"},
      {"files", "<files><file source=\"%s\" destination=\"$userdatafolder/Greeter\"/></files>"},
      {"file-tokens", "<file-tokens><token name=\"%s\" definition=\"...\"/></file-tokens>"}}},
    {"products", {{"product", "<product name=\"%s\"/>"}}},
    {"files", {{"file", "<file source=\"%s\" destination=\"$userdatafolder/Greeter\"/>"}}},
    {"file-tokens", {{"token", "<token name=\"%s\" definition=\"...\"/>"}}},
};

/// The form of the element that `element` holds and that an author wrote as its attribute `name`, or empty.
std::string childForm(std::string_view element, const std::string& name, const std::string& value)
{
    const auto children = kChildForms.find(element);
    if (children == kChildForms.end())
        return {};
    for (const auto& [child, form] : children->second) {
        if (looseName(child) == looseName(name))
            return Poco::replace(std::string(form), std::string("%s"), value);
    }
    return {};
}

/// For a version with a part "x", "X" or "*", which an author may take for a wildcard: what to write instead, or
/// empty. Versions compare part by part, and a missing part counts as 0, so "20" is below 20.1.
std::string wildcardAdvice(const std::string& attribute, const std::string& version, const std::string& upper)
{
    std::string before;
    for (size_t start = 0; start <= version.size();) {
        const size_t end = std::min(version.find('.', start), version.size());
        const std::string part = version.substr(start, end - start);
        if (part == "x" || part == "X" || part == "*") {
            const std::string lead = "holds \"" + part + "\", which is no wildcard: a version holds numbers alone";
            if (before.empty())
                return lead + ", so leave \"" + attribute + "\" out, and every version counts.";
            if (attribute != upper)
                return lead + ", and " + attribute + "=\"" + before + "\" takes every " + before +
                       ".x and later; add " + upper + "=\"" + before + ".99\" to take no later one.";
            return lead + ", so write " + attribute + "=\"" + before + ".99\", which takes every " + before + ".x.";
        }
        before.append(before.empty() ? "" : ".").append(part);
        start = end + 1;
    }
    return {};
}

/// An element's attributes by their local names, in document order. An empty one counts as absent.
class CAttributes {
public:
    CAttributes(const Poco::XML::Attributes& attributes, std::string_view element)
        : m_attributes(attributes), m_element(element)
    {}

    std::string_view element() const { return m_element; }

    /// Warns of each attribute that the element does not have.
    void warnOfUnknown() const
    {
        const auto known = kKnownAttributes.find(m_element);
        if (known == kKnownAttributes.end())
            return;
        for (int i = 0; i < m_attributes.getLength(); ++i) {
            const std::string name = m_attributes.getLocalName(i);
            if (std::find(known->second.begin(), known->second.end(), name) != known->second.end())
                continue;
            const auto meant = std::find_if(known->second.begin(), known->second.end(), [&](std::string_view other) {
                return looseName(other) == looseName(name);
            });
            if (meant != known->second.end())
                KELTO_ADVISE("The attribute \"%s\" of \"%s\" is ignored: names are case-sensitive, write \"%s\".", name,
                             std::string(m_element), std::string(*meant));
            // An author who asks for a version of a requirement would be sent to "product" below.
            else if (m_element == "extension" && Poco::toLower(name).find("version") != std::string::npos)
                KELTO_ADVISE("The attribute \"%s\" of \"extension\" is not known and is ignored: a \"dependency\" "
                             "names an extension by its \"name\" alone, and any installed version of it counts, so "
                             "leave \"%s\" out.",
                             name, name);
            // Sending the author to "product" would be the wrong way: a requirement is one without the word.
            else if (m_element == "extension" && looseName(name) == "required")
                KELTO_ADVISE("The attribute \"%s\" of \"extension\" is not known and is ignored: every extension "
                             "that a \"dependency\" names is required, so leave \"%s\" out.",
                             name, name);
            // An extension asked for is an element of its own, which an author may write as an attribute.
            else if (m_element == "dependency" && (looseName(name) == "extension" || looseName(name) == "name"))
                KELTO_ADVISE("The attribute \"%s\" of \"dependency\" is not known and is ignored: a \"dependency\" "
                             "names each extension in an element of its own, as in <dependency><extension "
                             "name=\"%s\"/></dependency>.",
                             name, m_attributes.getValue(i));
            // Sending the author to "description" would be the wrong way: a licence is no file of the package.
            else if (m_element == "license-agreement" &&
                     (looseName(name) == "source" || looseName(name) == "src" || looseName(name) == "file" ||
                      looseName(name) == "filename" || looseName(name) == "path"))
                KELTO_ADVISE("The attribute \"%s\" of \"license-agreement\" is not known and is ignored: a "
                             "\"license-agreement\" takes no file of the package. Put the licence's text inside it, "
                             "as in <license-agreement><![CDATA[...]]></license-agreement>, or give it an \"href\" "
                             "with an https:// address.",
                             name);
            // The text of these elements is their content, which an author may take for an attribute.
            else if ((m_element == "description" || m_element == "ui-access" || m_element == "license-agreement") &&
                     (looseName(name) == "text" || looseName(name) == "value" || looseName(name) == "content" ||
                      looseName(name) == "contents"))
                KELTO_ADVISE("The attribute \"%s\" of \"%s\" is not known and is ignored: the text of a \"%s\" "
                             "goes inside the element, as in <%s><![CDATA[%s]]></%s>.",
                             name, std::string(m_element), std::string(m_element), std::string(m_element),
                             m_attributes.getValue(i), std::string(m_element));
            else if (const std::string form = childForm(m_element, name, m_attributes.getValue(i)); !form.empty())
                KELTO_ADVISE("The attribute \"%s\" of \"%s\" is not known and is ignored: \"%s\" is an element, not "
                             "an attribute: write %s inside \"%s\".",
                             name, std::string(m_element), name, form, std::string(m_element));
            else if (const std::string owners = elementsWith(name); !owners.empty())
                KELTO_ADVISE("The attribute \"%s\" of \"%s\" is not known and is ignored; \"%s\" has %s. \"%s\" "
                             "is an attribute of %s: write it there.",
                             name, std::string(m_element), std::string(m_element), listOf(known->second), name, owners);
            else
                KELTO_ADVISE("The attribute \"%s\" of \"%s\" is not known and is ignored; \"%s\" has %s.", name,
                             std::string(m_element), std::string(m_element), listOf(known->second));
        }
    }

    /// The position of the attribute, or -1.
    int find(std::string_view name) const
    {
        for (int i = 0; i < m_attributes.getLength(); ++i) {
            if (m_attributes.getLocalName(i) == name && !m_attributes.getValue(i).empty())
                return i;
        }
        return -1;
    }

    std::string operator[](std::string_view name) const
    {
        const int position = find(name);
        return position < 0 ? std::string() : m_attributes.getValue(position);
    }

    void readTexts(Fields<std::string> fields) const
    {
        for (const auto& [name, field] : fields) {
            if (std::string value = (*this)[name]; !value.empty())
                *field = std::move(value);
        }
    }

    void readFlags(Fields<bool> fields) const
    {
        for (const auto& [name, field] : fields) {
            if (const std::string value = (*this)[name]; !value.empty()) {
                *field = value == "true";
                if (value != "true" && value != "false")
                    KELTO_ADVISE("The flag \"%s\" of \"%s\" is \"%s\", which counts as false: only \"true\" sets it.",
                                 std::string(name), std::string(m_element), value);
            }
        }
    }

    template <class Record>
    void readProducts(Record& record) const
    {
        if (const std::string list = (*this)["products"]; !list.empty())
            record.setProducts(list);
    }

private:
    const Poco::XML::Attributes& m_attributes;
    std::string_view m_element;
};

/// The elements whose CDATA sections are their text.
struct STextElement {
    const char* name;
    std::string SLbdInfo::*field;
};

constexpr STextElement kTextElements[] = {
    {"description", &SLbdInfo::DescText},
    {"ui-access", &SLbdInfo::UIAccess},
    {"license-agreement", &SLbdInfo::EULA},
};

bool isPlayerContent(const std::string& source)
{
    const std::string name = Poco::toLower(source);
    return name.ends_with(".qvp") || name.ends_with(".htm") || name.ends_with(".html");
}

/// Goes on after an error, so that the log names all that is wrong with a descriptor.
class CLbdHandler final : public Poco::XML::DefaultHandler, public Poco::XML::LexicalHandler {
public:
    explicit CLbdHandler(SLbdInfo& info) : m_info(info) {}

    bool hasError() const { return m_hasError; }

    void startElement(const XMLString&, const XMLString& name, const XMLString&,
                      const Poco::XML::Attributes& attributes) override
    {
        static const std::map<std::string_view, void (CLbdHandler::*)(const CAttributes&)> kReaders = {
            {kRoot, &CLbdHandler::readRoot},
            {"author", &CLbdHandler::readAuthor},
            {"description", &CLbdHandler::readDescription},
            {"ui-access", &CLbdHandler::readUiAccess},
            {"license-agreement", &CLbdHandler::readLicense},
            {"dependency", &CLbdHandler::openDependency},
            {"extension", &CLbdHandler::readExtension},
            {"files", &CLbdHandler::openFiles},
            {"file", &CLbdHandler::readFile},
            {"products", &CLbdHandler::openProducts},
            {"product", &CLbdHandler::readProduct},
            {"update", &CLbdHandler::readUpdate},
            {"file-tokens", &CLbdHandler::openFileTokens},
            {"token", &CLbdHandler::readToken},
        };
        // An element of "dependency" is read as it would be elsewhere: a "product" asks for a host, and no extension.
        if (m_unknownDepth == 0 && m_inDependency && name != "extension") {
            const std::string required = CAttributes(attributes, name)["name"];
            KELTO_ADVISE(
                "The element \"%s\" of \"dependency\" names no required extension%s: a \"dependency\" "
                "names an extension as <extension name=\"%s\"/>.",
                name,
                std::string(name == "product" ? ", and is read as a host of the extension, as in \"products\"" : ""),
                required.empty() ? std::string("Greeter") : required);
        }
        if (m_unknownDepth > 0) {
            if (m_unknownDepth == 1 && m_ignored && name == "file") {
                m_ignored->holdsFiles = true;
                m_info.IgnoredFileSources.push_back(CAttributes(attributes, name)["source"]);
            }
            ++m_unknownDepth;
        } else if (name != kRoot && !m_inRoot) {
            if (!m_hasError)
                KELTO_CAUSE("The root element is \"%s\", not \"%s\".", name, kRoot);
            m_hasError = true;
        } else if (const auto reader = kReaders.find(name); reader != kReaders.end()) {
            const CAttributes read(attributes, reader->first);
            read.warnOfUnknown();
            m_open.emplace_back(reader->first);
            (this->*reader->second)(read);
        } else {
            m_unknownDepth = 1;
            m_text = nullptr;
            std::vector<std::string_view> known = {kConfigChangesElement};
            for (const auto& [element, read] : kReaders)
                known.push_back(element);
            // The block is cut out before the reader sees the rest, once: one written exactly reaches it only as
            // a second block.
            if (name == kConfigChangesElement && !m_info.ConfigChanges.empty() && attributes.getLength() == 0)
                KELTO_ADVISE("A second \"%s\" is ignored, with all it holds: a descriptor has one, so put every "
                             "change into the first.",
                             name);
            else if (name == kConfigChangesElement)
                KELTO_ADVISE("The element \"%s\" is ignored, with all it holds: its opening tag has to be written "
                             "exactly as <%s>, without attributes or blanks.",
                             name, name);
            else if (name.ends_with("-insert") || name.ends_with("-changes"))
                KELTO_ADVISE("The element \"%s\" outside \"%s\" is ignored, with all it holds: put it inside <%s>.",
                             name, kConfigChangesElement, kConfigChangesElement);
            else if (isAttributeOfParent(name))
                m_attributeElement = SAttributeElement{name, m_open.back(), {}};
            // Where "files" belongs, what to write depends on whether it holds "file" elements: told at its end.
            else if (m_open.back() == kRoot)
                m_ignored = SIgnoredElement{name, CUtility::closestName(name, known)};
            else
                warnOfUnknownElement({name, CUtility::closestName(name, known)});
        }
    }

    void endElement(const XMLString&, const XMLString& name, const XMLString&) override
    {
        m_text = nullptr;
        if (m_unknownDepth > 0) {
            --m_unknownDepth;
            if (m_unknownDepth == 0 && m_attributeElement)
                warnOfAttributeElement();
            if (m_unknownDepth == 0 && m_ignored)
                warnOfUnknownElement(*std::exchange(m_ignored, std::nullopt));
            return;
        }
        if (!m_open.empty() && m_open.back() == name)
            m_open.pop_back();
        if (name == kRoot)
            m_inRoot = false;
        else if (name == "description")
            Poco::trimInPlace(m_info.DescText);
        else if (name == "ui-access")
            Poco::trimInPlace(m_info.UIAccess);
        else if (name == "license-agreement")
            Poco::trimInPlace(m_info.EULA);
        else if (name == "dependency")
            m_inDependency = false;
        else if (name == "file-tokens")
            m_inFileTokens = false;
        else if (name == "files")
            closeGroup();
    }

    void characters(const Poco::XML::XMLChar text[], int start, int length) override
    {
        const std::string_view part(text + start, static_cast<size_t>(length));
        if (m_attributeElement && m_unknownDepth == 1)
            m_attributeElement->text.append(part);
        if (m_text && m_inCData)
            m_text->append(part);
        else if (m_text && !m_warnedOfPlainText && part.find_first_not_of(" \t\n\v\f\r") != std::string_view::npos)
            warnOfPlainText();
    }

    void startCDATA() override { m_inCData = true; }
    void endCDATA() override { m_inCData = false; }
    void startDTD(const XMLString&, const XMLString&, const XMLString&) override {}
    void endDTD() override {}
    void startEntity(const XMLString&) override {}
    void endEntity(const XMLString&) override {}
    void comment(const Poco::XML::XMLChar[], int, int) override {}

private:
    /// An element named as an attribute of the element that it stands in, which an author wrote as an element.
    struct SAttributeElement {
        std::string name;
        std::string parent;
        std::string text;
    };

    /// An element that the descriptor does not know, and is ignored with all it holds.
    struct SIgnoredElement {
        std::string name;
        /// The known element that its name most likely misspells, or empty.
        std::string meant;
        bool holdsFiles = false;
    };

    static void warnOfUnknownElement(const SIgnoredElement& element)
    {
        if (element.holdsFiles)
            KELTO_ADVISE("The element \"%s\" is not known and is ignored, with the \"file\" elements it holds: write "
                         "\"files\", which holds each \"file\".",
                         element.name);
        else if (!element.meant.empty())
            KELTO_ADVISE("The element \"%s\" is not known and is ignored, with all it holds: write \"%s\".",
                         element.name, element.meant);
        else
            KELTO_ADVISE("The element \"%s\" is not known and is ignored, with all it holds.", element.name);
    }

    bool isAttributeOfParent(const std::string& name) const
    {
        if (m_open.empty())
            return false;
        const auto known = kKnownAttributes.find(m_open.back());
        return known != kKnownAttributes.end() &&
               std::find(known->second.begin(), known->second.end(), name) != known->second.end();
    }

    /// Told once the element ends, so that its text can be given as the attribute's value.
    void warnOfAttributeElement()
    {
        std::string value = Poco::trim(m_attributeElement->text);
        KELTO_ADVISE("The element \"%s\" is not known and is ignored, with all it holds: \"%s\" is an attribute of "
                     "\"%s\", not an element: write %s=\"%s\" on it.",
                     m_attributeElement->name, m_attributeElement->name, m_attributeElement->parent,
                     m_attributeElement->name, value.empty() ? std::string("...") : value);
        m_attributeElement.reset();
    }

    /// An author who writes the text plainly would otherwise find it missing without a word.
    void warnOfPlainText()
    {
        m_warnedOfPlainText = true;
        const auto field =
            std::find_if(std::begin(kTextElements), std::end(kTextElements),
                         [&](const STextElement& element) { return &(m_info.*element.field) == m_text; });
        KELTO_ADVISE("Text outside a CDATA section of \"%s\" is ignored: write it as <![CDATA[...]]>.", field->name);
    }

    void startText(std::string& field)
    {
        // A second element adds its text to the first's, which an author who meant one of them would not see.
        if (!field.empty()) {
            const auto element =
                std::find_if(std::begin(kTextElements), std::end(kTextElements),
                             [&](const STextElement& text) { return &(m_info.*text.field) == &field; });
            KELTO_ADVISE("The descriptor has more than one \"%s\", and their texts are joined into one: keep one.",
                         element->name);
        }
        m_text = &field;
        m_warnedOfPlainText = false;
    }

    void readRoot(const CAttributes& attributes)
    {
        m_text = nullptr;
        m_inRoot = true;
        attributes.readTexts({{"id", &m_info.ExtIDInFile},
                              {"name", &m_info.ExtName},
                              {"version", &m_info.ExtVersion},
                              {"icon", &m_info.Icon},
                              {"name_resid", &m_info.NameResId}});
        attributes.readFlags({{"requires-restart", &m_info.NeedRestart},
                              {"force-quit", &m_info.ForceQuit},
                              {"ismultilingual", &m_info.Multilingual},
                              {"show-files", &m_info.ShowFiles}});
        readChoice(attributes, "plugin-manager-type", kPluginManagerTypes, m_info.PluginManagerType);
        check(!m_info.ExtName.empty(), "\"name\" attribute is not specified in veltrane-extension tag.",
              "The root element \"veltrane-extension\" has no \"name\": add the extension's name, as in "
              "name=\"Greeter\".");
        check(!m_info.ExtVersion.empty(), "\"version\" attribute is not specified in veltrane-extension tag.",
              "The root element \"veltrane-extension\" has no \"version\": add one, as in version=\"1.0\".");
    }

    void readAuthor(const CAttributes& attributes)
    {
        // A second author takes the first one's place, which co-authors who wrote one each would not see.
        const std::string earlier = m_info.AuthorName;
        attributes.readTexts({{"name", &m_info.AuthorName}, {"author_resid", &m_info.AuthorResId}});
        if (!earlier.empty() && !attributes["name"].empty())
            KELTO_ADVISE("The descriptor has more than one \"author\", and only the last (\"%s\") is kept: name them "
                         "all in one, as in <author name=\"%s, %s\"/>.",
                         m_info.AuthorName, earlier, m_info.AuthorName);
        check(!m_info.AuthorName.empty(), "\"name\" attribute is not specified in author tag.",
              "The element \"author\" has no \"name\": add one, as in <author name=\"Ann Example\"/>, or leave the "
              "element out.");
    }

    void readDescription(const CAttributes& attributes)
    {
        startText(m_info.DescText);
        attributes.readTexts({{"href", &m_info.DescHref},
                              {"source", &m_info.DescSource},
                              {"resid", &m_info.DescResId},
                              {"href_resid", &m_info.DescHrefResId},
                              {"source_resid", &m_info.DescSourceResId}});
        check(platform::staysInsideFolder(attributes["source"]),
              "\"source\" attribute leaves its folder in \"description\" tag.",
              "The \"source\" of \"description\", \"" + attributes["source"] +
                  "\", leads out of the package: name a file of the package with a relative path without \"..\".");
    }

    void readUiAccess(const CAttributes& attributes)
    {
        startText(m_info.UIAccess);
        attributes.readTexts({{"resid", &m_info.UIAccessResId}});
    }

    void readLicense(const CAttributes& attributes)
    {
        startText(m_info.EULA);
        attributes.readTexts({{"resid", &m_info.EULAResId}, {"href", &m_info.EULAHref}});
    }

    void openDependency(const CAttributes&)
    {
        m_text = nullptr;
        m_inDependency = true;
    }

    void readExtension(const CAttributes& attributes)
    {
        if (!m_inDependency)
            ignoreOutOfPlace("extension", "dependency");
        else if (std::string name = attributes["name"]; !name.empty())
            m_info.Dependencies.push_back(std::move(name));
        else
            KELTO_ADVISE("An \"extension\" of \"dependency\" has no \"name\" and is ignored: name the extension "
                         "that is required, as in <extension name=\"Greeter\"/>.");
    }

    void openFiles(const CAttributes& attributes)
    {
        m_text = nullptr;
        closeGroup();
        m_group.emplace();
        attributes.readTexts({{"lang", &m_group->Locale}});
        attributes.readProducts(*m_group);
        readChoice(attributes, "default-file-type", kFileTypes, m_group->DefaultFileType);
    }

    void closeGroup()
    {
        if (m_group)
            m_info.FileGroups.push_back(std::move(*m_group));
        m_group.reset();
    }

    void readFile(const CAttributes& attributes)
    {
        if (!m_group) {
            ignoreOutOfPlace("file", "files");
            return;
        }
        m_text = nullptr;
        SExtFileInfo file;
        attributes.readTexts({{"source", &file.FileSrc},
                              {"destination", &file.FileDest},
                              {"win-extension", &file.WinExt},
                              {"minVersion", &file.MinVersion},
                              {"maxVersion", &file.MaxVersion},
                              {"lang", &file.Locale}});
        attributes.readFlags(
            {{"shared", &file.Shared}, {"systemfile", &file.SysFile}, {"isresourcefile", &file.IsResFile}});
        attributes.readProducts(file);
        readChoice(attributes, "platform", kPlatforms, file.Platform);
        readChoice(attributes, "file-type", kFileTypes, file.FileType);
        // The host's version is numbers, as a product's is; a word would be compared letter by letter.
        for (const auto& [attribute, version] :
             {std::pair{"minVersion", file.MinVersion}, std::pair{"maxVersion", file.MaxVersion}}) {
            if (const std::string advice = wildcardAdvice(attribute, version, "maxVersion"); !advice.empty())
                KELTO_ADVISE("The \"%s\" of the file \"%s\", \"%s\", %s", attribute, file.FileSrc, version, advice);
            else if (!version.empty() && !std::isdigit(static_cast<unsigned char>(version.front())))
                KELTO_ADVISE("The \"%s\" of the file \"%s\", \"%s\", is no number: give the host's version in numbers, "
                             "as in %s=\"20\".",
                             attribute, file.FileSrc, version, attribute);
        }
        warnOfWinExtension(file);
        warnOfDocumentAsPlugin(file);
        // The placing drops the blank, as Windows does, so the file is placed; the author pasted it and never sees it.
        if (std::string kept = file.FileSrc; kept.ends_with(' ')) {
            while (kept.ends_with(' '))
                kept.pop_back();
            KELTO_ADVISE("The source \"%s\" ends in a blank, which Windows drops: write source=\"%s\".", file.FileSrc,
                         kept);
        }
        if (attributes["addToTrustFile"] == "true") {
            const bool followsSource = attributes.find("source") < attributes.find("addToTrustFile");
            file.AddToTrustFile =
                check(followsSource && isPlayerContent(file.FileSrc),
                      "\"addToTrustFile\" attribute can only be specified for QVP or HTML files.",
                      "The file \"" + file.FileSrc +
                          "\" has addToTrustFile=\"true\", which only a .qvp, .htm or .html file may have, and only "
                          "when it is written after \"source\".");
        }
        if (checkPaths(file))
            m_group->applyDefaults(std::move(file));
    }

    /// A file without a type of its own takes the group's, and a plug-in's group often holds its readme too, which the
    /// hosts' plug-in lists would then name among the native plug-ins. Only the endings of documents are judged, which
    /// no native plug-in has: nothing tells how a plug-in itself is named.
    void warnOfDocumentAsPlugin(const SExtFileInfo& file) const
    {
        static constexpr std::string_view kDocumentEndings[] = {".txt", ".md", ".rtf", ".pdf", ".htm", ".html"};
        const std::string name = platform::fileName(file.FileSrc);
        const size_t point = name.rfind('.');
        if (file.FileType != kFileTypeNotSet || m_group->DefaultFileType != kFileTypePlugin ||
            (m_info.PluginManagerType != KELTO_KIND_PLUGIN_ALL_USERS &&
             m_info.PluginManagerType != KELTO_KIND_PLUGIN_CURRENT_USER) ||
            point == std::string::npos)
            return;
        const std::string ending = Poco::toLower(name.substr(point));
        if (std::find(std::begin(kDocumentEndings), std::end(kDocumentEndings), ending) != std::end(kDocumentEndings))
            KELTO_ADVISE("The file \"%s\" takes the default-file-type=\"plugin\" of its \"files\", so it is placed "
                         "and listed as a native plug-in, which a %s file is not: give it file-type=\"ordinary\".",
                         file.FileSrc, ending);
    }

    /// The extension is put, after a point of its own, only to a name without one, of a file for every platform.
    static void warnOfWinExtension(const SExtFileInfo& file)
    {
        const std::string name = platform::fileName(file.FileSrc);
        if (file.WinExt.empty() || name.empty())
            return;
        if (file.Platform != kPlatformAny) {
            if (name.find('.') == std::string::npos)
                KELTO_ADVISE("The \"win-extension\" \"%s\" of the file \"%s\" is not used: it is added only to a "
                             "file without \"platform\", so leave out platform=\"%s\", or name the file %s.%s.",
                             file.WinExt, file.FileSrc, std::string(file.Platform == kPlatformWin ? "win" : "mac"),
                             name, file.WinExt.substr(file.WinExt.starts_with('.') ? 1 : 0));
            return;
        }
        if (name.find('.') != std::string::npos)
            KELTO_ADVISE("The \"win-extension\" \"%s\" of the file \"%s\" is not used: it is put only to a name "
                         "without a point, so leave it out, or the point and what follows it out of the name.",
                         file.WinExt, file.FileSrc);
        else if (file.WinExt.starts_with('.'))
            KELTO_ADVISE("The \"win-extension\" \"%s\" of the file \"%s\" begins with a point, which is put in "
                         "already, so the file is named \"%s.%s\": write it without, as in win-extension=\"js\".",
                         file.WinExt, file.FileSrc, name, file.WinExt);
    }

    bool checkPaths(const SExtFileInfo& file)
    {
        const bool isHtml =
            (file.FileType == kFileTypeNotSet ? m_group->DefaultFileType : file.FileType) == kFileTypeHtml;
        bool ok = check(!file.FileSrc.empty(), "\"source\" attribute is not specified in \"file\" tag.",
                        "A \"file\" element has no \"source\": add the path of a file or folder of the package.");
        ok &= check(isHtml || !file.FileDest.empty(), "\"destination\" attribute is not specified in \"file\" tag.",
                    "The file \"" + file.FileSrc +
                        "\" has no \"destination\": add the folder that it goes into, beginning with a token, as in "
                        "destination=\"$userdatafolder/Greeter\".");
        ok &=
            check(platform::staysInsideFolder(file.FileSrc), "\"source\" attribute leaves its folder in \"file\" tag.",
                  "The \"source\" \"" + file.FileSrc +
                      "\" leads out of the package: give a relative path without \"..\", a leading \"/\" or a colon.");
        ok &= check(platform::staysInsideFolder("name." + file.WinExt),
                    "\"win-extension\" attribute leaves its folder in \"file\" tag.",
                    "The \"win-extension\" \"" + file.WinExt + "\" of the file \"" + file.FileSrc +
                        "\" leads out of its folder: give an extension alone, such as \"js\".");
        return ok;
    }

    void openProducts(const CAttributes&) { m_text = nullptr; }

    void readProduct(const CAttributes& attributes)
    {
        SExtProductInfo& product = m_info.Products.emplace_back();
        attributes.readTexts({{"name", &product.ProdName},
                              {"version", &product.MinVersion},
                              {"maxversion", &product.MaxVersion},
                              {"familyname", &product.FamilyName}});
        attributes.readFlags({{"required", &product.Required}});
        // The host's version is numbers; a word would be compared letter by letter and rank above every host.
        for (const auto& [attribute, version] :
             {std::pair{"version", product.MinVersion}, std::pair{"maxversion", product.MaxVersion}}) {
            if (const std::string advice = wildcardAdvice(attribute, version, "maxversion"); !advice.empty())
                KELTO_ADVISE("The \"%s\" of the product \"%s\", \"%s\", %s", attribute,
                             product.ProdName.empty() ? product.FamilyName : product.ProdName, version, advice);
            else if (!version.empty() && !std::isdigit(static_cast<unsigned char>(version.front())))
                KELTO_ADVISE("The \"%s\" of the product \"%s\", \"%s\", is no number: give the host's version in "
                             "numbers, as in %s=\"20\".",
                             attribute, product.ProdName.empty() ? product.FamilyName : product.ProdName, version,
                             attribute);
        }
        readChoice(attributes, "platform", kPlatforms, product.Platform);
        if (!readChoice(attributes, "bit", kBits, product.Bit))
            product.Bit = kBit32;
    }

    void readUpdate(const CAttributes& attributes)
    {
        attributes.readTexts({{"url", &m_info.UpdateURL}});
        const std::string method = attributes["method"];
        if (!method.empty() &&
            check(method == "directlink", "Value for \"method\" attribute is invalid in \"update\" tag.",
                  "The \"method\" of \"update\" is \"" + method + "\": the only one is \"directlink\"."))
            m_info.UpdateMethod = method;
    }

    void openFileTokens(const CAttributes&)
    {
        m_text = nullptr;
        m_inFileTokens = true;
    }

    void readToken(const CAttributes& attributes)
    {
        if (!m_inFileTokens) {
            ignoreOutOfPlace("token", "file-tokens");
            return;
        }
        m_info.FileTokens.push_back({attributes["name"], attributes["definition"]});
        if (const std::string& name = m_info.FileTokens.back().TokenName; name.starts_with('$'))
            KELTO_ADVISE("The token \"%s\" of \"file-tokens\" is named with its \"$\", so a destination finds it "
                         "only as \"$%s\": write name=\"%s\".",
                         name, name, name.substr(1));
    }

    /// The author would otherwise find the element's work undone without a word.
    static void ignoreOutOfPlace(const char* element, const char* parent)
    {
        KELTO_ADVISE("The element \"%s\" outside \"%s\" is ignored: put it inside a \"%s\" element.", element, parent,
                     parent);
    }

    /// False for a word that is not among the choices.
    template <class Value>
    bool readChoice(const CAttributes& attributes, const char* name, const Choices<Value>& choices, Value& field)
    {
        const std::string word = attributes[name];
        const auto choice = choices.find(word);
        if (choice != choices.end()) {
            field = choice->second;
        } else if (!word.empty()) {
            KELTO_ERROR("Invalid value is specified for \"%s\" attribute.", name);
            context().tellCause(formatText("The \"%s\" of \"%s\" is \"%s\", which is none of: %s.",
                                           {name, std::string(attributes.element()), word, listOf(choices)}));
            m_hasError = true;
            return false;
        }
        return true;
    }

    /// Logs `problem` and leaves `cause`, which says what to change, for the caller.
    bool check(bool condition, const char* problem, const std::string& cause)
    {
        if (!condition) {
            KELTO_ERROR("%s", problem);
            context().tellCause(cause);
            m_hasError = true;
        }
        return condition;
    }

    SLbdInfo& m_info;
    bool m_inRoot = false;
    /// The field that takes the CDATA sections of the current element, if it has one.
    std::string* m_text = nullptr;
    bool m_warnedOfPlainText = false;
    bool m_inCData = false;
    bool m_inDependency = false;
    bool m_inFileTokens = false;
    std::optional<SExtFileGroup> m_group;
    bool m_hasError = false;
    /// Above 0 inside an element that the descriptor does not know.
    int m_unknownDepth = 0;
    /// The known elements that are open, the innermost last.
    std::vector<std::string> m_open;
    std::optional<SAttributeElement> m_attributeElement;
    /// The ignored element that stands where "files" would, while it is open.
    std::optional<SIgnoredElement> m_ignored;
};

/// The block holds fragments of the hosts' own files, which need not be well-formed, so the parser never sees it.
std::string cutConfigChanges(std::string& text)
{
    constexpr std::string_view kClosing = "</configuration-changes>";
    const size_t start = text.find(kConfigChangesTag);
    const size_t closing = text.find(kClosing, start);
    if (closing == std::string::npos)
        return {};
    std::string block = text.substr(start, closing + kClosing.size() - start);
    // Its line ends stay, so that the XML's line of an error is the author's line.
    text.replace(start, block.size(), static_cast<size_t>(std::count(block.begin(), block.end(), '\n')), '\n');
    return block;
}

/// The lines of the mistakes that the XML calls only "invalid token", outside CDATA and the configuration changes
/// (which take their text as it is spelt); 0 where there is none.
struct SXmlMistakes {
    /// An "&" that begins no entity.
    size_t bareAmpersand = 0;
    /// A "--" inside a comment.
    size_t dashesInComment = 0;
    /// A reference to an entity of HTML, which XML does not know, and its entry in kHtmlEntities.
    size_t htmlEntity = 0;
    size_t htmlEntityIndex = 0;
    /// A typographic quote that opens a value after "=", and the quote itself, as UTF-8.
    size_t typographicQuote = 0;
    std::string_view quote;
};

/// The entities of HTML that texts most often hold, with the character each stands for, as UTF-8, and its number.
struct SHtmlEntity {
    std::string_view name;
    std::string_view character;
    int number;
};
constexpr SHtmlEntity kHtmlEntities[] = {
    {"auml", "\xC3\xA4", 228},       {"ouml", "\xC3\xB6", 246},         {"uuml", "\xC3\xBC", 252},
    {"Auml", "\xC3\x84", 196},       {"Ouml", "\xC3\x96", 214},         {"Uuml", "\xC3\x9C", 220},
    {"szlig", "\xC3\x9F", 223},      {"eacute", "\xC3\xA9", 233},       {"egrave", "\xC3\xA8", 232},
    {"ecirc", "\xC3\xAA", 234},      {"aacute", "\xC3\xA1", 225},       {"agrave", "\xC3\xA0", 224},
    {"oacute", "\xC3\xB3", 243},     {"iacute", "\xC3\xAD", 237},       {"uacute", "\xC3\xBA", 250},
    {"ccedil", "\xC3\xA7", 231},     {"ntilde", "\xC3\xB1", 241},       {"aring", "\xC3\xA5", 229},
    {"oslash", "\xC3\xB8", 248},     {"nbsp", "a no-break space", 160}, {"copy", "\xC2\xA9", 169},
    {"reg", "\xC2\xAE", 174},        {"trade", "\xE2\x84\xA2", 8482},   {"euro", "\xE2\x82\xAC", 8364},
    {"laquo", "\xC2\xAB", 171},      {"raquo", "\xC2\xBB", 187},        {"bdquo", "\xE2\x80\x9E", 8222},
    {"ldquo", "\xE2\x80\x9C", 8220}, {"rdquo", "\xE2\x80\x9D", 8221},   {"ndash", "\xE2\x80\x93", 8211},
    {"mdash", "\xE2\x80\x94", 8212}, {"hellip", "\xE2\x80\xA6", 8230},  {"deg", "\xC2\xB0", 176},
};

SXmlMistakes findXmlMistakes(std::string_view text)
{
    constexpr std::string_view kCData = "<![CDATA[";
    constexpr std::string_view kComment = "<!--";
    constexpr std::string_view kClosing = "</configuration-changes>";
    constexpr std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#"};
    SXmlMistakes found;
    size_t line = 1;
    const auto linesUpTo = [&](size_t from, size_t to) {
        return static_cast<size_t>(std::count(text.begin() + from, text.begin() + to, '\n'));
    };
    for (size_t at = 0; at < text.size(); ++at) {
        std::string_view end;
        if (text.substr(at).starts_with(kCData))
            end = "]]>";
        else if (text.substr(at).starts_with(kConfigChangesTag))
            end = kClosing;
        else if (text.substr(at).starts_with(kComment))
            end = "-->";
        if (!end.empty()) {
            const size_t after = text.find(end, at + 1);
            if (after == std::string_view::npos)
                return found;
            // A comment ends at the first "--", which has to be its "-->".
            if (const size_t dashes = text.find("--", at + kComment.size());
                end == "-->" && dashes < after && found.dashesInComment == 0)
                found.dashesInComment = line + linesUpTo(at, dashes);
            line += linesUpTo(at, after);
            at = after + end.size() - 1;
            continue;
        }
        line += text[at] == '\n';
        // A value pasted from a word processor comes in its quotes, which XML does not take for quotes.
        if (text[at] == '=' && found.typographicQuote == 0) {
            const size_t value = text.find_first_not_of(" \t", at + 1);
            constexpr std::string_view kQuotes[] = {"\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x98", "\xE2\x80\x99"};
            for (const std::string_view quote : kQuotes) {
                if (value != std::string_view::npos && text.substr(value).starts_with(quote)) {
                    found.typographicQuote = line;
                    found.quote = quote;
                }
            }
        }
        if (text[at] != '&' || std::any_of(std::begin(kEntities), std::end(kEntities), [&](std::string_view entity) {
                return text.substr(at).starts_with(entity);
            }))
            continue;
        const auto* html = std::find_if(std::begin(kHtmlEntities), std::end(kHtmlEntities), [&](const auto& entity) {
            return text.substr(at + 1).starts_with(entity.name) &&
                   text.substr(at + 1 + entity.name.size()).starts_with(';');
        });
        if (html != std::end(kHtmlEntities) && found.htmlEntity == 0) {
            found.htmlEntity = line;
            found.htmlEntityIndex = static_cast<size_t>(html - std::begin(kHtmlEntities));
        } else if (html == std::end(kHtmlEntities) && found.bareAmpersand == 0)
            found.bareAmpersand = line;
    }
    return found;
}

/// The line of the first byte that is no UTF-8, or 0 when every byte is.
size_t lineOfNonUtf8(std::string_view text)
{
    size_t line = 1;
    for (size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        line += byte == '\n';
        const size_t following = byte < 0x80                    ? 0
                                 : byte >= 0xC2 && byte <= 0xDF ? 1
                                 : byte >= 0xE0 && byte <= 0xEF ? 2
                                 : byte >= 0xF0 && byte <= 0xF4 ? 3
                                                                : 4;
        if (following == 4 || at + following >= text.size())
            return following == 0 ? 0 : line;
        for (size_t next = 1; next <= following; ++next) {
            if ((static_cast<unsigned char>(text[at + next]) & 0xC0) != 0x80)
                return line;
        }
        at += following;
    }
    return 0;
}

/// The encoding that the XML declaration of `text` names, or "".
std::string declaredEncoding(std::string_view text)
{
    const size_t at = text.find("encoding=");
    if (!text.starts_with("<?xml") || at >= text.find("?>") || at + 10 > text.size())
        return {};
    return std::string(text.substr(at + 10, text.find_first_of("\"'", at + 10) - at - 10));
}

/// Why an XML declaration that does not open `text` is refused, for the parser's error in `errorLine` (0 when it
/// names none), or "" when the declaration opens it or is missing. A byte-order mark may stand before it; a text
/// begun with an empty line, as an editor or a script easily writes it, may not.
std::string explainMisplacedDeclaration(std::string_view text, int errorLine)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    constexpr std::string_view kDeclaration = "<?xml";
    const size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    size_t at = text.find(kDeclaration, start);
    // "<?xml-stylesheet" and the like are instructions of their own, not the declaration.
    while (at != std::string_view::npos && at + kDeclaration.size() < text.size() &&
           std::isspace(static_cast<unsigned char>(text[at + kDeclaration.size()])) == 0)
        at = text.find(kDeclaration, at + 1);
    if (at == std::string_view::npos || at == start)
        return {};
    const std::string_view before = text.substr(start, at - start);
    const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    const size_t firstText = before.find_first_not_of(" \t\r\n");
    std::string stands;
    if (firstText != std::string_view::npos) {
        // Text before it is blamed only where the parser stopped at it, as no other mistake hides behind it then.
        // One inside an element or a CDATA section is a text of the package's own.
        const bool inside = before.find("<![CDATA[") != std::string_view::npos ||
                            std::adjacent_find(before.begin(), before.end(), [](char one, char next) {
                                return one == '<' && std::isalpha(static_cast<unsigned char>(next)) != 0;
                            }) != before.end();
        if (inside || errorLine <= 0 || static_cast<size_t>(errorLine) != line)
            return {};
        stands = "its line " +
                 std::to_string(
                     1 + std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(firstText), '\n')) +
                 " holds other text before it";
    } else if (line == 1)
        stands = "its line 1 begins with blanks";
    else {
        const bool empty = before.find_first_not_of("\r\n") == std::string_view::npos;
        stands = line == 2
                     ? std::string("its line 1 ") + (empty ? "is empty" : "holds only blanks")
                     : "its lines 1 to " + std::to_string(line - 1) + (empty ? " are empty" : " hold only blanks");
    }
    return " The XML declaration <?xml ...?> has to stand at the very beginning of the file, but " + stands +
           ": delete what stands before it.";
}

} // namespace

std::string explainNotWellFormed(std::string_view text, const Poco::Exception& error)
{
    const size_t line = lineOfNonUtf8(text);
    const SXmlMistakes mistakes = findXmlMistakes(text);
    const auto* located = dynamic_cast<const Poco::XML::SAXParseException*>(&error);
    const std::string declared = declaredEncoding(text);
    return explainMisplacedDeclaration(text, located ? located->getLineNumber() : 0) +
           (located ? explainEscapedQuote(text, located->getLineNumber(), located->getColumnNumber()) : "") +
           (line > 0 ? " Its line " + std::to_string(line) + " holds bytes that are no UTF-8: save it in UTF-8." : "") +
           (mistakes.bareAmpersand > 0
                ? " Its line " + std::to_string(mistakes.bareAmpersand) +
                      " holds an \"&\" that begins no entity: write it as &amp;, outside a CDATA section."
                : "") +
           (mistakes.htmlEntity > 0
                ? " Its line " + std::to_string(mistakes.htmlEntity) + " holds \"&" +
                      std::string(kHtmlEntities[mistakes.htmlEntityIndex].name) +
                      ";\", an HTML entity, which XML does not know: write the character itself (" +
                      std::string(kHtmlEntities[mistakes.htmlEntityIndex].character) + "), saved in UTF-8, or &#" +
                      std::to_string(kHtmlEntities[mistakes.htmlEntityIndex].number) + ";."
                : "") +
           (mistakes.dashesInComment > 0 && located &&
                    static_cast<size_t>(located->getLineNumber()) == mistakes.dashesInComment
                ? " Its line " + std::to_string(mistakes.dashesInComment) +
                      " holds a comment with \"--\" in it, which XML allows in no comment: write it otherwise, or "
                      "take it out."
                : "") +
           (mistakes.typographicQuote > 0 && located &&
                    static_cast<size_t>(located->getLineNumber()) == mistakes.typographicQuote
                ? " Its line " + std::to_string(mistakes.typographicQuote) + " holds a typographic quote (" +
                      std::string(mistakes.quote) +
                      ") around a value, which XML does not take for a quote: write the value in straight quotes, "
                      "as in version=\"1.0\"."
                : "") +
           (!declared.empty() && Poco::icompare(declared, "UTF-8") != 0
                ? " It declares encoding=\"" + declared + "\": save it in UTF-8, and declare that or no encoding."
                : "");
}

void warnOfMisdeclaredEncoding(std::string_view text, const std::string& what)
{
    const std::string declared = declaredEncoding(text);
    if (declared.empty())
        return;
    const auto beyondAscii =
        std::find_if(text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
    if (Poco::icompare(declared, "UTF-8") == 0 || beyondAscii == text.end() || lineOfNonUtf8(text) > 0)
        return;
    KELTO_ADVISE("%s declares encoding=\"%s\", but is saved in UTF-8 (its line %s holds letters beyond ASCII), so "
                 "its texts are read wrong: write encoding=\"UTF-8\", or leave the declaration out.",
                 what, declared, std::to_string(1 + std::count(text.begin(), beyondAscii, '\n')));
}

int parseLbdFile(const std::string& path, SLbdInfo& info)
{
    try {
        std::string text = platform::readFile(path, kLargestPackageDocument);
        const size_t block = text.find(kConfigChangesTag);
        info.ConfigChanges = cutConfigChanges(text);
        if (!info.ConfigChanges.empty()) {
            const size_t lineStart = text.rfind('\n', block);
            info.ConfigChangesLine = 1 + static_cast<int>(std::count(text.begin(), text.begin() + block, '\n'));
            info.ConfigChangesColumn = static_cast<int>(lineStart == std::string::npos ? block : block - lineStart - 1);
        }
        CLbdHandler handler(info);
        parseXml(text, handler, &handler);
        warnOfMisdeclaredEncoding(text, "The descriptor " + platform::fileName(path));
        return handler.hasError() ? kBadDescriptor : kOk;
    } catch (const Poco::Exception& error) {
        // The library's caller has a user interface, not a console: the log alone tells of it.
        KELTO_ERROR("Failed to parse lbd %s, %s", platform::fileName(path), error.displayText());
        const std::string problem = error.message().empty() ? error.displayText() : error.message();
        // The XML says only "invalid token" of a descriptor saved in another encoding, or of a bare "&".
        std::string explained;
        try {
            explained = explainNotWellFormed(platform::readFile(path, kLargestPackageDocument), error);
        } catch (const Poco::Exception&) { // it was read a moment ago; without it, the cause says less
        }
        context().tellCause(
            formatText("The descriptor %s is not well-formed XML: %s.", {platform::fileName(path), problem}) +
            explained);
        return kBadDescriptor;
    }
}

} // namespace CORVANE_KELTO
