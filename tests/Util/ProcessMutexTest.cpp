#include "Util/ProcessMutex.h"

#include "support/ChildProcess.h"
#include "support/TestMachine.h"

#include <atomic>
#include <future>
#include <thread>

using namespace CORVANE_KELTO;
using namespace kelto_test;
using testing::HasSubstr;
using ProcessMutex = ContextTest;

static bool isFreeForOthers()
{
    return std::async(std::launch::async, [] { return platform::NamedMutex("KeltoProcessMutex").tryLock(); }).get();
}

TEST_F(ProcessMutex, HoldsOffASecondProcessUntilTheFirstIsDone)
{
    ChildProcess holder("lock");
    std::atomic<bool> entered = false;
    std::thread waiter([&] {
        const CKeltoProcessMutex lock("KeltoWaiting");
        entered = true;
    });
    while (!entered && logText().find("has locked in function: KeltoWaiting.") == std::string::npos)
        std::this_thread::yield();
    EXPECT_FALSE(entered);
    holder.finish();
    waiter.join();
}

TEST_F(ProcessMutex, IsReentrantAndHeldUntilTheOutermostRelease)
{
    {
        const CKeltoProcessMutex outer("outer");
        {
            const CKeltoProcessMutex inner("inner");
        }
        EXPECT_FALSE(isFreeForOthers());
    }
    EXPECT_TRUE(isFreeForOthers());
    EXPECT_THAT(logText(), Not(HasSubstr("has locked")));
}

TEST_F(ProcessMutex, SurvivesItsHolderBeingKilled)
{
    ChildProcess holder("lock");
    platform::NamedMutex mutex("KeltoProcessMutex");
    EXPECT_FALSE(mutex.tryLock());
    holder.kill();
    EXPECT_TRUE(mutex.tryLock());
}
