#include "FoundationTest.h"

#include "foundation/data/MutableString.h"
#include "foundation/util/Encoding.h"

using namespace kelto_test;
using util::GetASCII;
using util::GetUTF8;

using Strings = FoundationTest;

static IQZMutableString* mutableOf(const char16_t* text)
{
    return MutableString::Create()->Insert(0, text);
}

static std::string format(const char* text, const auto&... arguments)
{
    return ToUTF8(impl::CreateFormatted(text, arguments...));
}

TEST_F(Strings, OfEveryKindAreEqualAndHashAlike)
{
    static const std::string kLong = std::string(100, 'a') + "b" + std::string(100, 'c');
    for (const char* text : {"", "u", "exactly 16 units", kLong.c_str()}) {
        IQZString* const kinds[] = {GetLiteral(text), UTF16String::Create(text),
                                    MutableString::Create()->Insert(0, GetLiteral(text))};
        for (const IQZString* left : kinds) {
            for (const IQZString* right : kinds)
                EXPECT_TRUE(left->Equals(right) && left->HashCode() == right->HashCode()) << text;
            EXPECT_STREQ(left->CString(), text);
            EXPECT_FALSE(left->Equals(GetLiteral("x")) || left->Equals(GetNil()) || left->Equals(nullptr));
        }
    }
    EXPECT_EQ(GetLiteral("")->HashCode(), 0u);
    EXPECT_EQ(GetLiteral("u")->HashCode(), 3u * (257 + 'u'));

    IQZString* middleChanged =
        MutableString::Create()->Insert(0, GetLiteral(kLong.c_str()))->Replace(100, 1, GetLiteral("x"));
    EXPECT_EQ(middleChanged->HashCode(), GetLiteral(kLong.c_str())->HashCode());
    EXPECT_FALSE(GetLiteral(kLong.c_str())->Equals(middleChanged));
}

TEST_F(Strings, DecodeUtf8Leniently)
{
    const std::pair<const char*, std::u16string> cases[] = {
        {"\xC3\xA9", u"\u00E9"},    {"\xE2\x82\xAC", u"\u20AC"},           {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xED\xA0\x80", {0xD800}}, {"\xF4\x90\x80\x80", u"\uFFFD"},       {"\xC3\x28", u"h"},
        {"\xA9", u"\u00A9"},        {"\xF8\x80\x80\x80\xAFx", u"\uFFFDx"}, {"\xFF\x80\x80\x80\x80\x80x", u"\uFFFDx"},
    };
    for (const auto& [bytes, units] : cases)
        EXPECT_EQ(unitsOf(UTF16String::Create(bytes)), units) << bytes;
    for (size_t index = 0; index < 4; ++index)
        EXPECT_STREQ(UTF16String::Create(cases[index].second.c_str())->CString(), cases[index].first);

    EXPECT_FAILURE(UTF16String::New("a\xE2"), "QZIllegalArgument: decode failed");
    EXPECT_EQ(unitsOf(FromUTF8("a\xE2").get()), u"a\uFFFD");

    char16_t units[2];
    uint32_t written = 0;
    EXPECT_EQ(GetUTF8()->Decode("a\xF0\x9F\x98\x80", 5, units, 2, written), 1u);
    EXPECT_EQ(written, 1u);
}

TEST_F(Strings, EncodeAsFarAsTheEncodingAndTheBufferGo)
{
    const IQZString* string = UTF16String::Create(u"a\u00E9b");
    char buffer[4];
    uint32_t used = 0;
    EXPECT_EQ(string->GetBytes(0, 3, GetASCII(), '?', buffer, 4, used), 3u);
    EXPECT_EQ(std::string(buffer, used), "a?b");
    EXPECT_EQ(string->GetBytes(1, 2, GetASCII(), 0, buffer, 4, used), 0u);
    EXPECT_EQ(string->GetBytes(0, 3, GetUTF8(), 0, nullptr, 0, used), 3u);
    EXPECT_EQ(used, 4u);
    EXPECT_FAILURE(string->CString(GetASCII()), "QZException: IQZString::CString failed");

    EXPECT_FALSE(string->GetCString(buffer, 3, GetUTF8()));
    EXPECT_STREQ(buffer, "a");
    EXPECT_FALSE(GetLiteral("abcd")->GetCString(buffer, 4, GetUTF8()));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_FAILURE(string->GetCString(buffer, 0, GetUTF8()), "QZIllegalArgument: length < 0");
    EXPECT_EQ(unitsOf(UTF16String::Create("\xE9", 1, GetASCII())), u"\u00E9");
    EXPECT_EQ(describe(GetASCII()) + describe(GetUTF8()), "US-ASCIIUTF-8");
}

TEST_F(Strings, ABuilderMovesToTheHeapAtItsLimitAndHandsItsBlockOver)
{
    impl::UTF16BuilderT<255> builder;
    builder.AppendASCII(std::string(255, 'a').c_str(), 255);
    EXPECT_FALSE(builder.IsOnHeap());
    builder.AppendASCII("\xE9", 1);
    EXPECT_EQ((builder.Capacity() + 1) * sizeof(char16_t) + sizeof(UTF16String), 1024u);

    EXPECT_EQ(unitsOf(builder.ToString().get()), std::u16string(255, 'a') + u"\uFFE9");
    EXPECT_EQ(builder.Length(), 0u);
    EXPECT_EQ(builder.Capacity(), 255u);
    EXPECT_FAILURE(builder.Reserve(0x7FFFFFFF), "QZOutOfMemory: Out of memory");

    impl::UTF8Builder bytes;
    impl::Format(bytes, "%S%@", u"\u00E9", UTF16String::Create(u"\u20AC"));
    EXPECT_STREQ(bytes.Text(), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(bytes.Capacity(), 511u);
}

TEST_F(Strings, AMutableOneIsEditedInPlace)
{
    EXPECT_EQ(describe(mutableOf(u"abcd")->Replace(1, 2, GetLiteral("12345"))), "a12345d");
    EXPECT_EQ(describe(mutableOf(u"abcd")->Replace(0, 3, GetLiteral("1"))), "1d");
    EXPECT_EQ(describe(mutableOf(u"abcd")->Delete(1, 2)->Insert(1, GetLiteral("xyz"), 1, 2)), "ayzd");
    EXPECT_EQ(describe(mutableOf(u" \t a b\r\n")->Trim()), "a b");
    EXPECT_EQ(describe(mutableOf(u"   ")->Trim()), "");
    EXPECT_EQ(describe(mutableOf(u"x")->Clear()->AppendBytes("\xC3\xA9", 2, GetUTF8())->AppendFormat("%d", {7})),
              "\u00E97");
    EXPECT_FAILURE(mutableOf(u"ab")->Insert(3, u"x"), "QZOutOfRange: Index out of bounds 3  [0:3]");

    IQZMutableString* string = mutableOf(u"a/b//c");
    EXPECT_EQ(string->IndexOf(GetLiteral("//"), 0, 5), (Range{3, 2}));
    EXPECT_EQ(string->IndexOf(GetLiteral("//"), 0, 4), (Range{-1, 0}));
    EXPECT_TRUE(string->StartsWith(GetLiteral("")) && string->EndsWith(GetLiteral("/c")));
    EXPECT_FALSE(string->StartsWith(GetLiteral("a/b//cd")) || string->EndsWith(GetLiteral("xa/b//c")));
    EXPECT_EQ(string->ReplaceAll(GetLiteral("/"), GetLiteral("//")), 3u);
    EXPECT_EQ(string->ReplaceAll(GetLiteral(""), GetLiteral("x")), 0u);
    EXPECT_EQ(describe(string->ToString().get()), "a//b////c");
    EXPECT_EQ(string->Length(), 0u);
}

TEST_F(Strings, AMutableOneCanBeGivenItself)
{
    IQZMutableString* string = mutableOf(u"ab");
    std::u16string expected = u"ab";
    for (int round = 0; round < 4; ++round) {
        string->Insert(1, string)->Insert(1, string->Chars(), string->Length())->AppendFormat("%@", {string});
        expected.insert(1, expected).insert(1, expected).append(expected);
    }
    EXPECT_EQ(unitsOf(string), expected);
}

TEST_F(Strings, AreFormatted)
{
    const std::pair<std::string, std::string> cases[] = {
        {format("a\nb%s", "\n"), "a\r\nb\n"},
        {format("100%% %"), "100% "},
        {format("%-5s|%5s|%.1s|%.s|%20S|", "ab", "ab", "ab", "ab", u"ab"),
         "ab   |   ab|a||" + std::string(18, ' ') + "ab|"},
        {format("%s %S %@ %& %p", nullptr, nullptr, nullptr, nullptr, nullptr), "(null) (null) (null) (null) (null)"},
        {format("%c%C", 0x1E9, 0x120AC), "\u00E9\u20AC"},
        {format("%04d %+i %02x %#X %o %u %hd", 7, 7, 10, 255, 8, -1, 65537), "0007 +7 0a 0XFF 10 4294967295 1"},
        {format("%d %ld", INT64_C(0x100000007), INT64_C(0x100000007)), "7 7"},
        {format("%lld %llu %d", INT64_MIN, UINT64_MAX, 1), "-9223372036854775808 18446744073709551615 1"},
        {format("%f %.2lf %g", 1.5, 1.5, 1.5), "1.500000 1.50 1.5"},
        {format("%#p", reinterpret_cast<void*>(0xAB)), "0xab"},
        {format("%& %@", GetBool(true), GetBool(true)), "qzfoundation::data::Bool true"},
        {format("%300d", 1), std::string(255, ' ')},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

TEST_F(Strings, ABadFormatIsRefused)
{
    EXPECT_FAILURE(format("%*d", 1), "QZIllegalArgument: '*' not supported as field width");
    EXPECT_FAILURE(format("%.*d", 1), "QZIllegalArgument: '*' not supported as field precision");
    EXPECT_FAILURE(format(nullptr), "QZNullPtr: ");
    for (const char* bad : {"%y", "%n", "%5", "%00000000000001d", "%99999999999d", "%s", "%@", "%f", "%d%d"})
        EXPECT_FAILURE(format(bad, 1), "QZIllegalArgument: Invalid format spec") << bad;
    EXPECT_EQ(format("%0000000000001d", 1), "1");
}
