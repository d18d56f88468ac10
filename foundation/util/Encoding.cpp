/*
 * Converts between UTF-16 units and the bytes of ASCII or UTF-8. The length methods run the same
 * loops as a real conversion, with no buffer and no limit, so a count and the conversion after it
 * agree. Each loop returns what it consumed and sets `written` to what it produced; a caller has
 * to compare the first with its input to learn whether all was converted.
 */
#include "foundation/util/Encoding.h"

#include "foundation/impl/QZLiteral.h"

#include <algorithm>
#include <bit>

namespace qzfoundation::util {

uint32_t IQZEncoding::EncodedLength(const char16_t* units, uint32_t count, char replacement) const
{
    uint32_t written = 0;
    // The consumed amount is dropped here: with a replacement of 0, the length covers just the
    // units before the first one lacking.
    Encode(units, count, replacement, nullptr, kNoLimit, written);
    return written;
}

uint32_t IQZEncoding::DecodedLength(const char* bytes, uint32_t length) const
{
    uint32_t written = 0;
    Decode(bytes, length, nullptr, kNoLimit, written);
    return written;
}

class ASCII final : public IQZEncoding {
public:
    uint32_t Encode(const char16_t* units, uint32_t count, char replacement, char* buffer, uint32_t size,
                    uint32_t& written) const override
    {
        // One unit makes one byte, so `written` also serves as the count of units consumed.
        for (written = 0; written < count && (!buffer || written < size); ++written) {
            const bool isLacking = units[written] > MaxCodePoint();
            if (isLacking && replacement == 0)
                break;
            if (buffer)
                buffer[written] = isLacking ? replacement : static_cast<char>(units[written]);
        }
        return written;
    }

    uint32_t Decode(const char* bytes, uint32_t length, char16_t* buffer, uint32_t capacity,
                    uint32_t& written) const override
    {
        written = buffer ? std::min(length, capacity) : length;
        // Read as unsigned, byte 0xE9 becomes unit 0x00E9; a signed char would be extended to
        // 0xFFE9.
        if (buffer)
            std::copy_n(reinterpret_cast<const unsigned char*>(bytes), written, buffer);
        return written;
    }

    uint32_t MaxEncodedLength(uint32_t count) const override { return count; }
    bool IsASCIICompatible() const override { return true; }
    bool CanEncodeAll() const override { return false; }
    uint32_t MaxCodePoint() const override { return 127; }
    data::IQZString* Name() const override { return impl::GetLiteral("US-ASCII"); }
};

class UTF8 final : public IQZEncoding {
public:
    uint32_t Encode(const char16_t* units, uint32_t count, char, char* buffer, uint32_t size,
                    uint32_t& written) const override
    {
        uint32_t consumed = 0;
        for (written = 0; consumed < count;) {
            uint32_t point = units[consumed];
            const bool isPair = IsHighSurrogate(point) && consumed + 1 < count && IsLowSurrogate(units[consumed + 1]);
            // The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            if (isPair)
                point = kFirstPair + ((point & 0x3FF) << 10) + (units[consumed + 1] & 0x3FF);

            const uint32_t length = point < 0x80 ? 1 : point < 0x800 ? 2 : point < kFirstPair ? 3 : 4;
            // A sequence goes in whole or not at all. `written` never passes `size`, so the
            // subtraction can't wrap.
            if (buffer && length > size - written)
                break;
            if (buffer)
                WriteSequence(point, length, buffer + written);
            written += length;
            consumed += isPair ? 2 : 1;
        }
        return consumed;
    }

    uint32_t Decode(const char* bytes, uint32_t length, char16_t* buffer, uint32_t capacity,
                    uint32_t& written) const override
    {
        uint32_t consumed = 0;
        for (written = 0; consumed < length;) {
            const auto* sequence = reinterpret_cast<const uint8_t*>(bytes) + consumed;
            // The leading one bits of the first byte tell the length: 0xE2 has three. ASCII has
            // none and is raised to 1, so that the loop always advances; 0xFF has eight and is cut
            // to 6.
            const uint32_t size = std::clamp(std::countl_one(sequence[0]), 1, 6);
            // A sequence cut off by the end of the input stays unconsumed, so a caller can pass it
            // again with the bytes that follow.
            if (size > length - consumed)
                break;

            const uint32_t point = ReadSequence(sequence, size);
            const uint32_t count = point < kFirstPair ? 1 : 2;
            if (buffer && count > capacity - written)
                break;
            if (buffer)
                WriteUnits(point, buffer + written);
            written += count;
            consumed += size;
        }
        return consumed;
    }

    // The worst case is three bytes for one unit; a pair takes four for its two.
    uint32_t MaxEncodedLength(uint32_t count) const override { return 3 * count; }
    bool IsASCIICompatible() const override { return true; }
    bool CanEncodeAll() const override { return true; }
    uint32_t MaxCodePoint() const override { return 0x10FFFF; }
    data::IQZString* Name() const override { return impl::GetLiteral("UTF-8"); }

private:
    /// The first code point that takes two units.
    static constexpr uint32_t kFirstPair = 0x10000;

    static bool IsLowSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

    static void WriteSequence(uint32_t point, uint32_t length, char* sequence)
    {
        constexpr uint8_t kLeadMarkers[] = {0x00, 0xC0, 0xE0, 0xF0};
        // Fills from the last byte back, six bits at a time, and leaves the top bits for the lead:
        // 0x20AC gives AC, then 82, then E2.
        for (uint32_t i = length - 1; i > 0; --i, point >>= 6)
            sequence[i] = static_cast<char>(0x80 | (point & 0x3F));
        sequence[0] = static_cast<char>(kLeadMarkers[length - 1] | point);
    }

    uint32_t ReadSequence(const uint8_t* sequence, uint32_t size) const
    {
        // What the marker bits of a well-formed sequence add up to.
        constexpr uint32_t kMarkerSums[] = {0, 0x3080, 0xE2080, 0x3C82080};
        // Sequences of five or six bytes are consumed whole and become one replacement character.
        if (size > std::size(kMarkerSums))
            return kReplacementCharacter;
        uint32_t sum = 0;
        for (uint32_t i = 0; i < size; ++i)
            sum = (sum << 6) + sequence[i];
        // For E2 82 AC the sum is 0xE412C, and less 0xE2080 that is 0x20AC. Wrong continuation
        // bytes can take it below zero; C0 00 wraps to 0xFFFFFF80, which the next line turns into
        // the replacement character.
        const uint32_t point = sum - kMarkerSums[size - 1];
        return point <= MaxCodePoint() ? point : kReplacementCharacter;
    }

    static void WriteUnits(uint32_t point, char16_t* units)
    {
        if (point < kFirstPair) {
            units[0] = static_cast<char16_t>(point);
            return;
        }
        units[0] = static_cast<char16_t>(0xD800 + ((point - kFirstPair) >> 10));
        // Needs no subtraction, since the low ten bits of 0x10000 are zero.
        units[1] = static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    }
};

IQZEncoding* GetASCII()
{
    return Singleton<ASCII>();
}

IQZEncoding* GetUTF8()
{
    return Singleton<UTF8>();
}

IQZEncoding* GetDefaultEncoding()
{
    return GetUTF8();
}

} // namespace qzfoundation::util
