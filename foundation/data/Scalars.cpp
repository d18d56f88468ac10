#include "foundation/data/Scalars.h"

#include "foundation/impl/Format.h"

#include <array>
#include <cmath>

namespace qzfoundation::data {
namespace {

constexpr int kHighestShared = 9;

template <class Number, int... kIndex>
auto MakeNumbers(int lowest, std::integer_sequence<int, kIndex...>)
{
    return std::array{Immortal<Number>(lowest + kIndex)...};
}

/// One of the immortal numbers from `kLowest` to kHighestShared.
template <class Number, int kLowest>
IQZNumber* Shared(int value)
{
    static const auto numbers =
        MakeNumbers<Number>(kLowest, std::make_integer_sequence<int, kHighestShared - kLowest + 1>());
    return numbers[value - kLowest].get();
}

} // namespace

class Bool final : public IQZBool {
public:
    explicit Bool(bool value) : m_value(value) {}

    void Describe(IQZStringAppender& text) const override { impl::Format(text, m_value ? "true" : "false"); }
    bool BoolValue() const override { return m_value; }

private:
    const bool m_value;
};

class Nil final : public IQZNull {
public:
    void Describe(IQZStringAppender& text) const override { impl::Format(text, "null"); }
};

IQZBool* GetBool(bool value)
{
    static const Immortal<Bool> yes(true);
    static const Immortal<Bool> no(false);
    return value ? yes.get() : no.get();
}

IQZNull* GetNil()
{
    return Singleton<Nil>();
}

IQZNumber* GetIntZero()
{
    return Int::New(0).release();
}

int64_t TruncateToInt64(double value)
{
    return std::fabs(value) < 0x1p63 ? static_cast<int64_t>(value) : INT64_MIN;
}

bool IQZNumber::Equals(const IQZType* other) const
{
    const auto* number = dynamic_cast<const IQZNumber*>(other);
    if (!number)
        return false;
    if (!IsFloat() && !number->IsFloat())
        return Int64Value() == number->Int64Value();
    return DoubleValue() == number->DoubleValue() || (std::isnan(DoubleValue()) && std::isnan(number->DoubleValue()));
}

uint32_t IQZNumber::HashCode() const
{
    return Int64Value() < 0 ? 0 - Uint32Value() : Uint32Value();
}

Ref<IQZNumber> Int::New(int64_t value)
{
    const bool isShared = value >= -1 && value <= kHighestShared;
    return Adopt(isShared ? Shared<Int, -1>(static_cast<int>(value)) : new Int(value));
}

void Int::Describe(IQZStringAppender& text) const
{
    impl::Format(text, "%lld", m_value);
}

Ref<IQZNumber> Uint::New(uint64_t value)
{
    return Adopt(value <= kHighestShared ? Shared<Uint, 0>(static_cast<int>(value)) : new Uint(value));
}

void Uint::Describe(IQZStringAppender& text) const
{
    impl::Format(text, "%llu", m_value);
}

Ref<IQZNumber> Double::New(double value)
{
    return Adopt(value == 0.0 ? GetIntZero() : new Double(value));
}

uint32_t Double::HashCode() const
{
    constexpr double kRange = UINT32_MAX;
    const double magnitude = std::fabs(m_value);
    const double whole = std::floor(magnitude);
    return static_cast<uint32_t>(TruncateToInt64(std::fmod(whole, kRange))) +
           static_cast<uint32_t>(TruncateToInt64((magnitude - whole) * kRange));
}

void Double::Describe(IQZStringAppender& text) const
{
    impl::Format(text, "%f", m_value);
}

int32_t Double::Int32Value() const
{
    return std::in_range<int32_t>(Int64Value()) ? static_cast<int32_t>(Int64Value()) : INT32_MIN;
}

uint64_t Double::Uint64Value() const
{
    return static_cast<uint64_t>(m_value >= 0x1p63 ? TruncateToInt64(m_value - 0x1p63) | INT64_MIN : Int64Value());
}

} // namespace qzfoundation::data
