#pragma once

#include "foundation/data/IQZMap.h"

#include <vector>

namespace qzfoundation::impl {

/// The hash table inside both kinds of map: chains, in a power of two of buckets that doubles at three quarters.
class HashMap {
public:
    struct Entry {
        Entry* next;
        Ref<IQZType> key;
        Ref<IQZType> value;
    };

    class EntryIter final : public data::IQZMap::PairIterator {
    public:
        explicit EntryIter(const HashMap& table);
        bool HasNext() const override { return m_entry != nullptr; }
        void Next(data::IQZMap::Pair& pair) override;

    private:
        void SkipEmptyBuckets();

        const HashMap& m_table;
        size_t m_nextBucket = 0;
        const Entry* m_entry = nullptr;
    };

    explicit HashMap(uint32_t expectedPairs);
    ~HashMap() { RemoveAll(); }
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;

    uint32_t Count() const { return m_count; }
    size_t BucketCount() const { return m_buckets.size(); }

    /// Null when there is no such key.
    Entry* Find(const IQZType* key) const;
    /// True when the pair was stored.
    bool AddIfAbsent(IQZType* key, IQZType* value);
    void Remove(const IQZType* key);
    void RemoveAll();

private:
    size_t BucketOf(const IQZType* key) const;
    void Link(Entry* entry);
    void Grow();

    uint32_t m_count = 0;
    std::vector<Entry*> m_buckets;
};

} // namespace qzfoundation::impl
