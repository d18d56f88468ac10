// How texts, lists and counts reach the caller's memory. kelto.h states the rules.
#pragma once

#include "Records/Status.h"
#include "Util/Log.h"
#include "Util/TextBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace CORVANE_KELTO {

/// The last three arguments of a text getter.
struct STextAnswer {
    uint32_t size;
    char* buffer;
    uint32_t* length;

    /// False when the caller has given no place for an answer.
    bool isWanted() const { return buffer || length; }
    int give(const std::string& text) const;
    /// For a text that could not be fetched. Returns `status`.
    int fail(int status) const;
};

/// Writes the whole text, or nothing.
int giveText(const std::string& text, uint32_t size, char* buffer);

/// Writes the whole list, or nothing.
template <class Entry>
int giveList(const std::vector<Entry>& list, uint32_t capacity, Entry* array)
{
    if (list.size() > capacity)
        return kBufferTooSmall;
    std::copy(list.begin(), list.end(), array);
    return kOk;
}

/// `fetch` fills a std::vector and returns a status.
template <class Entry, class Fetch>
int fetchList(uint32_t capacity, Entry* array, const Fetch& fetch)
{
    std::vector<Entry> list;
    KELTO_PASS(fetch(list));
    return giveList(list, capacity, array);
}

/// `fetch` fills an int and returns a status. The caller's number is written only on success.
template <class Fetch>
int fetchNumber(int32_t* number, const Fetch& fetch)
{
    int value = 0;
    KELTO_PASS(fetch(value));
    *number = value;
    return kOk;
}

} // namespace CORVANE_KELTO
