// The foundation's own small log, for fatal errors and leaks. It writes to the standard error.
#pragma once

#include "foundation/impl/Format.h"

namespace qzfoundation::util {

/// A message is written when its level is at most the log's.
enum Level : int32_t { kOff = -1, kFatal, kError, kWarn, kInfo, kDebug, kTrace, kAll };

class IQZLog : public IQZType {
public:
    virtual int32_t GetLevel() const = 0;
    virtual void SetLevel(int32_t level) = 0;
    virtual void LogObject(int32_t level, const IQZType* object) = 0;
    /// Any thread may write: a line goes out in one piece. Throws what the stream throws.
    virtual void LogV(int32_t level, const char* format, impl::FormatArguments arguments) = 0;
};

/// The log of the process, at level kInfo.
IQZLog* GetLog();

void LogAt(int32_t level, const char* format, const auto&... arguments)
{
    GetLog()->LogV(level, format, {arguments...});
}

void LogFatal(const char* format, const auto&... arguments)
{
    LogAt(kFatal, format, arguments...);
}

void LogError(const char* format, const auto&... arguments)
{
    LogAt(kError, format, arguments...);
}

} // namespace qzfoundation::util
