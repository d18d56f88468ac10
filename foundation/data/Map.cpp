#include "foundation/data/Map.h"

#include "foundation/base/QZException.h"

#include <algorithm>

namespace qzfoundation::data {

template <class Interface>
bool MapOverTable<Interface>::Equals(const IQZType* other) const
{
    const auto* map = dynamic_cast<const IQZMap*>(other);
    if (!map || map == this)
        return map == this;
    bool isEqual = map->Count() == Count();
    // Looked up in this table, since only a table tells a null value from a missing key.
    map->ForEach([&](const IQZType* key, const IQZType* value) {
        const impl::HashMap::Entry* own = isEqual ? m_table.Find(key) : nullptr;
        isEqual = own && (own->value ? own->value->Equals(value) : !value);
    });
    return isEqual;
}

template <class Interface>
void MapOverTable<Interface>::Describe(IQZStringAppender& text) const
{
    IQZType::Describe(text);
    impl::Format(text, " { count = %u, pairs = (\n", Count());
    this->ForEach([&](const IQZType* key, const IQZType* value) { impl::Format(text, "\t%@ = %@\n", key, value); });
    impl::Format(text, ") }");
}

template <class Interface>
IQZType* MapOverTable<Interface>::ObjectForKey(const IQZType* key) const
{
    const impl::HashMap::Entry* entry = m_table.Find(key);
    return entry ? entry->value.get() : nullptr;
}

template <class Interface>
bool MapOverTable<Interface>::ContainsValue(const IQZType* value) const
{
    base::NotNull(value);
    bool isFound = false;
    this->ForEach([&](const IQZType*, const IQZType* stored) { isFound = isFound || value->Equals(stored); });
    return isFound;
}

template class MapOverTable<IQZMap>;
template class MapOverTable<IQZMutableMap>;

Ref<IQZMap> Map::New(std::initializer_list<IQZType*> keysAndValues)
{
    IQZType* const* words = keysAndValues.begin();
    const auto pairs = static_cast<uint32_t>((std::find(words, keysAndValues.end(), nullptr) - words) / 2);
    Ref<Map> map = Adopt(new Map(pairs));
    for (uint32_t pair = 0; pair < pairs; ++pair)
        map->m_table.AddIfAbsent(words[2 * pair], words[2 * pair + 1]);
    return map;
}

Ref<IQZMap> Map::New(const IQZMap* other)
{
    Ref<Map> map = Adopt(new Map(base::NotNull(other)->Count()));
    other->ForEach([&](IQZType* key, IQZType* value) { map->m_table.AddIfAbsent(key, value); });
    return map;
}

Ref<IQZMutableMap> MutableMap::New(int32_t capacity)
{
    base::CheckSize(capacity);
    return Adopt(new MutableMap(capacity));
}

void MutableMap::ReplaceValue(const IQZType* key, IQZType* value)
{
    if (impl::HashMap::Entry* entry = m_table.Find(key))
        entry->value = Share(value);
}

void MutableMap::Put(IQZType* key, IQZType* value)
{
    if (!m_table.AddIfAbsent(key, value))
        ReplaceValue(key, value);
}

} // namespace qzfoundation::data
