// A list retains its elements, none of which is null, and hands them out borrowed. A failed operation changes nothing.
#pragma once

#include "foundation/util/IQZCloning.h"

#include <span>

namespace qzfoundation::data {

/// Does not retain its collection, which has to outlive the iteration.
class IQZIterator : public IQZType {
public:
    virtual bool HasNext() const = 0;
    virtual IQZType* Next() = 0;
};

class IQZCollection : public util::IQZCloning {
public:
    virtual uint32_t Count() const = 0;
    /// Autoreleased.
    virtual IQZIterator* Iterator() const = 0;
    /// The buffer has room for Count() elements.
    virtual void GetObjects(IQZType** buffer) const = 0;
    virtual bool Contains(const IQZType* object) const = 0;
    virtual bool ContainsAll(const IQZCollection* collection) const;
};

class IQZList : public IQZCollection {
public:
    bool Equals(const IQZType* other) const override;
    uint32_t HashCode() const override { return Count(); }
    void Describe(IQZStringAppender& text) const override;
    IQZList* Clone() override { return Retain(this); }

    uint32_t Count() const override { return static_cast<uint32_t>(Elements().size()); }
    IQZIterator* Iterator() const override;
    void GetObjects(IQZType** buffer) const override { GetObjects(buffer, 0, Count()); }
    bool Contains(const IQZType* object) const override;
    virtual void GetObjects(IQZType** buffer, uint32_t start, uint32_t count) const;
    virtual IQZType* ObjectAt(uint32_t index) const;

protected:
    static constexpr size_t kElementSize = sizeof(void*);

    virtual std::span<IQZType* const> Elements() const = 0;
};

class IQZMutableList : public IQZList {
public:
    virtual void AddObjects(int32_t count, IQZType* const* objects) = 0;
    virtual void InsertObject(uint32_t index, IQZType* object) = 0;
    virtual void ReplaceObject(uint32_t index, IQZType* object) = 0;
    virtual void RemoveObjects(uint32_t start, uint32_t count) = 0;

    void AddObject(IQZType* object) { AddObjects(1, &object); }
    /// Removes every element that is equal to the object.
    void RemoveObject(IQZType* object);
};

/// The immutable list. Its elements lie behind it, in the same block.
class List final : public IQZList, public Creatable<List> {
public:
    static Ref<IQZList> New(int32_t count, IQZType* const* objects);
    static Ref<IQZList> New(const IQZCollection* collection);
    ~List() override;

private:
    List() = default;

    static Ref<List> NewWithRoom(uint32_t count);
    IQZType** Room() { return reinterpret_cast<IQZType**>(this + 1); }
    /// Takes references to what has been put into the room.
    void Seal(uint32_t count);
    std::span<IQZType* const> Elements() const override;

    uint32_t m_length = 0;
};

class MutableList final : public IQZMutableList, public Creatable<MutableList> {
public:
    /// The capacity is checked and not reserved.
    static Ref<MutableList> New(int32_t capacity = 0);
    ~MutableList() override;

    IQZList* Clone() override { return List::New(this).release(); }

    void AddObjects(int32_t count, IQZType* const* objects) override;
    void InsertObject(uint32_t index, IQZType* object) override;
    void ReplaceObject(uint32_t index, IQZType* object) override;
    void RemoveObjects(uint32_t start, uint32_t count) override;

    uint32_t Capacity() const { return static_cast<uint32_t>(m_items.Size() / kElementSize); }

private:
    MutableList() = default;

    IQZType** Items() const { return reinterpret_cast<IQZType**>(m_items.Bytes()); }
    void Insert(uint32_t index, int32_t count, IQZType* const* objects);
    std::span<IQZType* const> Elements() const override { return {Items(), m_length}; }

    base::HeapBlock m_items;
    uint32_t m_length = 0;
};

} // namespace qzfoundation::data
