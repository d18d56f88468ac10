#include "foundation/data/List.h"

#include "foundation/base/QZException.h"

#include <algorithm>
#include <bit>

namespace qzfoundation::data {
namespace {

using namespace base;

void CheckElements(int32_t count, IQZType* const* objects)
{
    CheckLength(objects, count);
    std::for_each_n(objects, count, NotNull<IQZType>);
}

void ReleaseAll(std::span<IQZType* const> objects)
{
    std::for_each(objects.begin(), objects.end(), IQZType::Release);
}

} // namespace

class ListIter final : public IQZIterator {
public:
    explicit ListIter(const IQZList& list) : m_list(list), m_end(list.Count()) {}

    bool HasNext() const override { return m_position != m_end; }

    IQZType* Next() override
    {
        if (!HasNext())
            ThrowIllegalState("current_ == limit_");
        return m_list.ObjectAt(m_position++);
    }

private:
    const IQZList& m_list;
    uint32_t m_position = 0;
    const uint32_t m_end;
};

bool IQZCollection::ContainsAll(const IQZCollection* collection) const
{
    for (IQZIterator* elements = NotNull(collection)->Iterator(); elements->HasNext();) {
        if (!Contains(elements->Next()))
            return false;
    }
    return true;
}

bool IQZList::Equals(const IQZType* other) const
{
    const auto* list = dynamic_cast<const IQZList*>(other);
    if (!list || list == this)
        return list == this;
    const auto own = Elements();
    const auto theirs = list->Elements();
    return std::equal(own.begin(), own.end(), theirs.begin(), theirs.end(),
                      [](const IQZType* left, const IQZType* right) { return left->Equals(right); });
}

void IQZList::Describe(IQZStringAppender& text) const
{
    IQZType::Describe(text);
    impl::Format(text, " { count = %u, values = (\n", Count());
    for (uint32_t index = 0; index < Count(); ++index)
        impl::Format(text, "\t%u : %@\n", index, ObjectAt(index));
    impl::Format(text, ") }");
}

IQZIterator* IQZList::Iterator() const
{
    return AutoRelease(new ListIter(*this));
}

bool IQZList::Contains(const IQZType* object) const
{
    const auto elements = Elements();
    return std::any_of(elements.begin(), elements.end(),
                       [&](const IQZType* element) { return element->Equals(object); });
}

void IQZList::GetObjects(IQZType** buffer, uint32_t start, uint32_t count) const
{
    CheckRange(start, count, Count());
    CheckLength(buffer, count);
    std::copy_n(Elements().begin() + start, count, buffer);
}

IQZType* IQZList::ObjectAt(uint32_t index) const
{
    CheckIndex(index, Count());
    return Elements()[index];
}

void IQZMutableList::RemoveObject(IQZType* object)
{
    // The object may be an element whose last reference is the list's.
    const Ref<IQZType> kept = Share(object);
    for (uint32_t index = Count(); index-- > 0;) {
        if (ObjectAt(index)->Equals(kept.get()))
            RemoveObjects(index, 1);
    }
}

Ref<IQZList> List::New(int32_t count, IQZType* const* objects)
{
    CheckElements(count, objects);
    Ref<List> list = NewWithRoom(count);
    std::copy_n(objects, count, list->Room());
    list->Seal(count);
    return list;
}

Ref<IQZList> List::New(const IQZCollection* collection)
{
    const uint32_t count = NotNull(collection)->Count();
    Ref<List> list = NewWithRoom(count);
    collection->GetObjects(list->Room());
    list->Seal(count);
    return list;
}

List::~List()
{
    ReleaseAll(Elements());
}

Ref<List> List::NewWithRoom(uint32_t count)
{
    return Adopt(new (ExtraBytes{count, kElementSize}) List);
}

void List::Seal(uint32_t count)
{
    std::for_each_n(Room(), count, Retain<IQZType>);
    m_length = count;
}

std::span<IQZType* const> List::Elements() const
{
    return {reinterpret_cast<IQZType* const*>(this + 1), m_length};
}

Ref<MutableList> MutableList::New(int32_t capacity)
{
    CheckSize(capacity);
    return Adopt(new MutableList);
}

MutableList::~MutableList()
{
    ReleaseAll(Elements());
}

void MutableList::AddObjects(int32_t count, IQZType* const* objects)
{
    Insert(m_length, count, objects);
}

void MutableList::InsertObject(uint32_t index, IQZType* object)
{
    CheckIndex(index, m_length + 1);
    Insert(index, 1, &object);
}

void MutableList::ReplaceObject(uint32_t index, IQZType* object)
{
    CheckIndex(index, m_length);
    Release(std::exchange(Items()[index], Retain(NotNull(object))));
}

void MutableList::RemoveObjects(uint32_t start, uint32_t count)
{
    CheckRange(start, count, m_length);
    ReleaseAll(Elements().subspan(start, count));
    std::copy(Items() + start + count, Items() + m_length, Items() + start);
    m_length -= count;
}

void MutableList::Insert(uint32_t index, int32_t count, IQZType* const* objects)
{
    constexpr uint32_t kLeastCapacity = 8;
    CheckElements(count, objects);
    const uint32_t length = m_length + count;
    if (length > kMaxBlockSize / kElementSize)
        ThrowOutOfMemory();
    if (length > Capacity())
        m_items.Resize(std::bit_ceil(std::max(length, kLeastCapacity)) * kElementSize);

    std::copy_backward(Items() + index, Items() + m_length, Items() + length);
    std::transform(objects, objects + count, Items() + index, Retain<IQZType>);
    m_length = length;
}

} // namespace qzfoundation::data
