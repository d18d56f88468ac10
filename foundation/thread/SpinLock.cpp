/*
 * Takes the lock with an atomic exchange; while another thread holds it, waits on plain reads,
 * which leave the word unwritten.
 */
#include "foundation/thread/SpinLock.h"

#include "platform/Runtime.h"

#include <thread>

namespace qzfoundation::thread {

void SpinLock::Lock()
{
    constexpr uint64_t kTurnsBeforeYielding = 32;
    while (m_word.exchange(1, std::memory_order_acquire) != 0) {
        for (uint64_t turn = 1; m_word.load(std::memory_order_relaxed) != 0; ++turn) {
            platform::pauseProcessor();
            // From the 33rd turn on.
            if (turn > kTurnsBeforeYielding)
                std::this_thread::yield();
        }
    }
}

} // namespace qzfoundation::thread
