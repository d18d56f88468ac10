#include "Util/Log.h"

#include "Util/Utility.h"
#include "platform/Files.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/FileChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/PatternFormatter.h>

#include <atomic>
#include <mutex>

namespace CORVANE_KELTO {
namespace {

constexpr char kLoggerName[] = "KeltoLog";

/// The logger's level, kept here so that a line which is not wanted costs no lock.
std::atomic<int> g_level = 0;

std::mutex g_maskMutex;
std::string g_homeFolder;
std::string g_maskedHomeFolder;

/// False when the file is in use. After any other failure the old file is written on.
bool deleteOldLog(const std::string& path)
{
    try {
        if (platform::fileSystem().status(path).exists())
            platform::fileSystem().removeFile(path);
    } catch (const Poco::Exception& error) {
        return !error.message().starts_with("sharing violation");
    }
    return true;
}

void writeLine(ELogPriority priority, const std::string& text, const char* sourceFile, int line)
{
    try {
        Poco::Logger::Ptr logger = isLogged(priority) ? Poco::Logger::has(kLoggerName) : nullptr;
        if (!logger)
            return;
        const std::string file = getFileNameFromPath(sourceFile);
        logger->log(Poco::Message(kLoggerName, maskUserHomeFolder(text), static_cast<Poco::Message::Priority>(priority),
                                  file.c_str(), line));
    } catch (const std::exception&) {
        // A full disk must not end the operation that is reporting.
    }
}

} // namespace

void setupLogger(const std::string& logFolder)
{
    if (getLogger())
        throw Poco::ExistsException("logger", kLoggerName);

    std::string path = platform::joinPath(logFolder, "KeltoCoreLibrary.log");
    if (!deleteOldLog(path)) {
        path = platform::joinPath(logFolder, "KeltoCoreLibrary_.log");
        deleteOldLog(path);
    }

    Poco::Channel::Ptr channel = new Poco::FileChannel;
    channel->setProperty("rotation", "100M");
    channel->setProperty("archive", "timestamp");
    channel->setProperty("purgeCount", "10");
    channel->setProperty("path", platform::nativePath(path));
    channel->setProperty("times", "local");

    Poco::Formatter::Ptr formatter = new Poco::PatternFormatter("[%p] %w %b %d %H:%M:%S.%i %Y (%U, %u) -%t");
    formatter->setProperty("times", "local");
    Poco::Logger::create(kLoggerName, new Poco::FormattingChannel(formatter, channel), 0);
}

void destroyLogger()
{
    g_level = 0;
    Poco::Logger::destroy(kLoggerName);
}

Poco::Logger* getLogger()
{
    return Poco::Logger::has(kLoggerName).get();
}

void setLogLevel(int level)
{
    Poco::Logger::setLevel(kLoggerName, level);
    g_level = getLogger() ? level : 0;
}

bool isLogged(ELogPriority priority)
{
    return g_level >= priority;
}

void setLogUserHomeFolder(const std::string& homeFolder)
{
    const std::lock_guard lock(g_maskMutex);
    g_homeFolder = homeFolder;
    const bool endsWithSeparator = homeFolder.ends_with('\\');
    const size_t last = homeFolder.substr(0, homeFolder.size() - endsWithSeparator).rfind('\\');
    if (last != std::string::npos)
        g_maskedHomeFolder = homeFolder.substr(0, last + 1) + (endsWithSeparator ? "******\\" : "******");
}

std::string maskUserHomeFolder(const std::string& text)
{
    const std::lock_guard lock(g_maskMutex);
    std::string masked = text;
    if (!g_maskedHomeFolder.empty())
        CUtility::replaceFolder(masked, g_homeFolder, g_maskedHomeFolder);
    return masked;
}

std::string getFileNameFromPath(const char* path)
{
    const std::string_view text = path;
    const size_t last = text.find_last_of("\\/");
    return last == std::string_view::npos ? std::string() : std::string(text.substr(last + 1));
}

#define KELTO_DEFINE_LOG_FUNCTION(Priority)                                                                            \
    void log##Priority(const std::string& text, const char* sourceFile, int line)                                      \
    {                                                                                                                  \
        writeLine(kLog##Priority, text, sourceFile, line);                                                             \
    }

KELTO_DEFINE_LOG_FUNCTION(Critical)
KELTO_DEFINE_LOG_FUNCTION(Error)
KELTO_DEFINE_LOG_FUNCTION(Warning)
KELTO_DEFINE_LOG_FUNCTION(Notice)
KELTO_DEFINE_LOG_FUNCTION(Information)
KELTO_DEFINE_LOG_FUNCTION(Debug)
KELTO_DEFINE_LOG_FUNCTION(Trace)

} // namespace CORVANE_KELTO
