// Work that falls apart into independent tasks, done on several threads while the calling thread keeps the order.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace platform {

/// How many threads a piece of work may use: as many as the machine has cores, within a limit that keeps the stacks
/// and buffers of a 32-bit process small beside its address space.
size_t workerCount();

/// Runs `task(worker, i)` once for each i below `count` on up to workerCount() threads (`worker` tells them apart, and
/// lies below that count). The tasks are taken in the order of i. A task that returns false, or throws, stops the
/// work: no task starts afterwards, and those that run are waited for.
///
/// Meanwhile the calling thread calls `done(i)` for each task that succeeded, in the order of i, and stops at the first
/// one that did not. The first exception that a task threw is thrown again on the calling thread. True when all tasks
/// succeeded.
///
/// With one task, where one thread is all there is, or when a task calls it, everything happens on the calling thread.
bool runInParallel(size_t count, const std::function<bool(size_t worker, size_t i)>& task,
                   const std::function<void(size_t i)>& done = {});

/// What the calling thread's file calls reach (its file-system redirection, and whether fileSystem() is the system's
/// own there), taken where one is made, for a thread that it starts to work for it: run() does the work with the same.
class ThreadReach {
public:
    ThreadReach();
    void run(const std::function<void()>& work) const;

private:
    bool m_isRedirectionOff;
    bool m_isUnwrapped;
};

/// The runs of several groups in one list: the first run of each group, then the second of each, and so on, so that
/// the runs that go side by side are of different groups.
template <class Run>
std::vector<Run> inRounds(std::vector<std::vector<Run>> runsOfGroups)
{
    std::vector<Run> runs;
    for (size_t round = 0, taken = 1; taken > 0; ++round) {
        taken = 0;
        for (std::vector<Run>& group : runsOfGroups) {
            if (round < group.size()) {
                runs.push_back(std::move(group[round]));
                ++taken;
            }
        }
    }
    return runs;
}

} // namespace platform
