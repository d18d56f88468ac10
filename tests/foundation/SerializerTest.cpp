#include "FoundationTest.h"

#include "foundation/io/Serializer.h"
#include "foundation/util/Date.h"
#include "support/RawPeer.h"

#include <Poco/NumberFormatter.h>

#include <cmath>

using namespace kelto_test;

struct Serializer : FoundationTest {
    /// As words of eight hexadecimal digits.
    std::string write(const IQZType* value)
    {
        channel->writes.clear();
        stream->Serialize(value);
        std::string words;
        for (const std::string& bytes : channel->writes) {
            channel->input += bytes;
            for (const uint8_t byte : bytes)
                words += (words.size() % 9 == 8 ? " " : "") + Poco::NumberFormatter::formatHex(byte, 2);
        }
        return words;
    }

    IQZType* read(const std::string& bytes)
    {
        channel->input = bytes;
        return stream->Deserialize();
    }

    MemoryChannel* channel = IQZType::AutoRelease(new MemoryChannel);
    io::IQZSerializer* stream = io::Serializer::Create(channel, channel);
};

TEST_F(Serializer, WritesEachKindToTheByteAndReadsItBack)
{
    const char16_t lone[] = {0xD800, 0};
    const std::pair<IQZType*, const char*> cases[] = {
        {GetNil(), "00000000"},
        {GetBool(true), "00000002 00000001"},
        {GetBool(false), "00000002 00000000"},
        {Int::Create(300), "00000001 0000012C"},
        {Int::Create(-1), "00000001 FFFFFFFF"},
        {Int::Create(INT32_MIN), "00000001 80000000"},
        {Int::Create(0x100000000), "00000008 00000001 00000000"},
        {Int::Create(-0x80000001LL), "00000008 FFFFFFFF 7FFFFFFF"},
        {Uint::Create(0x7FFFFFFF), "00000001 7FFFFFFF"},
        {Uint::Create(0x80000000), "00000008 00000000 80000000"},
        {Uint::Create(UINT64_MAX), "00000008 FFFFFFFF FFFFFFFF"},
        {Double::Create(1.0), "00000003 3FF00000 00000000"},
        {Double::Create(-2.5), "00000003 C0040000 00000000"},
        {Double::Create(0.1), "00000003 3FB99999 9999999A"},
        {Double::Create(0x1.8p-1023), "00000003 00080000 00000000"},
        {Double::Create(-INFINITY), "00000003 FFF00000 00000000"},
        {util::Date::Create(1.5), "00000009 00000000 000005DC"},
        {util::Date::Create(-0.001), "00000009 FFFFFFFF FFFFFFFF"},
        {GetLiteral("abc"), "00000004 00000003 61626300"},
        {GetLiteral(""), "00000004 00000000"},
        {GetLiteral("abcd"), "00000004 00000004 61626364"},
        {UTF16String::Create(lone), "00000004 00000003 EDA08000"},
        {dataOf({1, 0, 2, 3, 4}), "00000005 00000005 01000203 04000000"},
        {dataOf(""), "00000005 00000000"},
        {listOf({}), "00000006 00000000"},
        {listOf({listOf({GetNil()}), GetIntZero()}), "00000006 00000002 00000006 00000001 00000000 00000001 00000000"},
        {Map::Create({GetLiteral("a"), GetBool(true)}),
         "00000007 00000001 00000004 00000001 61000000 00000002 00000001"},
    };
    channel->piece = 3;
    for (const auto& [value, words] : cases) {
        EXPECT_EQ(write(value), words);
        EXPECT_TRUE(stream->Deserialize()->Equals(value)) << words;
        EXPECT_EQ(channel->input, "") << words;
    }
}

TEST_F(Serializer, SomeValuesComeBackAsTheirNearest)
{
    EXPECT_EQ(write(Double::Create(0x1p-1030)), "00000003 00000000 00000000");
    EXPECT_EQ(stream->Deserialize(), GetIntZero());
    EXPECT_EQ(write(Double::Create(NAN)), "00000003 7FF80000 00000000");
    EXPECT_TRUE(stream->Deserialize()->Equals(Double::Create(INFINITY)));

    EXPECT_EQ(read(wire::word(2) + wire::word(7)), GetBool(true));
    const std::string twice = wire::map({wire::text("a"), wire::integer(1), wire::text("a"), wire::integer(2)});
    EXPECT_TRUE(read(twice)->Equals(Map::Create({GetLiteral("a"), Int::Create(1)})));
}

TEST_F(Serializer, CarriesValuesBeyondItsBuffers)
{
    for (const size_t size : {511, 512, 513, 16384, 100001}) {
        const std::string bytes = std::string(size - 2, 'x') + "\xC3\xA9";
        IQZType* value = listOf({UTF16String::Create(bytes.c_str()), dataOf(bytes), GetNil()});
        write(value);
        EXPECT_TRUE(stream->Deserialize()->Equals(value)) << size;
    }
}

TEST_F(Serializer, RefusesWhatItCannotCarry)
{
    EXPECT_FAILURE(io::Serializer::New(channel, nullptr), "QZNullPtr: ");
    EXPECT_FAILURE(write(nullptr), "QZNullPtr: ");
    EXPECT_FAILURE(write(channel),
                   StartsWith("QZIllegalArgument: QZSerialize unknown Type: <kelto_test::MemoryChannel 0x"));

    using wire::word;
    const std::pair<std::string, const char*> cases[] = {
        {word(10), "QZException: qzfoundation::io::Serializer::InternalDeserialize: Unknown type id: 10"},
        {word(-2), "QZException: qzfoundation::io::Serializer::InternalDeserialize: Unknown type id: -2"},
        {word(6) + word(-1), "QZIllegalArgument: size < 0"},
        {word(7) + word(-1), "QZIllegalArgument: size < 0"},
        {word(4) + word(3), "QZEndOfFile: <End Of File>"},
        {word(4) + word(3) + "abc", "QZEndOfFile: <End Of File>"},
        {wire::text("\xE2"), "QZIllegalArgument: decode failed"},
        {word(4) + word(0xFFFFFFFD), "QZOutOfMemory: Out of memory"},
        {word(5) + word(0xFFFFFFFF), "QZOutOfMemory: Out of memory"},
    };
    for (const auto& bad : cases)
        EXPECT_FAILURE(read(bad.first), bad.second);
}

TEST_F(Serializer, TakesMemoryOnlyAsBytesArrive)
{
    // String, data, list and map, each announcing two thousand million and sending 40,000 zeros.
    for (const uint32_t type : {4, 5, 6, 7}) {
        channel->reads.clear();
        EXPECT_FAILURE(read(wire::word(type) + wire::word(2'000'000'000) + std::string(40'000, '\0')),
                       "QZEndOfFile: <End Of File>");
        EXPECT_LE(*std::max_element(channel->reads.begin(), channel->reads.end()), 40'000) << type;
    }
}

TEST_F(Serializer, BoundsTheNesting)
{
    const auto nested = [](int levels, uint32_t type) {
        std::string bytes;
        for (int level = 0; level < levels; ++level)
            bytes += wire::word(type) + wire::word(1);
        return bytes + std::string(4 * (levels + 1), '\0');
    };
    for (const uint32_t type : {6, 7}) {
        read(nested(io::Serializer::kMaxNesting, type));
        for (const int levels : {io::Serializer::kMaxNesting + 1, 100'000})
            EXPECT_FAILURE(read(nested(levels, type)),
                           AllOf(StartsWith("QZIllegalArgument"), HasSubstr("Nested deeper")));
    }
}
