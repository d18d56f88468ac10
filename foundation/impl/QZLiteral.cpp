#include "foundation/impl/QZLiteral.h"

#include "foundation/base/FatalError.h"
#include "foundation/util/Encoding.h"

#include <algorithm>

namespace qzfoundation::impl {
namespace {

constinit QZLiteralCache g_cache;

} // namespace

using namespace base;

bool QZASCIIWrapper::Equals(const IQZType* other) const
{
    const auto* wrapper = dynamic_cast<const QZASCIIWrapper*>(other);
    return wrapper ? wrapper->View() == View() : IQZString::Equals(other);
}

void QZASCIIWrapper::GetChars(char16_t* buffer, uint32_t start, uint32_t count) const
{
    CheckRange(start, count, m_length);
    CheckLength(buffer, count);
    std::copy_n(reinterpret_cast<const unsigned char*>(m_text) + start, count, buffer);
}

char16_t QZASCIIWrapper::CharAt(uint32_t index) const
{
    CheckIndex(index, m_length);
    return static_cast<unsigned char>(m_text[index]);
}

uint32_t QZASCIIWrapper::GetBytes(uint32_t start, uint32_t count, const util::IQZEncoding* encoding, char replacement,
                                  char* buffer, int32_t size, uint32_t& used) const
{
    if (!encoding || !encoding->IsASCIICompatible())
        return IQZString::GetBytes(start, count, encoding, replacement, buffer, size, used);
    CheckRange(start, count, m_length);
    CheckLength(buffer, size);
    used = buffer ? static_cast<uint32_t>(View().copy(buffer, std::min<uint32_t>(size, count), start)) : count;
    return used;
}

const char* QZASCIIWrapper::CString(const util::IQZEncoding* encoding) const
{
    return NotNull(encoding)->IsASCIICompatible() ? m_text : IQZString::CString(encoding);
}

QZLiteral* QZLiteralCache::Add(const char* text, uint32_t length)
{
    QZLiteral* literal = FindOrInsert(QZASCIIWrapper(text, length));
    if (!literal)
        FatalError("qzfoundation::impl::QZLiteralCache::Add", "Literal Cache overrun!");
    return literal;
}

QZLiteral* QZLiteralCache::FindOrInsert(const QZASCIIWrapper& wanted)
{
    uint32_t slot = wanted.HashCode() % kSlots;
    const thread::SpinLock::Scope lock(m_lock);
    for (; m_literals[slot]; slot = (slot + 1) % kSlots) {
        if (m_literals[slot]->View() == wanted.View())
            return m_literals[slot];
    }
    if (m_count >= kSlots / 4 * 3)
        return nullptr;
    ++m_count;
    m_literals[slot] = IQZType::MakeImmortal<QZLiteral>(m_storage[slot], wanted.CString(), wanted.Length());
    return m_literals[slot];
}

data::IQZString* GetLiteral(const char* text, uint32_t length)
{
    return g_cache.Add(text, length);
}

data::IQZString* GetLiteral(const char* text)
{
    return GetLiteral(text, static_cast<uint32_t>(std::string_view(text).size()));
}

data::IQZString* GetEmptyLiteral()
{
    return GetLiteral("");
}

} // namespace qzfoundation::impl
