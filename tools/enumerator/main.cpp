// KeltoRelaykoCmd answers the library's questions about the installed hosts, as XML on its standard output.
//
//   KeltoRelaykoCmd                            <products><product specifier="" path="" locale=""/>...</products>
//   KeltoRelaykoCmd check_running SPECIFIER    <product specifier="" running_response=""/>
//
// It reads the hosts' installer database: one host a line, as specifier, tab, path of the executable, tab, locales
// separated by commas. When it cannot, it prints nothing, since an empty list would say that every host is gone.
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/Program.h"

#include <Poco/Exception.h>
#include <Poco/SAX/AttributesImpl.h>
#include <Poco/StringTokenizer.h>
#include <Poco/XML/XMLWriter.h>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace {

using Poco::StringTokenizer;
using Poco::XML::XMLWriter;

struct Host {
    std::string specifier;
    std::string program;
    std::string locales;
};

std::vector<Host> readHosts()
{
    std::string commonFiles;
    if (platform::knownFolder(platform::KnownFolder::ProgramFilesCommonX86, commonFiles) != 0)
        throw Poco::SystemException("the folder of common files is unknown");
    const std::string database = platform::joinPath(commonFiles, "Corvane/Corvane RQX/rqx.db");
    if (!platform::fileSystem().status(database).exists())
        return {};

    std::vector<Host> hosts;
    for (const std::string& line : StringTokenizer(platform::readFile(database), "\r\n")) {
        const StringTokenizer fields(line, "\t", StringTokenizer::TOK_TRIM);
        if (fields.count() >= 2)
            hosts.push_back({fields[0], fields[1], fields.count() > 2 ? fields[2] : ""});
    }
    return hosts;
}

void writeProduct(XMLWriter& xml, std::initializer_list<std::pair<const char*, std::string>> values)
{
    Poco::XML::AttributesImpl attributes;
    for (const auto& [name, value] : values)
        attributes.addAttribute("", name, name, "CDATA", value);
    xml.emptyElement("", "", "product", attributes);
}

void writeProductList(XMLWriter& xml)
{
    xml.startElement("", "", "products");
    for (const Host& host : readHosts())
        writeProduct(xml, {{"specifier", host.specifier}, {"path", host.program}, {"locale", host.locales}});
    xml.endElement("", "", "products");
}

void writeRunningState(XMLWriter& xml, const std::string& specifier)
{
    const std::vector<Host> hosts = readHosts();
    const bool isRunning = std::any_of(hosts.begin(), hosts.end(), [&](const Host& host) {
        return host.specifier == specifier && platform::isProgramRunning(host.program);
    });
    writeProduct(xml, {{"specifier", specifier}, {"running_response", isRunning ? "ECHO_RESPONSE" : "NOT_RUNNING"}});
}

} // namespace

int main(int count, char** arguments)
{
    const bool checksRunning = count == 3 && std::string_view(arguments[1]) == "check_running";
    if (count > 1 && !checksRunning) {
        std::cerr << "usage: KeltoRelaykoCmd [check_running SPECIFIER]\n";
        return 2;
    }
    try {
        std::ostringstream answer;
        XMLWriter xml(answer, XMLWriter::WRITE_XML_DECLARATION | XMLWriter::PRETTY_PRINT);
        xml.setNewLine("\n");
        xml.startDocument();
        if (checksRunning)
            writeRunningState(xml, arguments[2]);
        else
            writeProductList(xml);
        xml.endDocument();
        std::cout << answer.str();
        return 0;
    } catch (const Poco::Exception& error) {
        std::cerr << "KeltoRelaykoCmd: " << error.displayText() << '\n';
        return 1;
    }
}
