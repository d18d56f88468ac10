// The library's one log. Any thread may write; a line that cannot be written is lost without a word.
#pragma once

#include "Util/LogFormat.h"

#include <string>

namespace Poco {
class Logger;
}

namespace CORVANE_KELTO {

enum ELogPriority { kLogCritical = 2, kLogError, kLogWarning, kLogNotice, kLogInformation, kLogDebug, kLogTrace };

/// Starts the log afresh, at level 0. Throws, and changes nothing, when there is a logger already.
void setupLogger(const std::string& logFolder);
void destroyLogger();
/// Null while there is none.
Poco::Logger* getLogger();
void setLogLevel(int level);
bool isLogged(ELogPriority priority);

/// From now on the user's name in that folder shows as "******".
void setLogUserHomeFolder(const std::string& homeFolder);
std::string maskUserHomeFolder(const std::string& text);
std::string getFileNameFromPath(const char* path);

// Called through the macros below.
void logCritical(const std::string& text, const char* sourceFile, int line);
void logError(const std::string& text, const char* sourceFile, int line);
void logWarning(const std::string& text, const char* sourceFile, int line);
void logNotice(const std::string& text, const char* sourceFile, int line);
void logInformation(const std::string& text, const char* sourceFile, int line);
void logDebug(const std::string& text, const char* sourceFile, int line);
void logTrace(const std::string& text, const char* sourceFile, int line);

} // namespace CORVANE_KELTO

/// The format is a literal and is checked against the arguments, which are evaluated only when the line is written.
#define KELTO_LOG(Priority, format, ...)                                                                               \
    do {                                                                                                               \
        static_assert(                                                                                                 \
            ::CORVANE_KELTO::formatMatches(format, decltype(::CORVANE_KELTO::argumentKinds(__VA_ARGS__))::value),      \
            "the log format does not match its arguments");                                                            \
        if (::CORVANE_KELTO::isLogged(::CORVANE_KELTO::kLog##Priority))                                                \
            ::CORVANE_KELTO::log##Priority(::CORVANE_KELTO::formatText(format, {__VA_ARGS__}), __FILE__, __LINE__);    \
    } while (false)

#define KELTO_CRITICAL(...) KELTO_LOG(Critical, __VA_ARGS__)
#define KELTO_ERROR(...) KELTO_LOG(Error, __VA_ARGS__)
#define KELTO_WARNING(...) KELTO_LOG(Warning, __VA_ARGS__)
#define KELTO_NOTICE(...) KELTO_LOG(Notice, __VA_ARGS__)
#define KELTO_INFO(...) KELTO_LOG(Information, __VA_ARGS__)
#define KELTO_DEBUG(...) KELTO_LOG(Debug, __VA_ARGS__)
#define KELTO_TRACE(...) KELTO_LOG(Trace, __VA_ARGS__)

/// When `call` fails: logs the line, with the status appended to its arguments, and returns the status.
#define KELTO_TRY_AT(Priority, call, ...)                                                                              \
    do {                                                                                                               \
        if (const int keltoStatus = (call); keltoStatus < 0) {                                                         \
            KELTO_LOG(Priority, __VA_ARGS__, keltoStatus);                                                             \
            return keltoStatus;                                                                                        \
        }                                                                                                              \
    } while (false)

#define KELTO_TRY(call, ...) KELTO_TRY_AT(Error, call, __VA_ARGS__)

/// When `call` fails: returns its status without a line.
#define KELTO_PASS(call)                                                                                               \
    do {                                                                                                               \
        if (const int keltoStatus = (call); keltoStatus < 0)                                                           \
            return keltoStatus;                                                                                        \
    } while (false)

/// When `call` fails: logs the line as KELTO_TRY does, and goes on.
#define KELTO_LOG_FAILURE(call, ...)                                                                                   \
    do {                                                                                                               \
        if (const int keltoStatus = (call); keltoStatus < 0)                                                           \
            KELTO_ERROR(__VA_ARGS__, keltoStatus);                                                                     \
    } while (false)
