// Texts in memory that the library's caller owns.
#pragma once

#include <algorithm>
#include <string_view>

namespace CORVANE_KELTO {

/// Writes the text and a zero byte, cutting the text to `capacity` less one. A capacity of 0 writes nothing.
inline void copyStringToBuffer(char* destination, size_t capacity, std::string_view text)
{
    if (capacity > 0)
        *std::copy_n(text.data(), std::min(text.size(), capacity - 1), destination) = '\0';
}

/// The same for a field of a record.
template <size_t kCapacity>
void copyStringToBuffer(char (&field)[kCapacity], std::string_view text)
{
    copyStringToBuffer(field, kCapacity, text);
}

} // namespace CORVANE_KELTO
