#include "foundation/data/Data.h"

#include "foundation/base/QZException.h"

#include <algorithm>

namespace qzfoundation::data {
namespace {

using namespace base;

void AppendHex(IQZStringAppender& text, const uint8_t* bytes, uint32_t count)
{
    std::for_each_n(bytes, count, [&](uint8_t byte) { impl::Format(text, "%02x", byte); });
}

} // namespace

bool IQZData::Equals(const IQZType* other) const
{
    const auto* bytes = dynamic_cast<const IQZData*>(other);
    return bytes && std::equal(Bytes(), Bytes() + Length(), bytes->Bytes(), bytes->Bytes() + bytes->Length());
}

uint32_t IQZData::HashCode() const
{
    uint32_t hash = 0;
    for (uint32_t i = 0; i < std::min(Length(), 16u); ++i) {
        hash = (hash << 4) + Bytes()[i];
        const uint32_t top = hash & 0xF0000000;
        hash = (hash ^ (top >> 24)) & ~top;
    }
    return hash;
}

void IQZData::Describe(IQZStringAppender& text) const
{
    constexpr uint32_t kHead = 16;
    constexpr uint32_t kTail = 8;
    IQZType::Describe(text);
    impl::Format(text, " { length = %u, bytes = 0x", Length());
    if (Length() < kHead + kTail) {
        AppendHex(text, Bytes(), Length());
    } else {
        AppendHex(text, Bytes(), kHead);
        impl::Format(text, " ... ");
        AppendHex(text, Bytes() + Length() - kTail, kTail);
    }
    impl::Format(text, "}");
}

Ref<IQZData> Data::New(HeapBlock&& block, uint32_t length)
{
    CheckRange(sizeof(Data), length, static_cast<uint32_t>(block.Size()));
    return Adopt(new (block.Detach()) Data(length));
}

DataWrapper::DataWrapper(void* buffer, uint32_t length, IQZAllocator* allocator)
    : m_allocator(Share(NotNull(allocator))), m_length(length), m_buffer(buffer)
{}

Ref<IQZData> DataWrapper::New(void* buffer, int32_t length, IQZAllocator* allocator)
{
    CheckLength(buffer, length);
    return Adopt(new DataWrapper(buffer, length, allocator));
}

Ref<DataWrapper> DataWrapper::New(int32_t length, IQZAllocator* allocator)
{
    CheckSize(length);
    // The wrapper comes first, so that the buffer is never without an owner.
    Ref<DataWrapper> wrapper = Adopt(new DataWrapper(nullptr, length, allocator));
    wrapper->m_buffer = allocator->Allocate(length);
    return wrapper;
}

DataWrapper::~DataWrapper()
{
    m_allocator->Free(m_buffer);
}

void* CreateScratchBuffer(int32_t size, IQZAllocator* allocator)
{
    return DataWrapper::Create(size, allocator)->Buffer();
}

} // namespace qzfoundation::data
