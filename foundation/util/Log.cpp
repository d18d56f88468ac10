/*
 * Writes log messages to the standard error, each as a line with local time and level in front.
 * The level is checked before anything is formatted, so a message that is filtered out costs
 * little.
 */
#include "foundation/util/Log.h"

#include "foundation/impl/AbstractLog.h"
#include "foundation/impl/Builders.h"
#include "foundation/io/StdStream.h"
#include "platform/Runtime.h"

#include <chrono>

namespace qzfoundation::util {

class StdStreamLog final : public impl::AbstractLog {
public:
    StdStreamLog() : AbstractLog(kInfo) {}

    void LogObject(int32_t level, const IQZType* object) override { LogV(level, "%@", {object}); }

    void LogV(int32_t level, const char* format, impl::FormatArguments arguments) override
    {
        if (level > GetLevel())
            return;
        impl::UTF8BuilderT<1023> line;
        AppendPrefix(line, level);
        impl::FormatV(line, format, arguments);
        impl::Format(line, "\n");
        // The line is built in full before this single write; writing it in parts would let the
        // lines of other threads come between.
        m_stream->Write(line.Text(), line.Length());
        // Flushed at once, so that a fatal message is out before the process ends.
        m_stream->Flush();
    }

private:
    static void AppendPrefix(data::IQZStringAppender& line, int32_t level)
    {
        using namespace std::chrono;
        const int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        std::tm time{};
        platform::toLocalTime(now / 1000, time);
        // The tm structure counts years from 1900 and months from 0.
        impl::Format(line, "%04d-%02d-%02d %02d:%02d:%02d:%03d : %-5s ", 1900 + time.tm_year, time.tm_mon + 1,
                     time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec, now % 1000, LevelName(level));
    }

    const Ref<io::IQZChannel> m_stream = Share(io::GetStandardError());
};

IQZLog* GetLog()
{
    return Singleton<StdStreamLog>();
}

} // namespace qzfoundation::util
