// The root of all value objects, and who owns them.
//
// A maker named New hands out an owned reference, as a Ref. One named Create hands out the same object autoreleased:
// it lives until the thread's current pool is closed. Any other plain pointer is borrowed, unless its comment says so.
// Failures are the exceptions of base/QZException.h.
#pragma once

#include "foundation/base/QZMemory.h"

#include <atomic>
#include <cstdint>
#include <utility>

namespace qzfoundation {

namespace data {
class IQZStringAppender;
}

/// The base of objects that are not counted.
class IQZBase {
public:
    virtual ~IQZBase() = default;
};

/// Any thread may retain and release an object. A mutable one is used by one thread at a time.
class IQZType : public base::QZMemory {
public:
    static constexpr int32_t kImmortal = INT32_MIN;

    IQZType() = default;
    IQZType(const IQZType&) = delete;
    IQZType& operator=(const IQZType&) = delete;

    virtual bool Equals(const IQZType* other) const;
    virtual uint32_t HashCode() const;
    virtual void Describe(data::IQZStringAppender& text) const;

    int32_t RetainCount() const { return m_count.load(std::memory_order_relaxed); }
    bool IsImmortal() const { return RetainCount() < 0; }

    // These three pass over null and over an immortal object.
    template <class T>
    static T* Retain(T* object)
    {
        AddReference(object);
        return object;
    }
    static void Release(const IQZType* object);
    /// Hands the caller's reference to the thread's current pool.
    template <class T>
    static T* AutoRelease(T* object)
    {
        AddToPool(object);
        return object;
    }

    /// Makes an object in static storage. It is never destroyed, so it is still there while the process ends.
    template <class T, class... Arguments>
    static T* MakeImmortal(void* storage, Arguments&&... arguments)
    {
        T* object = new (storage) T(std::forward<Arguments>(arguments)...);
        static_cast<IQZType*>(object)->m_count = kImmortal;
        return object;
    }

private:
    static void AddReference(const IQZType* object);
    static void AddToPool(const IQZType* object) noexcept;

    mutable std::atomic<int32_t> m_count = 1;
};

/// Static storage that holds an immortal object.
template <class T>
class Immortal {
public:
    template <class... Arguments>
    explicit Immortal(Arguments... arguments) : m_object(IQZType::MakeImmortal<T>(m_storage, arguments...))
    {}
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T* get() const { return m_object; }

private:
    alignas(T) std::byte m_storage[sizeof(T)];
    T* m_object;
};

/// The one immortal object of a class, made on first use.
template <class T>
T* Singleton()
{
    static Immortal<T> instance;
    return instance.get();
}

/// An owned reference, or null. Made by Adopt() or Share().
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const Ref& other) : m_object(IQZType::Retain(other.m_object)) {}
    Ref(Ref&& other) noexcept : m_object(other.release()) {}
    template <class Derived>
    Ref(Ref<Derived>&& other) noexcept : m_object(other.release())
    {}
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref() { IQZType::Release(m_object); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    /// Hands the reference to the caller.
    T* release() { return std::exchange(m_object, nullptr); }
    /// Hands the reference to the thread's current pool.
    T* autoRelease() { return IQZType::AutoRelease(release()); }

private:
    template <class U>
    friend Ref<U> Adopt(U* owned);

    T* m_object = nullptr;
};

/// Takes over a reference that the caller owns.
template <class T>
Ref<T> Adopt(T* owned)
{
    Ref<T> reference;
    reference.m_object = owned;
    return reference;
}

/// Takes a reference of its own.
template <class T>
Ref<T> Share(T* borrowed)
{
    return Adopt(IQZType::Retain(borrowed));
}

/// Gives a class the maker Create for each of its makers New.
template <class T>
struct Creatable {
    template <class... Arguments>
    static auto* Create(Arguments&&... arguments)
    {
        return T::New(std::forward<Arguments>(arguments)...).autoRelease();
    }
};

} // namespace qzfoundation
