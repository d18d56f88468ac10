// Booleans, null and numbers. All are immutable.
#pragma once

#include "foundation/util/IQZCloning.h"

namespace qzfoundation::data {

class IQZBool : public util::IQZCloning {
public:
    virtual bool BoolValue() const = 0;
};

class IQZNull : public util::IQZCloning {};

/// Numbers of every kind are equal when their values are; so are two NaN.
class IQZNumber : public util::IQZCloning {
public:
    bool Equals(const IQZType* other) const override;
    uint32_t HashCode() const override;

    virtual int32_t Int32Value() const { return static_cast<int32_t>(Int64Value()); }
    virtual uint32_t Uint32Value() const { return static_cast<uint32_t>(Int64Value()); }
    virtual int64_t Int64Value() const = 0;
    virtual uint64_t Uint64Value() const { return static_cast<uint64_t>(Int64Value()); }
    virtual double DoubleValue() const = 0;
    virtual bool IsSigned() const { return false; }
    virtual bool IsUnsigned() const { return false; }
    virtual bool IsFloat() const { return false; }
    /// The value needs more than 32 bits.
    virtual bool Is64Bit() const = 0;
};

// These are shared and immortal.
IQZBool* GetBool(bool value);
IQZNull* GetNil();
IQZNumber* GetIntZero();

/// Toward zero. As with the processor's own conversion, a value out of range gives the lowest integer.
int64_t TruncateToInt64(double value);

class Int final : public IQZNumber, public Creatable<Int> {
public:
    /// -1 to 9 are shared.
    static Ref<IQZNumber> New(int64_t value);

    void Describe(IQZStringAppender& text) const override;
    int64_t Int64Value() const override { return m_value; }
    double DoubleValue() const override { return static_cast<double>(m_value); }
    bool IsSigned() const override { return true; }
    bool Is64Bit() const override { return m_value != Int32Value(); }

private:
    friend IQZType;
    explicit Int(int64_t value) : m_value(value) {}

    const int64_t m_value;
};

class Uint final : public IQZNumber, public Creatable<Uint> {
public:
    /// 0 to 9 are shared.
    static Ref<IQZNumber> New(uint64_t value);

    void Describe(IQZStringAppender& text) const override;
    int64_t Int64Value() const override { return static_cast<int64_t>(m_value); }
    double DoubleValue() const override { return static_cast<double>(m_value); }
    bool IsUnsigned() const override { return true; }
    bool Is64Bit() const override { return m_value > UINT32_MAX; }

private:
    friend IQZType;
    explicit Uint(uint64_t value) : m_value(value) {}

    const uint64_t m_value;
};

class Double final : public IQZNumber, public Creatable<Double> {
public:
    /// A zero of either sign gives the shared Int.
    static Ref<IQZNumber> New(double value);

    uint32_t HashCode() const override;
    void Describe(IQZStringAppender& text) const override;
    int32_t Int32Value() const override;
    int64_t Int64Value() const override { return TruncateToInt64(m_value); }
    uint64_t Uint64Value() const override;
    double DoubleValue() const override { return m_value; }
    bool IsFloat() const override { return true; }
    bool Is64Bit() const override { return true; }

private:
    explicit Double(double value) : m_value(value) {}

    const double m_value;
};

} // namespace qzfoundation::data
