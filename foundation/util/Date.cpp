/*
 * Keeps a moment as a double of seconds; comparison, hash, text and milliseconds are all worked
 * out from it on each call.
 */
#include "foundation/util/Date.h"

#include "foundation/data/Scalars.h"
#include "foundation/impl/Format.h"
#include "platform/Runtime.h"

#include <cmath>

namespace qzfoundation::util {

bool Date::Equals(const IQZType* other) const
{
    const auto* date = dynamic_cast<const IQZDate*>(other);
    // Another class of date can be equal too, as only the seconds count.
    return date && date->Seconds() == m_seconds;
}

uint32_t Date::HashCode() const
{
    // Equal seconds truncate alike, so equal dates share a hash; 1.2 and 1.9 merely collide on 1.
    return static_cast<uint32_t>(data::TruncateToInt64(m_seconds));
}

void Date::Describe(data::IQZStringAppender& text) const
{
    constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

    std::tm time{};
    if (!platform::toLocalTime(data::TruncateToInt64(m_seconds), time))
        return impl::Format(text, "%f", m_seconds);
    impl::Format(text, "%s %s %2d %02d:%02d:%02d %lld", kDays[time.tm_wday], kMonths[time.tm_mon], time.tm_mday,
                 time.tm_hour, time.tm_min, time.tm_sec, int64_t{1900} + time.tm_year);
}

int64_t Date::Milliseconds() const
{
    const double exact = m_seconds * 1000;
    // Truncation drops the fraction, so half is added away from zero first: -2.5 becomes -3.0 and
    // gives -3.
    return data::TruncateToInt64(exact + std::copysign(0.5, exact));
}

} // namespace qzfoundation::util
