// A map retains its values, which may be null, and hands them out borrowed. A key, which may not be null, is kept as
// its clone when it has one, so a later change of the caller's object does not disturb the map.
#pragma once

#include "foundation/util/IQZCloning.h"

namespace qzfoundation::data {

class IQZMap : public util::IQZCloning {
public:
    struct Pair {
        IQZType* key;
        IQZType* value;
    };

    /// Goes by the keys' hashes, not by the order of insertion. The map has to outlive it, unchanged.
    class Iterator : public IQZType {
    public:
        virtual bool HasNext() const = 0;
        virtual void Next(Pair& pair) = 0;
    };

    /// The type above, whose own name the operation Iterator() hides.
    using PairIterator = class Iterator;

    IQZMap* Clone() override { return Retain(this); }

    virtual uint32_t Count() const = 0;
    /// Null when there is no such key.
    virtual IQZType* ObjectForKey(const IQZType* key) const = 0;
    virtual bool ContainsValue(const IQZType* value) const = 0;
    /// Autoreleased.
    PairIterator* Iterator() const { return NewIterator().autoRelease(); }
    virtual Ref<PairIterator> NewIterator() const = 0;

    /// Calls `visit` with each key and its value. It needs no pool.
    template <class Visit>
    void ForEach(Visit visit) const
    {
        Pair pair{};
        for (const auto pairs = NewIterator(); pairs->HasNext();) {
            pairs->Next(pair);
            visit(pair.key, pair.value);
        }
    }
};

class IQZMutableMap : public IQZMap {
public:
    virtual void AddIfAbsent(IQZType* key, IQZType* value) = 0;
    /// Does nothing when there is no such key.
    virtual void ReplaceValue(const IQZType* key, IQZType* value) = 0;
    /// A key that is there already stays.
    virtual void Put(IQZType* key, IQZType* value) = 0;
    virtual void Remove(const IQZType* key) = 0;
    virtual void RemoveAll() = 0;
};

} // namespace qzfoundation::data
