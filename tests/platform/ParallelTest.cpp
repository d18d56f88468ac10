/*
 * Checks that runInParallel spreads numbered tasks over worker threads while it reports finished
 * ones to the caller in order, and that inRounds interleaves groups. The replaced global operator
 * new counts down a per-thread counter, which lets one test fail a chosen allocation on the
 * calling thread only. The tests make early tasks the slowest and gather what each task saw, then
 * compare it once the run has returned.
 */
#include "platform/Parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

/// When positive, the allocation of the calling thread that brings it to zero fails.
thread_local long t_allocationsBeforeFailure = 0;

// The whole test program allocates through these, so that a test can make an allocation fail where no fault of the
// system can be had on purpose. Every form of the plain allocation is replaced, so that each block goes back the way
// it came.
void* operator new(std::size_t size)
{
    // The counter rests at zero after the failure, so just one allocation fails and later ones
    // succeed. A value of 1 fails the very next one.
    if (t_allocationsBeforeFailure > 0 && --t_allocationsBeforeFailure == 0)
        throw std::bad_alloc();
    // malloc may return null for a size of 0, which would look like a lack of memory, so at least
    // one byte is requested.
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Goes through the counting form, so an armed failure reaches nothrow callers as a null
    // pointer.
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

namespace {

using platform::runInParallel;

/// Later tasks finish first, so that an order that is kept is not kept by chance.
void takeLongerForEarlier(size_t i, size_t count)
{
    // With a count of 200, task 0 sleeps 10 ms and task 199 sleeps 50 µs. The index must be below
    // the count, as the unsigned difference would wrap otherwise.
    std::this_thread::sleep_for(std::chrono::microseconds(50 * (count - i)));
}

TEST(Parallel, RunsEachTaskOnceOnSeveralThreadsAndHearsOfThemInOrderOnTheCallersThread)
{
    constexpr size_t kCount = 200;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::atomic<int>> runs(kCount);
    // Guards the two sets that the tasks fill. The list of heard tasks needs no lock as long as
    // the second callback runs on the calling thread, which the test checks too.
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::set<size_t> workers;
    std::vector<size_t> heard;
    bool heardElsewhere = false;

    const bool succeeded = runInParallel(
        kCount,
        [&](size_t worker, size_t i) {
            takeLongerForEarlier(i, kCount);
            ++runs[i];
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            workers.insert(worker);
            return true;
        },
        [&](size_t i) {
            heardElsewhere = heardElsewhere || std::this_thread::get_id() != caller;
            heard.push_back(i);
        });

    EXPECT_TRUE(succeeded);
    for (const auto& count : runs)
        EXPECT_EQ(count, 1);
    std::vector<size_t> inOrder(kCount);
    for (size_t i = 0; i < kCount; ++i)
        inOrder[i] = i;
    EXPECT_EQ(heard, inOrder);
    EXPECT_FALSE(heardElsewhere);
    // The caller runs no task itself; it only hears of them.
    EXPECT_EQ(threads.count(caller), 0u);
    // Each thread keeps one worker number, so a task may use that number to pick data that no
    // other thread touches at the same time.
    EXPECT_EQ(threads.size(), workers.size());
    EXPECT_LT(*workers.rbegin(), platform::workerCount());
    // A machine with one core has a single worker, so a second thread is not demanded there.
    EXPECT_TRUE(platform::workerCount() == 1 || threads.size() > 1);
}

TEST(Parallel, TakesAThreadForEachCoreWithinALimit)
{
    // hardware_concurrency returns 0 when the count is unknown, which is taken as one core.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(platform::workerCount(), std::min<size_t>(cores, sizeof(void*) < 8 ? 4 : 8));
}

TEST(Parallel, StopsAtAFailureAndHearsOfNothingFromThere)
{
    constexpr size_t kCount = 400;
    constexpr size_t kFailing = 37;
    std::atomic<size_t> started = 0;
    std::vector<size_t> heard;
    const bool succeeded = runInParallel(
        kCount,
        [&](size_t, size_t i) {
            ++started;
            takeLongerForEarlier(i, kCount);
            return i != kFailing;
        },
        [&](size_t i) { heard.push_back(i); });

    EXPECT_FALSE(succeeded);
    // Tasks 0 to 36 are reported even though later ones may have finished before them. Asserted,
    // since back() needs a list that is not empty.
    ASSERT_EQ(heard.size(), kFailing);
    EXPECT_EQ(heard.back(), kFailing - 1);
    EXPECT_LT(started, kCount); // what had not started by then never does
}

TEST(Parallel, ThrowsWhatATaskThrewOnTheCallersThread)
{
    const auto failing = [](size_t, size_t i) {
        if (i == 5)
            throw std::runtime_error("task 5");
        return true;
    };
    // The inner handler checks the message and throws again, so that the outer check sees the
    // type.
    EXPECT_THROW(
        {
            try {
                runInParallel(50, failing);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "task 5");
                throw;
            }
        },
        std::runtime_error);
}

// Memory for a thread may run out after other threads have started: in a process of 32 bits, the stacks of the threads
// take much of its space.
TEST(Parallel, DoesAllTheWorkWhenAThreadCannotBeHad)
{
    constexpr size_t kCount = 100;
    // Both callbacks are made before the counter is armed, so that building them does not use up
    // the countdown.
    const std::function<bool(size_t, size_t)> task = [&](size_t, size_t) { return true; };
    for (long failing = 1; failing <= 12; ++failing) {
        std::vector<size_t> heard;
        // Without the reserve, growing this list on the calling thread could be what fails,
        // instead of an allocation inside runInParallel.
        heard.reserve(kCount);
        const std::function<void(size_t)> done = [&](size_t i) { heard.push_back(i); };
        // Stays empty when bad_alloc came out, which is different from a run that returned false.
        std::optional<bool> succeeded;
        t_allocationsBeforeFailure = failing;
        try {
            succeeded = runInParallel(kCount, task, done);
        } catch (const std::bad_alloc&) {
        }
        // Disarmed before the checks, which may allocate; the run may have ended before the
        // countdown did.
        t_allocationsBeforeFailure = 0;
        if (succeeded) {
            EXPECT_TRUE(*succeeded) << failing;
            EXPECT_EQ(heard.size(), kCount) << failing;
        } else {
            // Running out of memory may reach the caller only before any task was reported. After
            // that the run has to finish with the threads it got.
            EXPECT_TRUE(heard.empty()) << "a failure after work had begun, at allocation " << failing;
        }
    }
}

TEST(Parallel, WorkThatATaskStartsStaysOnItsThread)
{
    std::atomic<bool> leftItsThread = false;
    EXPECT_TRUE(runInParallel(8, [&](size_t, size_t) {
        const std::thread::id own = std::this_thread::get_id();
        // The inner run has to stay on the thread of the outer task and use worker number 0.
        return runInParallel(8, [&](size_t worker, size_t) {
            leftItsThread = leftItsThread || worker != 0 || std::this_thread::get_id() != own;
            return true;
        });
    }));
    EXPECT_FALSE(leftItsThread);
}

TEST(Parallel, RunsOfSeveralGroupsTakeTurns)
{
    using Groups = std::vector<std::vector<std::string>>;
    // Each round takes the next entry of every group that still has one: a1 b1 c1, then a2 c2,
    // then a3.
    EXPECT_EQ(platform::inRounds(Groups{{"a1", "a2", "a3"}, {"b1"}, {}, {"c1", "c2"}}),
              (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2", "a3"}));
    EXPECT_TRUE(platform::inRounds(Groups{{}, {}}).empty());
}

} // namespace
