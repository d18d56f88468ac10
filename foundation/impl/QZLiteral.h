// The fixed texts of the program as strings, which cost no allocation, no counting and no copy.
#pragma once

#include "foundation/data/IQZString.h"
#include "foundation/thread/SpinLock.h"

#include <string_view>

namespace qzfoundation::impl {

/// A string over ASCII bytes that it does not own. A zero byte follows them.
class QZASCIIWrapper : public data::IQZString {
public:
    QZASCIIWrapper(const char* text, uint32_t length) : m_text(text), m_length(length) {}

    bool Equals(const IQZType* other) const override;
    const char* CString() const override { return m_text; }
    uint32_t Length() const override { return m_length; }
    void GetChars(char16_t* buffer, uint32_t start, uint32_t count) const override;
    char16_t CharAt(uint32_t index) const override;
    const char16_t* Chars() const override { return nullptr; }
    uint32_t GetBytes(uint32_t start, uint32_t count, const util::IQZEncoding* encoding, char replacement, char* buffer,
                      int32_t size, uint32_t& used) const override;
    const char* CString(const util::IQZEncoding* encoding) const override;

    std::string_view View() const { return {m_text, m_length}; }

private:
    const char* m_text;
    uint32_t m_length;
};

/// Always immortal.
class QZLiteral final : public QZASCIIWrapper {
public:
    using QZASCIIWrapper::QZASCIIWrapper;
};

/// Any thread may use it, also before any constructor has run.
class QZLiteralCache {
public:
    /// The one literal for that text, which has to stay in place for the life of the process. Ends the process when
    /// three quarters of the slots are taken.
    QZLiteral* Add(const char* text, uint32_t length);

private:
    static constexpr uint32_t kSlots = 1024;

    /// Null when the cache is full.
    QZLiteral* FindOrInsert(const QZASCIIWrapper& wanted);

    thread::SpinLock m_lock;
    uint32_t m_count = 0;
    /// Null for a free slot.
    QZLiteral* m_literals[kSlots] = {};
    alignas(QZLiteral) std::byte m_storage[kSlots][sizeof(QZLiteral)] = {};
};

/// From the cache of the process.
data::IQZString* GetLiteral(const char* text, uint32_t length);
data::IQZString* GetLiteral(const char* text);
data::IQZString* GetEmptyLiteral();

} // namespace qzfoundation::impl
