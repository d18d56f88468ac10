#pragma once

#include "foundation/util/IQZCloning.h"

namespace qzfoundation::util {

/// A moment, counted from the start of 1970 in UTC.
class IQZDate : public IQZCloning {
public:
    virtual double Seconds() const = 0;
    /// Rounded half away from zero.
    virtual int64_t Milliseconds() const = 0;
};

class Date final : public IQZDate, public Creatable<Date> {
public:
    static Ref<IQZDate> New(double seconds) { return Adopt(new Date(seconds)); }

    bool Equals(const IQZType* other) const override;
    uint32_t HashCode() const override;
    /// In local time, as ctime() has it; as a number of seconds when there is no local time for the moment.
    void Describe(data::IQZStringAppender& text) const override;
    double Seconds() const override { return m_seconds; }
    int64_t Milliseconds() const override;

private:
    explicit Date(double seconds) : m_seconds(seconds) {}

    const double m_seconds;
};

} // namespace qzfoundation::util
