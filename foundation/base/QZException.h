// The library's exceptions, the operations that throw them, and the checks of arguments.
#pragma once

#include "foundation/data/IQZString.h"
#include "foundation/impl/Format.h"
#include "foundation/util/BackTrace.h"

namespace qzfoundation::base {

/// Thrown by value and caught by reference. It needs no pool, and outlives the one in which it was thrown.
class IQZException {
public:
    virtual ~IQZException() = default;
    /// May be null.
    virtual data::IQZString* GetMessage() const = 0;
    /// May be null.
    virtual util::BackTrace* GetBackTrace() const = 0;
    /// Writes its class, its message and its trace to the log.
    virtual void Log(int32_t level) const = 0;
};

class QZException : public IQZException {
public:
    /// Keeps an immutable copy of the message, and the stack from the caller outward.
    explicit QZException(data::IQZString* message);

    data::IQZString* GetMessage() const override { return m_message.get(); }
    util::BackTrace* GetBackTrace() const override { return m_trace.get(); }
    void Log(int32_t level) const override;

private:
    Ref<data::IQZString> m_message;
    Ref<util::BackTrace> m_trace;
};

struct QZOutOfMemory : QZException {
    using QZException::QZException;
};
struct QZNullPtr : QZException {
    using QZException::QZException;
};
struct QZBadCast : QZException {
    using QZException::QZException;
};
struct QZIllegalArgument : QZException {
    using QZException::QZException;
};
struct QZIllegalState : QZException {
    using QZException::QZException;
};
struct QZOutOfRange : QZException {
    using QZException::QZException;
};
struct QZUnsupportedOperation : QZException {
    using QZException::QZException;
};

template <class Exception>
[[noreturn]] void ThrowFormatted(const char* format, impl::FormatArguments arguments)
{
    throw Exception(impl::NewFormatted(format, arguments).get());
}

[[noreturn]] void ThrowException(data::IQZString* message);
[[noreturn]] void ThrowBadCast(const IQZType* object, const std::type_info& target);
[[noreturn]] void ThrowNullPtr();
[[noreturn]] void ThrowOutOfMemory();
[[noreturn]] void ThrowOutOfRange(uint32_t index, uint32_t low, uint32_t count);

[[noreturn]] void ThrowException(const char* format, const auto&... arguments)
{
    ThrowFormatted<QZException>(format, {arguments...});
}

[[noreturn]] void ThrowIllegalArgument(const char* format, const auto&... arguments)
{
    ThrowFormatted<QZIllegalArgument>(format, {arguments...});
}

[[noreturn]] void ThrowIllegalState(const char* format, const auto&... arguments)
{
    ThrowFormatted<QZIllegalState>(format, {arguments...});
}

[[noreturn]] void ThrowUnsupportedOperation(const char* format, const auto&... arguments)
{
    ThrowFormatted<QZUnsupportedOperation>(format, {arguments...});
}

/// A count of 0, or a positive one with a pointer.
void CheckLength(const void* pointer, int32_t count);
void CheckSize(int32_t size);
// A negative index, start or count arrives here as a huge one, and fails as such.
void CheckIndex(uint32_t index, uint32_t count);
void CheckRange(uint32_t start, uint32_t count, uint32_t length);

template <class T>
T* NotNull(T* pointer)
{
    if (!pointer)
        ThrowNullPtr();
    return pointer;
}

/// The object as a `Target`. Null is none.
template <class Target>
Target* Cast(IQZType* object)
{
    auto* target = dynamic_cast<Target*>(object);
    if (!target)
        ThrowBadCast(object, typeid(Target));
    return target;
}

} // namespace qzfoundation::base
