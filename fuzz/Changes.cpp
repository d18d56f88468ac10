// The input is a block of configuration changes, a line "====", and the text of whichever host file they edit.
#include "HostConfig/CfgChangeList.h"
#include "HostConfig/HostXml.h"
#include "HostConfig/PlainHost.h"
#include "fuzz/Harness.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/Exception.h>
#include <Poco/String.h>

#include <iostream>

using namespace CORVANE_KELTO;
using namespace kelto_test;

namespace {

/// What a parser that knows nothing of the hosts makes of a node, white space aside.
std::string meaningOf(const Poco::XML::Node& node)
{
    if (isText(node))
        return Poco::translate(node.nodeValue(), " \t\r\n", "");
    std::string meaning = '(' + node.nodeName() + ' ' + node.nodeValue();
    if (const Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = node.attributes()) {
        for (unsigned long i = 0; i < attributes->length(); ++i)
            meaning += ' ' + attributes->item(i)->nodeName() + '=' + attributes->item(i)->nodeValue();
    }
    for (const Poco::XML::Node* child = node.firstChild(); child; child = child->nextSibling())
        meaning += meaningOf(*child);
    return meaning + ')';
}

std::string rewritten(const std::string& text, EXmlDialect dialect)
{
    return writeHostXml(*readHostXml(text, dialect)->documentElement(), dialect);
}

void checkThatRewritingKeepsTheMeaning(const std::string& text)
{
    try {
        const XmlDocument before = parseXml(text, EXmlNamespaces::Off);
        // A document type declaration is not written back, and has a say in what attributes mean.
        if (before->doctype())
            return;
        for (const EXmlDialect dialect : {EXmlDialect::Standard, EXmlDialect::Lenient}) {
            std::string after;
            try {
                after = meaningOf(*parseXml(rewritten(text, dialect), EXmlNamespaces::Off)->documentElement());
            } catch (const Poco::Exception&) {
            }
            holds(after == meaningOf(*before->documentElement()), "standard XML stays so, and means the same");
        }
    } catch (const Poco::Exception&) {
        // It was no standard XML to begin with.
    }
}

/// Watches what the editors write. A user's file starts as `hostText`, whatever it is copied from.
class Fixture final : public FuzzFixture<>, private IFileChanges {
public:
    Fixture()
    {
        std::cerr.setstate(std::ios::badbit);
        for (const char* file : {"DocumentTypes/VTDocumentTypes.xml", "Toolbars/toolbars.xml", "Menus/menus.xml",
                                 "objects/insertbar.xml", "DataSources/P/DataSources.xml",
                                 "ServerBehaviors/P/ServerBehaviors.xml", "ServerFormats/P/ServerFormats.xml",
                                 "ServerFormats/P/Formats.xml", "Extensions.txt", "FTPExtensionMap.txt"})
            writeFile(machine.path("Host/configuration/") + file, "");
        writeFile(machine.path("Host/Common/First Run/Tools/toolConfig.xml"), "");
        platform::createFolders(m_configuration);
    }

    void run(const CCfgChangeList& changes, const std::string& hostText)
    {
        m_hostText = hostText;
        const std::vector<CProductBase*> products{&m_brontel, &m_strobix};
        const SEditScope scope{*this};
        const int status = changes.applyChanges(products, scope);
        holds(status == kOk || status == kBadXml || status == kNodeNotFound || status == kFileNotFound ||
                  status == kInspectFailed,
              "only the host's file can make a change fail");
        holds(changes.revertChanges(products, scope) == kOk || status != kOk, "what was applied can be reverted");
        // The host made the user's configuration folder when it first ran; the next input finds it as it was then.
        platform::removeTree(m_configuration);
        platform::createFolders(m_configuration);
        platform::removeTree(m_madeList);
    }

private:
    int makeDirectory(const std::string& path) override
    {
        // The user's configuration folder is there already, and so may be that of the library's own list.
        const std::string normal = platform::normalizePath(path);
        if (normal == m_configuration || normal == platform::parentPath(m_madeList))
            return directFileChanges().makeDirectory(path);
        return directFileChanges().makeDirectory(inside(path));
    }
    int deleteFile(const std::string& path) override { return directFileChanges().deleteFile(insideOrList(path)); }

    int copyFile(const std::string&, const std::string& destination) override
    {
        writeFile(inside(destination), m_hostText);
        return kOk;
    }

    int writeContentTofile(const std::string& path, const std::string& content) override
    {
        // A text that cannot be read throws, which ends the run too.
        [&]() noexcept {
            if (path.ends_with("toolConfig.xml"))
                holds(rewritten(content, EXmlDialect::Standard) == Poco::replace(content, "\r\n", "\n"),
                      "a panel reads back");
            else if (!path.ends_with(".txt"))
                holds(rewritten(content, EXmlDialect::Lenient) == content, "a file reads back as it was written");
        }();
        writeFile(insideOrList(path), content);
        return kOk;
    }

    const std::string& inside(const std::string& path) const
    {
        const std::string normal = platform::normalizePath(path);
        holds(normal.starts_with(m_configuration + '\\'),
              "only the user's configuration and the library's list of what it made are changed");
        return path;
    }

    const std::string& insideOrList(const std::string& path) const
    {
        return platform::normalizePath(path) == m_madeList ? path : inside(path);
    }

    const std::string m_userFolder = machine.home("Host");
    const std::string m_configuration = platform::normalizePath(m_userFolder + "\\en_US\\Configuration");
    const std::string m_madeList =
        platform::normalizePath(machine.userData("Corvane/Addonry ZQ/KL Store/MadeForHosts.txt"));
    PlainHost m_brontel{"Brontel", {"en_US"}, machine.path("Host"), m_userFolder};
    PlainHost m_strobix{"Strobix", {"en_US"}, machine.path("Host"), m_userFolder};
    std::string m_hostText;
};

} // namespace

void fuzzOne(const std::string& input)
{
    static Fixture fixture;
    constexpr std::string_view kDivider = "\n====\n";
    const size_t divider = input.find(kDivider);
    const std::string hostText = divider == std::string::npos ? "" : input.substr(divider + kDivider.size());

    checkThatRewritingKeepsTheMeaning(hostText);
    if (CCfgChangeList changes; changes.parse(input.substr(0, divider)) == kOk)
        fixture.run(changes, hostText);
}
