#include "Product/RelaykoCmd.h"

#include "Records/Status.h"
#include "Util/Log.h"
#include "Util/Xml.h"
#include "platform/Program.h"

#include <Poco/DOM/NamedNodeMap.h>

#include <algorithm>

namespace CORVANE_KELTO {
namespace {

constexpr std::chrono::seconds kTimeLimit(30);

int getRelaykoCmdPath(std::string& path)
{
    path = platform::besideOwnModule("KeltoRelaykoCmd.exe");
    return path.empty() ? kFileNotFound : kOk;
}

} // namespace

int runRelaykoCmd(const std::vector<std::string>& arguments, std::string& output)
{
    std::string path;
    KELTO_TRY(getRelaykoCmdPath(path), "getRelaykoCmdPath() failed, status is %d!");
    try {
        platform::ProgramResult result = platform::runProgram(path, arguments, kTimeLimit);
        if (!result.timedOut) {
            output = std::move(result.output);
            return kOk;
        }
        KELTO_ERROR("\"%s\" did not finish in %d seconds and was ended!", path, kTimeLimit.count());
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Failed to launch \"%s\", exception is \"%s\"!", path, error.displayText());
    }
    return kProductNotFound;
}

void readRelaykoAttributes(const Poco::XML::Element& element,
                           std::initializer_list<std::pair<std::string_view, std::string*>> wanted)
{
    const Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = element.attributes();
    for (unsigned long i = 0; i < attributes->length(); ++i) {
        const Poco::XML::Node& attribute = *attributes->item(i);
        const auto* place = std::find_if(wanted.begin(), wanted.end(),
                                         [&](const auto& entry) { return entry.first == attribute.nodeName(); });
        if (place == wanted.end())
            KELTO_ERROR("Unknow attribute name \"%s\"!", attribute.nodeName());
        else
            *place->second = attribute.getNodeValue();
    }
}

} // namespace CORVANE_KELTO
