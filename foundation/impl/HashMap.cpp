#include "foundation/impl/HashMap.h"

#include "foundation/base/QZException.h"

#include <algorithm>
#include <bit>

namespace qzfoundation::impl {
namespace {

size_t BucketsFor(uint32_t pairs)
{
    constexpr uint32_t kLeastBuckets = 8;
    if (pairs > base::kMaxBlockSize / sizeof(HashMap::Entry))
        base::ThrowOutOfMemory();
    return std::bit_ceil(std::max(pairs * 4 / 3, kLeastBuckets));
}

/// Spreads a hash over its low bits, which alone choose the bucket.
uint32_t Mix(uint32_t hash)
{
    hash += ~(hash << 9);
    hash ^= hash >> 14;
    hash += hash << 4;
    return hash ^ (hash >> 10);
}

Ref<IQZType> StoredKey(IQZType* key)
{
    auto* cloning = dynamic_cast<util::IQZCloning*>(key);
    return cloning ? Ref<IQZType>(util::CloneOf(cloning)) : Share(key);
}

} // namespace

HashMap::EntryIter::EntryIter(const HashMap& table) : m_table(table)
{
    SkipEmptyBuckets();
}

void HashMap::EntryIter::Next(data::IQZMap::Pair& pair)
{
    if (!m_entry)
        base::ThrowIllegalState("Iterator at end");
    pair = {m_entry->key.get(), m_entry->value.get()};
    m_entry = m_entry->next;
    SkipEmptyBuckets();
}

void HashMap::EntryIter::SkipEmptyBuckets()
{
    while (!m_entry && m_nextBucket < m_table.BucketCount())
        m_entry = m_table.m_buckets[m_nextBucket++];
}

HashMap::HashMap(uint32_t expectedPairs) : m_buckets(BucketsFor(expectedPairs)) {}

HashMap::Entry* HashMap::Find(const IQZType* key) const
{
    Entry* entry = m_buckets[BucketOf(key)];
    while (entry && !key->Equals(entry->key.get()))
        entry = entry->next;
    return entry;
}

bool HashMap::AddIfAbsent(IQZType* key, IQZType* value)
{
    if (Find(key))
        return false;
    if (m_count >= BucketCount() / 4 * 3)
        Grow();
    Link(new Entry{nullptr, StoredKey(key), Share(value)});
    ++m_count;
    return true;
}

void HashMap::Remove(const IQZType* key)
{
    for (Entry** link = &m_buckets[BucketOf(key)]; *link; link = &(*link)->next) {
        if (key->Equals((*link)->key.get())) {
            --m_count;
            delete std::exchange(*link, (*link)->next);
            return;
        }
    }
}

void HashMap::RemoveAll()
{
    for (Entry*& head : m_buckets) {
        while (head)
            delete std::exchange(head, head->next);
    }
    m_count = 0;
}

size_t HashMap::BucketOf(const IQZType* key) const
{
    return Mix(base::NotNull(key)->HashCode()) & (BucketCount() - 1);
}

void HashMap::Link(Entry* entry)
{
    entry->next = std::exchange(m_buckets[BucketOf(entry->key.get())], entry);
}

void HashMap::Grow()
{
    for (Entry* entry : std::exchange(m_buckets, std::vector<Entry*>(2 * BucketCount()))) {
        while (entry)
            Link(std::exchange(entry, entry->next));
    }
}

} // namespace qzfoundation::impl
