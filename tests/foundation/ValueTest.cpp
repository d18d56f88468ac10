/*
 * Builds lists, maps, numbers, byte data and dates, changes or converts them, and compares the
 * outcome with results worked out by hand. Checks by value go through Equals, HashCode or the text
 * from describe, while comparing two object pointers asks whether both are the same object, which
 * tells sharing from copying. EXPECT_FAILURE makes a call that must fail, and later checks in the
 * same test confirm that the value did not change.
 */
#include "FoundationTest.h"

#include "foundation/data/MutableString.h"
#include "foundation/util/Date.h"

#include <cmath>

using namespace kelto_test;
using util::Date;

using Values = FoundationTest;

// Equal values need not come back as one object: 9 does and 10 does not. A test that counts
// references must therefore keep the pointer of a single call.
static IQZNumber* number(int64_t value)
{
    return Int::Create(value);
}

TEST_F(Values, AListIsEditedAndOwnsItsElements)
{
    IQZNumber* big = number(100);
    Ref<MutableList> list = MutableList::New(50);
    EXPECT_EQ(list->Capacity(), 0u);
    // Positions 0, 3 and 6 receive big, which takes its count from 1 to 4. The list reads 100, 1,
    // 2, 100, 4, 5, 100, 7, 8.
    for (int value = 0; value < 9; ++value)
        list->AddObject(value % 3 ? number(value) : big);
    EXPECT_EQ(list->Capacity(), 16u);
    EXPECT_EQ(big->RetainCount(), 4);

    const Ref<IQZList> before = util::CloneOf(list.get());
    // Removal goes by value and takes every match, leaving 1, 2, 4, 5, 7, 8. Two elements then go
    // from index 1, nil enters at 1, and big replaces the leading 1.
    list->RemoveObject(number(100));
    list->RemoveObjects(1, 2);
    list->InsertObject(1, GetNil());
    list->ReplaceObject(0, big);
    EXPECT_TRUE(list->Equals(listOf({number(100), GetNil(), number(5), number(7), number(8)})));
    EXPECT_EQ(before->Count(), 9u);
    EXPECT_FALSE(list->Equals(before.get()) || before->ContainsAll(list.get()));
    EXPECT_TRUE(before->ContainsAll(listOf({number(8), number(100)})));
    list = nullptr;
    // The copy still holds its three references, and the list gave back the one it had left.
    EXPECT_EQ(big->RetainCount(), 4);
}

TEST_F(Values, AListRefusesWhatDoesNotFitAndStaysAsItWas)
{
    MutableList* list = MutableList::Create();
    // Nil is an object that a list accepts; a null pointer is refused. A count of 1 stops short of
    // the null pointer.
    IQZType* const withNull[] = {GetNil(), nullptr};
    list->AddObjects(1, withNull);
    // The valid first element must not be added either: the description below still counts one.
    EXPECT_FAILURE(list->AddObjects(2, withNull), "QZNullPtr: ");
    EXPECT_FAILURE(list->ReplaceObject(0, nullptr), "QZNullPtr: ");
    EXPECT_FAILURE(list->InsertObject(2, GetNil()), "QZOutOfRange: Index out of bounds 2  [0:2]");
    EXPECT_FAILURE(list->RemoveObjects(0, 2), "QZOutOfRange: Index out of bounds 2  [0:1]");
    EXPECT_FAILURE(List::New(2, withNull), "QZNullPtr: ");
    EXPECT_THAT(describe(list), AllOf(StartsWith("<qzfoundation::data::MutableList 0x"),
                                      EndsWith("> { count = 1, values = (\r\n\t0 : null\r\n) }")));

    IQZIterator* elements = list->Iterator();
    EXPECT_EQ(elements->Next(), GetNil());
    EXPECT_FAILURE(elements->Next(), "QZIllegalState: current_ == limit_");
}

TEST_F(Values, AMapKeepsTheFirstKeyAsACopy)
{
    IQZMutableMap* map = MutableMap::Create();
    IQZMutableString* key = MutableString::Create()->Insert(0, u"a");
    map->Put(key, number(1));
    // The map holds a copy, so the entry is still found under "a".
    key->Insert(0, u"changed");
    map->AddIfAbsent(GetLiteral("a"), number(2));
    EXPECT_EQ(map->ObjectForKey(GetLiteral("a")), number(1));
    map->Put(GetLiteral("a"), number(3));
    // Replacing needs a key that is present; b is not, so the map stays at one entry.
    map->ReplaceValue(GetLiteral("b"), number(4));
    EXPECT_THAT(describe(map), EndsWith("> { count = 1, pairs = (\r\n\ta = 3\r\n) }"));
    EXPECT_TRUE(map->ContainsValue(number(3)) && !map->ContainsValue(number(1)));
    EXPECT_FAILURE(map->Put(nullptr, GetNil()), "QZNullPtr: ");

    IQZMap::PairIterator* pairs = map->Iterator();
    IQZMap::Pair pair{};
    pairs->Next(pair);
    // The second Put changed only the value, and the key is still the copy from the first one.
    EXPECT_NE(pair.key, GetLiteral("a"));
    EXPECT_FAILURE(pairs->Next(pair), "QZIllegalState: Iterator at end");

    // For a repeated key the first value wins, here 3, and the pair with a null value is left out.
    EXPECT_TRUE(
        map->Equals(Map::Create({GetLiteral("a"), number(3), GetLiteral("a"), number(4), GetLiteral("b"), nullptr})));
}

TEST_F(Values, MapsAreEqualWhateverTheirHistoryAndWithNullValues)
{
    IQZMutableMap* up = MutableMap::Create();
    IQZMutableMap* down = MutableMap::Create(500);
    for (int key = 0; key < 200; ++key) {
        up->Put(number(key), key % 2 ? nullptr : number(-key));
        // Stores the same pairs in reverse: at key 1 this puts 198 with -198, as up does at key
        // 198.
        down->Put(number(199 - key), key % 2 ? number(key - 199) : nullptr);
    }
    EXPECT_TRUE(up->Equals(down) && util::CloneOf(down)->Equals(up));
    down->Remove(number(1));
    // Both maps have 200 entries again and key 1 held null, so equality must tell a missing key
    // from a null value.
    down->Put(number(1000), nullptr);
    EXPECT_FALSE(up->Equals(down));
    down->RemoveAll();
    EXPECT_TRUE(down->Equals(Map::Create({})));
}

TEST_F(Values, TheTableDoublesAtThreeQuartersAndGoesByMixedHashes)
{
    // Three quarters of 8 is 6, so room for 7 takes 16 buckets.
    EXPECT_EQ(impl::HashMap(6).BucketCount(), 8u);
    EXPECT_EQ(impl::HashMap(7).BucketCount(), 16u);

    impl::HashMap table(0);
    for (int key = 1; key <= 7; ++key) {
        // Checked before each addition: six entries still fit, and the seventh doubles the table.
        EXPECT_EQ(table.BucketCount(), 8u);
        table.AddIfAbsent(number(key), nullptr);
    }
    EXPECT_EQ(table.BucketCount(), 16u);

    std::string order;
    IQZMap::Pair pair{};
    for (impl::HashMap::EntryIter pairs(table); pairs.HasNext(); order += describe(pair.key))
        pairs.Next(pair);
    EXPECT_EQ(order, "5731642");
}

TEST_F(Values, NumbersCompareAcrossKinds)
{
    EXPECT_EQ(number(9), number(9));
    EXPECT_NE(number(10), number(10));
    EXPECT_EQ(Double::Create(-0.0), GetIntZero());

    // -1 equals UINT64_MAX because their 64 bits are the same, and NaN equals NaN, unlike in plain
    // floating point.
    const std::tuple<IQZNumber*, IQZType*, bool> cases[] = {
        {number(10), number(10), true},          {number(-1), Uint::Create(UINT64_MAX), true},
        {number(1), Double::Create(1.0), true},  {Double::Create(NAN), Double::Create(NAN), true},
        {number(1), Double::Create(1.5), false}, {Double::Create(NAN), number(0), false},
        {number(1), GetBool(true), false},
    };
    for (const auto& [left, right, isEqual] : cases) {
        EXPECT_EQ(left->Equals(right), isEqual) << describe(left) << ' ' << describe(right);
        // Equal values with different hashes would miss each other as map keys.
        EXPECT_TRUE(!isEqual || left->HashCode() == right->HashCode()) << describe(left);
    }
    EXPECT_EQ(number(-5)->HashCode(), 5u);
    // Only the low 32 bits count.
    EXPECT_EQ(number(0x100000007)->HashCode(), 7u);
    EXPECT_EQ(Double::Create(-2.5)->HashCode(), 2u + 0x7FFFFFFF);
}

TEST_F(Values, NumbersConvertAndDescribeThemselves)
{
    EXPECT_EQ(describe(number(-0x100000000)), "-4294967296");
    EXPECT_EQ(describe(Uint::Create(UINT64_MAX)), "18446744073709551615");
    EXPECT_EQ(describe(Double::Create(1.5)), "1.500000");

    EXPECT_EQ(Double::Create(-2.9)->Int32Value(), -2);
    // 3e9 is too large for a signed 32-bit result, which then becomes the lowest value.
    EXPECT_EQ(Double::Create(3e9)->Int32Value(), INT32_MIN);
    EXPECT_EQ(Double::Create(3e9)->Uint32Value(), 3'000'000'000u);
    EXPECT_EQ(Double::Create(INFINITY)->Int64Value(), INT64_MIN);
    EXPECT_EQ(Double::Create(0x1.8p63)->Uint64Value(), 0xC000000000000000);
    EXPECT_EQ(Uint::Create(UINT64_MAX)->DoubleValue(), 0x1p64);
    EXPECT_TRUE(number(0x80000000)->Is64Bit() && !number(INT32_MIN)->Is64Bit() && !Uint::Create(UINT32_MAX)->Is64Bit());
}

TEST_F(Values, DataShowsItsEndsAndHashesItsStart)
{
    const std::string bytes = "0123456789abcdefXYZ-----";
    EXPECT_THAT(describe(dataOf(bytes)),
                EndsWith("> { length = 24, bytes = 0x30313233343536373839616263646566 ... 58595a2d2d2d2d2d}"));
    EXPECT_THAT(describe(dataOf(bytes.substr(0, 23))), EndsWith("64656658595a2d2d2d2d}"));
    // Only the first 16 bytes enter the hash, so equal hashes do not mean equal data.
    EXPECT_EQ(dataOf(bytes)->HashCode(), dataOf(bytes.substr(0, 16))->HashCode());
    // 0x61 * 16 + 0x62 = 0x672.
    EXPECT_EQ(dataOf("ab")->HashCode(), 0x672u);
    EXPECT_TRUE(dataOf(bytes)->Equals(dataOf(bytes)) && !dataOf(bytes)->Equals(dataOf(bytes.substr(0, 16))));

    base::HeapBlock block;
    // The object and its bytes share one block; with room for 4 bytes, a length of 5 is refused.
    block.Resize(sizeof(Data) + 4);
    EXPECT_FAILURE(Data::New(std::move(block), 5), StartsWith("QZOutOfRange"));
}

TEST_F(Values, ADateRoundsAwayFromZero)
{
    EXPECT_EQ(Date::Create(0.0015)->Milliseconds(), 2);
    // -1.5 ms becomes -2, where adding a half and rounding down would give -1.
    EXPECT_EQ(Date::Create(-0.0015)->Milliseconds(), -2);
    EXPECT_TRUE(Date::Create(1.5)->Equals(Date::Create(1.5)) && !Date::Create(NAN)->Equals(Date::Create(NAN)));

    // The day has two digits in every time zone; the C libraries differ on a single one.
    const std::time_t moment = 1'797'678'307;
    // The fraction is dropped, not rounded up, and 24 characters leave out the newline that ctime
    // appends.
    EXPECT_EQ(describe(Date::Create(moment + 0.9)), std::string(std::ctime(&moment), 24));
    // A year this far off does not fit the C calendar types, so the plain seconds are shown.
    EXPECT_EQ(describe(Date::Create(1e18)), "1000000000000000000.000000");
}
