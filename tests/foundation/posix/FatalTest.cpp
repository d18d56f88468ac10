/*
 * Checks what the process prints when it dies of a fatal error. Each death test runs its statement
 * in a child process and matches the error output against a pattern.
 */
#include "../FoundationTest.h"

#include "foundation/base/FatalError.h"
#include "foundation/thread/Monitor.h"

using namespace kelto_test;

TEST(FatalDeathTest, TheLiteralCacheTakes768Texts)
{
    std::vector<std::string> texts(768);
    const auto cache = std::make_unique<impl::QZLiteralCache>();
    for (size_t index = 0; index < texts.size(); ++index) {
        texts[index] = std::to_string(index);
        cache->Add(texts[index].c_str(), texts[index].size());
    }
    // "767" is already cached and takes no new place; "768" would be the 769th text.
    cache->Add("767", 3);
    EXPECT_DEATH(cache->Add("768", 3),
                 "FATAL Fatal error in qzfoundation::impl::QZLiteralCache::Add\r\n - Literal Cache overrun!");
}

TEST(FatalDeathTest, TheLastLineNamesTheKindOfException)
{
    EXPECT_DEATH(
        thread::QZSynchronized(nullptr).Notify(),
        "Fatal error in qzfoundation::thread::QZSynchronized::Notify\r\nqzfoundation::base::QZNullPtr: \r\nTrace: ");
    EXPECT_DEATH(base::FatalOnException("f", [] { throw std::range_error("why"); }),
                 "Fatal error in f\r\nstd::range_error - why");
    // A thrown int has neither a type line nor a message to check, so only the heading is matched.
    EXPECT_DEATH(base::FatalOnException("f", [] { throw 1; }), "Fatal error in f\r\n");
}
