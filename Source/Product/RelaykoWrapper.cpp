#include "Product/RelaykoWrapper.h"

#include "Catalogue/KeltoDBWrapper.h"
#include "Product/RelaykoCmd.h"
#include "Util/Context.h"
#include "Util/Log.h"
#include "Util/Xml.h"
#include "platform/FileSystem.h"

#include "platform/Files.h"

#include <Poco/LocalDateTime.h>
#include <Poco/StringTokenizer.h>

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

std::string CRelaykoWrapper::describeLinesWithoutTab()
{
    std::string common;
    if (context().tokens.getTokenValue("$corvanecommon", common) < 0)
        return {};
    std::string text;
    try {
        // KeltoRelaykoCmd reads the list; this is only for telling the user, and a list of hosts is never so long.
        text = platform::readFile(common + "\\Corvane RQX\\rqx.db", 1 << 20);
    } catch (const Poco::Exception&) {
        return {};
    }
    size_t count = 0;
    for (const std::string& line : Poco::StringTokenizer(text, "\r\n", Poco::StringTokenizer::TOK_IGNORE_EMPTY))
        count += line.find('\t') == std::string::npos && line.find_first_not_of(' ') != std::string::npos;
    if (count == 0)
        return {};
    return "Program Files (x86)\\Common Files\\Corvane\\Corvane RQX\\rqx.db holds " + std::to_string(count) +
           (count == 1 ? " line" : " lines") +
           " with no tab, which name no host: a line is the host's name, a tab, "
           "the path of its program, a tab and its locales joined by commas, as in brontel-2020-32<TAB>C:\\Program "
           "Files (x86)\\Corvane\\Brontel 2020\\Brontel.exe<TAB>de_DE,en_US, with tabs, not blanks, between them.";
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
