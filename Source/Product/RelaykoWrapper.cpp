#include "Product/RelaykoWrapper.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Product/RelaykoCmd.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Xml.h"
#include "platform/FileSystem.h"

#include <Poco/LocalDateTime.h>

#include <ctime>

namespace CORVANE_KELTO {
namespace {

std::string formatLocalTime(int64_t secondsSince1970)
{
    // std::localtime is not for a library, whose caller may be using it on another thread.
    const Poco::LocalDateTime local(Poco::DateTime(Poco::Timestamp(secondsSince1970 * Poco::Timestamp::resolution())));
    const std::tm fields{.tm_sec = local.second(),
                         .tm_min = local.minute(),
                         .tm_hour = local.hour(),
                         .tm_mday = local.day(),
                         .tm_mon = local.month() - 1,
                         .tm_year = local.year() - 1900,
                         .tm_wday = local.dayOfWeek(),
                         .tm_yday = local.dayOfYear() - 1};
    char text[256];
    return {text, std::strftime(text, sizeof text, "%c", &fields)};
}

/// Empty when there is no such file.
std::string modifiedTime(const std::string& path)
{
    try {
        if (const platform::FileStatus status = platform::fileSystem().status(path); status.exists())
            return formatLocalTime(status.modified);
    } catch (const Poco::Exception&) {
        KELTO_ERROR("CORVANE_KELTO::CRelaykoWrapper::isModified Fail to get last ModifiedDate");
    }
    return {};
}

} // namespace

bool CRelaykoWrapper::isModified(std::string& time)
{
    std::string common;
    if (context().tokens.getTokenValue("$corvanecommon", common) < 0)
        return false;
    time = modifiedTime(common + "\\Corvane RQX\\rqx.db");

    std::string recorded;
    catalogue().getLumoLastModifiedTime(recorded);
    return time != recorded;
}

void CRelaykoWrapper::forgetModifiedTime()
{
    // Not the empty text, which is the time of a database that does not exist.
    catalogue().saveLumoLastModifiedTime("unknown");
}

std::string CRelaykoWrapper::getProductRunningState(const std::string& specifier)
{
    std::string output;
    if (const int status = runRelaykoCmd({"check_running", specifier}, output); status < 0)
        return status == kFileNotFound ? "ERROR_RELAYKO_CMD_NOT_FOUND" : "ERROR_LAUNCH_RELAYKO_CMD";
    KELTO_DEBUG("product running state xml\n%s", output);

    std::string state;
    if (const int status = parseProductRunningState(specifier, output, state); status < 0) {
        KELTO_ERROR("parseProductRunningState() failed, status is %d!", status);
        return "ERROR_PARSE_PP_RUNNING_STATE";
    }
    return state;
}

int CRelaykoWrapper::parseProductRunningState(const std::string& specifier, const std::string& text, std::string& state)
{
    try {
        const XmlDocument document = parseXml(text);
        const auto roots = childElements(*document, "product");
        if (roots.empty()) {
            KELTO_ERROR("\"product\" node not found!");
            return kNodeNotFound;
        }
        std::string answeredFor = specifier;
        readRelaykoAttributes(*roots[0], {{"specifier", &answeredFor}, {"running_response", &state}});
        return roots[0]->hasAttributes() && answeredFor == specifier ? kOk : kNodeNotFound;
    } catch (const Poco::Exception& error) {
        KELTO_ERROR("Failed to parse the product running state xml, exception is \"%s\"!", error.displayText());
        return kBadXml;
    }
}

} // namespace CORVANE_KELTO
