#pragma once

#include "foundation/util/Log.h"

namespace qzfoundation::impl {

class AbstractLog : public util::IQZLog {
public:
    /// Empty for a number that is no level.
    static const char* LevelName(int32_t level)
    {
        constexpr const char* kNames[] = {"OFF", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "TRACE", "ALL"};
        return level >= util::kOff && level <= util::kAll ? kNames[level - util::kOff] : "";
    }

    void Describe(data::IQZStringAppender& text) const override
    {
        IQZType::Describe(text);
        Format(text, " { level = %s }", LevelName(GetLevel()));
    }

    int32_t GetLevel() const override { return m_level; }
    void SetLevel(int32_t level) override { m_level = level; }

protected:
    explicit AbstractLog(int32_t level) : m_level(level) {}

private:
    std::atomic<int32_t> m_level;
};

} // namespace qzfoundation::impl
