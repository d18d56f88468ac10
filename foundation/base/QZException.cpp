#include "foundation/base/QZException.h"

#include "foundation/impl/QZLiteral.h"
#include "foundation/util/Log.h"

namespace qzfoundation::base {

[[gnu::noinline]] QZException::QZException(data::IQZString* message)
    : m_message(util::CloneOf(message)), m_trace(util::CaptureBackTrace(1))
{}

void QZException::Log(int32_t level) const
{
    if (m_trace)
        util::LogAt(level, "%&: %@\nTrace: %@", typeid(*this), GetMessage(), GetBackTrace());
    else
        util::LogAt(level, "%&: %@", typeid(*this), GetMessage());
}

void ThrowException(data::IQZString* message)
{
    throw QZException(message);
}

void ThrowBadCast(const IQZType* object, const std::type_info& target)
{
    ThrowFormatted<QZBadCast>("Cannot cast <%&> to <%@>", {object, impl::NewFormatted("%&", {target}).get()});
}

void ThrowNullPtr()
{
    throw QZNullPtr(impl::GetEmptyLiteral());
}

void ThrowOutOfMemory()
{
    throw QZOutOfMemory(impl::GetLiteral("Out of memory"));
}

void ThrowOutOfRange(uint32_t index, uint32_t low, uint32_t count)
{
    ThrowFormatted<QZOutOfRange>("Index out of bounds %d  [%d:%d]", {index, low, low + count});
}

void CheckLength(const void* pointer, int32_t count)
{
    if (count < 0)
        ThrowIllegalArgument("length < 0");
    if (count > 0)
        NotNull(pointer);
}

void CheckSize(int32_t size)
{
    if (size < 0)
        ThrowIllegalArgument("size < 0");
}

void CheckIndex(uint32_t index, uint32_t count)
{
    if (index >= count)
        ThrowOutOfRange(index, 0, count);
}

void CheckRange(uint32_t start, uint32_t count, uint32_t length)
{
    if (start > length || count > length - start)
        ThrowOutOfRange(start >= length ? start : start + count, 0, length);
}

} // namespace qzfoundation::base
