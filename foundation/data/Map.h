#pragma once

#include "foundation/impl/HashMap.h"

#include <initializer_list>

namespace qzfoundation::data {

/// What the immutable and the mutable map share.
template <class Interface>
class MapOverTable : public Interface {
public:
    bool Equals(const IQZType* other) const override;
    uint32_t HashCode() const override { return Count(); }
    void Describe(IQZStringAppender& text) const override;

    uint32_t Count() const override { return m_table.Count(); }
    IQZType* ObjectForKey(const IQZType* key) const override;
    bool ContainsValue(const IQZType* value) const override;
    Ref<IQZMap::PairIterator> NewIterator() const override { return Adopt(new impl::HashMap::EntryIter(m_table)); }

protected:
    explicit MapOverTable(uint32_t expectedPairs) : m_table(expectedPairs) {}

    impl::HashMap m_table;
};

extern template class MapOverTable<IQZMap>;
extern template class MapOverTable<IQZMutableMap>;

/// The immutable map.
class Map final : public MapOverTable<IQZMap>, public Creatable<Map> {
public:
    /// From keys and values in turn, up to the first null. Of two equal keys the first stays.
    static Ref<IQZMap> New(std::initializer_list<IQZType*> keysAndValues);
    static IQZMap* Create(std::initializer_list<IQZType*> keysAndValues) { return New(keysAndValues).autoRelease(); }
    static Ref<IQZMap> New(const IQZMap* other);
    using Creatable::Create;

private:
    explicit Map(uint32_t expectedPairs) : MapOverTable(expectedPairs) {}
};

class MutableMap final : public MapOverTable<IQZMutableMap>, public Creatable<MutableMap> {
public:
    static Ref<IQZMutableMap> New(int32_t capacity = 0);

    IQZMap* Clone() override { return Map::New(this).release(); }

    void AddIfAbsent(IQZType* key, IQZType* value) override { m_table.AddIfAbsent(key, value); }
    void ReplaceValue(const IQZType* key, IQZType* value) override;
    void Put(IQZType* key, IQZType* value) override;
    void Remove(const IQZType* key) override { m_table.Remove(key); }
    void RemoveAll() override { m_table.RemoveAll(); }

private:
    explicit MutableMap(uint32_t expectedPairs) : MapOverTable(expectedPairs) {}
};

} // namespace qzfoundation::data
