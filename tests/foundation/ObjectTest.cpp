#include "FoundationTest.h"

#include "foundation/impl/AbstractLog.h"
#include "foundation/win32/LocalAllocator.h"

#include <numeric>
#include <thread>

using namespace kelto_test;
using namespace qzfoundation::base;

/// Notes its number when it is destroyed.
struct Probe final : IQZType {
    Probe(std::vector<int>& destroyedSoFar, int own) : destroyed(destroyedSoFar), number(own) {}
    ~Probe() override
    {
        destroyed.push_back(number);
        AutoRelease(passedOn);
    }

    std::vector<int>& destroyed;
    int number;
    IQZType* passedOn = nullptr;
};

struct Objects : testing::Test {
    Probe* pooled(int number) { return IQZType::AutoRelease(new Probe(destroyed, number)); }

    std::vector<int> destroyed;
};

TEST_F(Objects, LiveUntilTheLastReferenceGoesUnlessImmortal)
{
    Probe* probe = IQZType::Retain(new Probe(destroyed, 1));
    EXPECT_THAT(describe(probe), StartsWith("<Probe 0x"));
    IQZType::Release(probe);
    EXPECT_TRUE(destroyed.empty());
    IQZType::Release(probe);
    EXPECT_THAT(destroyed, ElementsAre(1));

    IQZType::Release(IQZType::AutoRelease(GetNil()));
    EXPECT_EQ(IQZType::Retain(GetNil())->RetainCount(), IQZType::kImmortal);
    IQZType::Release(IQZType::AutoRelease(IQZType::Retain<IQZType>(nullptr)));
}

TEST_F(Objects, APoolReleasesItsNewestBlockFirst)
{
    IQZAutoReleasePool* pool = AutoReleasePool::Create();
    for (int number = 0; number < 129; ++number)
        pooled(number);
    EXPECT_EQ(AutoReleasePool::Current()->Count(), 129u);
    pool->Close();

    std::vector<int> expected(129);
    std::iota(expected.begin(), expected.end(), 0);
    std::rotate(expected.begin(), expected.begin() + 127, expected.end());
    EXPECT_EQ(destroyed, expected);
}

TEST_F(Objects, ClosingAPoolClosesThoseInsideItAndTheOutermostStays)
{
    IQZAutoReleasePool* outer = AutoReleasePool::Create();
    pooled(1)->passedOn = new Probe(destroyed, 4);
    EXPECT_NE(AutoReleasePool::Create(), outer);
    pooled(2);
    AutoReleasePool::Create();
    pooled(3);
    outer->Close();
    EXPECT_THAT(destroyed, ElementsAre(3, 2, 1, 4));

    EXPECT_EQ(AutoReleasePool::Create(), outer);
    outer->Close();
}

TEST_F(Objects, AThreadsPoolsAreDrainedWhenItEnds)
{
    std::thread([&] {
        AutoReleasePool::Create();
        pooled(1)->passedOn = new Probe(destroyed, 3);
        AutoReleasePool::Create();
        pooled(2);
    }).join();
    EXPECT_THAT(destroyed, ElementsAre(2, 1, 3));
}

TEST_F(Objects, WithoutAPoolAnObjectLeaksAndTheLogSaysSo)
{
    Probe* probe = nullptr;
    testing::internal::CaptureStderr();
    std::thread([&] { probe = pooled(1); }).join();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr(" : ERROR *** IQZAutoReleasePool: Object "));
    EXPECT_THAT(log, HasSubstr(" of class Probe autoreleased with no pool in place - just leaking"));
    EXPECT_TRUE(destroyed.empty());
    IQZType::Release(probe);
}

TEST(Checks, NameWhatIsWrong)
{
    EXPECT_FAILURE(CheckRange(2, 5, 4), "QZOutOfRange: Index out of bounds 7  [0:4]");
    EXPECT_FAILURE(CheckRange(6, 0, 4), "QZOutOfRange: Index out of bounds 6  [0:4]");
    EXPECT_FAILURE(CheckRange(2, -1, 4), StartsWith("QZOutOfRange"));
    EXPECT_FAILURE(CheckIndex(-1, 4), "QZOutOfRange: Index out of bounds -1  [0:4]");
    EXPECT_FAILURE(CheckLength("", -1), "QZIllegalArgument: length < 0");
    EXPECT_FAILURE(CheckLength(nullptr, 3), "QZNullPtr: ");
    EXPECT_FAILURE(CheckSize(-1), "QZIllegalArgument: size < 0");
    EXPECT_FAILURE(Cast<IQZString>(GetNil()),
                   "QZBadCast: Cannot cast <qzfoundation::data::Nil> to <qzfoundation::data::IQZString>");
    CheckLength(nullptr, 0);
    CheckRange(4, 0, 4);
}

TEST(Allocators, GiveZerosAndResizeAsTheyCan)
{
    for (IQZAllocator* allocator : {Malloc::Get(), WinVMAlloc::Get(), win32::LocalAllocator::Get()}) {
        auto* block = static_cast<char*>(allocator->Allocate(5000));
        EXPECT_EQ(std::string(block, 5000), std::string(5000, '\0'));
        allocator->Free(block);
        allocator->Free(nullptr);
    }
    EXPECT_EQ(Malloc::Get()->Reallocate(Malloc::Get()->Reallocate(nullptr, 8), 0), nullptr);

    auto* page = static_cast<char*>(WinVMAlloc::Get()->Allocate(0));
    page[100] = 1;
    EXPECT_FAILURE(WinVMAlloc::Get()->Reallocate(page, 8),
                   "QZUnsupportedOperation: qzfoundation::base::WinVMAlloc::Reallocate");
    WinVMAlloc::Get()->Free(page);
    EXPECT_FAILURE(WinVMAlloc::Get()->Allocate(SIZE_MAX - 0xFFFF),
                   StartsWith("QZSysError: VirtualAlloc(size = ffff0000) failed <"));

    IQZAllocator* local = win32::LocalAllocator::Get();
    void* block = local->Allocate(64);
    EXPECT_EQ(local->Reallocate(block, 32), block);
    EXPECT_FAILURE(local->Reallocate(block, 1 << 30), "QZOutOfMemory: Out of memory");
    local->Free(block);
}

/// `caller` is the address to which the deepest call would have returned.
[[gnu::noinline]] static void throwAtDepth(int depth, void*& caller)
{
    caller = __builtin_return_address(0);
    if (depth == 0)
        throw QZException(GetLiteral("deep"));
    if (depth > 0)
        throwAtDepth(depth - 1, caller);
}

TEST(Exceptions, CarryTheStackFromTheFunctionThatThrew)
{
    void* caller = nullptr;
    try {
        throwAtDepth(40, caller);
        FAIL();
    } catch (const IQZException& error) {
        ASSERT_EQ(error.GetBackTrace()->Frames().size(), 32u);
        // Frame 0 lies in the deepest call, at the throw; every further one at the recursion.
        EXPECT_NE(error.GetBackTrace()->Frames()[0], caller);
        EXPECT_EQ(error.GetBackTrace()->Frames()[1], caller);
        EXPECT_THAT(describe(error.GetBackTrace()),
                    AllOf(StartsWith("   1 0x"), HasSubstr("\r\n  32 0x"), EndsWith("\r\n")));
    }
}

TEST(Log, WritesStampedLinesUpToItsLevel)
{
    testing::internal::CaptureStderr();
    util::LogAt(util::kDebug, "unseen");
    util::LogAt(util::kInfo, "%S %s", u"\u00E9", std::string(2000, 'x').c_str());
    util::GetLog()->LogObject(util::kWarn, GetBool(true));
    QZIllegalState(GetLiteral("why")).Log(util::kError);
    std::string log = testing::internal::GetCapturedStderr();

    std::erase(log, '\r');
    std::replace_if(
        log.begin(), log.end(), [](char c) { return c >= '0' && c <= '9'; }, '0');
    const std::string stamp = "0000-00-00 00:00:00:000 : ";
    EXPECT_THAT(log, StartsWith(stamp + "INFO  \xC3\xA9 " + std::string(2000, 'x') + "\n" + stamp + "WARN  true\n" +
                                stamp + "ERROR qzfoundation::base::QZIllegalState: why\nTrace:    0 0x"));
    EXPECT_THAT(describe(util::GetLog()), EndsWith("> { level = INFO }"));
    EXPECT_STREQ(impl::AbstractLog::LevelName(7), "");
    EXPECT_STREQ(impl::AbstractLog::LevelName(-2), "");
}

TEST(Literals, AreOneObjectForEachText)
{
    static const char kCopy[] = "srcPath";
    IQZString* literal = GetLiteral("srcPath", 7);
    EXPECT_EQ(GetLiteral(kCopy), literal);
    EXPECT_NE(GetLiteral("srcPat"), literal);
    EXPECT_TRUE(literal->IsImmortal());
}

TEST(Literals, AreFoundAgainWhenTheirSlotsCollideAndWrapAround)
{
    std::vector<std::string> texts;
    for (int number = 0; texts.size() < 3; ++number) {
        const std::string text = std::to_string(number);
        if (UTF16String::New(text.c_str())->HashCode() % 1024 == 1023)
            texts.push_back(text);
    }
    const auto cache = std::make_unique<impl::QZLiteralCache>();
    const auto add = [&](int index) { return cache->Add(texts[index].c_str(), texts[index].size()); };
    const impl::QZLiteral* literals[] = {add(0), add(1), add(2)};
    EXPECT_EQ(literals[0] - literals[1], 1023);
    EXPECT_EQ(literals[2] - literals[1], 1);
    EXPECT_THAT(literals, ElementsAre(add(0), add(1), add(2)));
}
