#pragma once

#include <kelto/types.h>

#include <array>
#include <cstddef>

namespace CORVANE_KELTO {

/// While one lives, the progress that this thread reports never goes back: a step that would report less than an
/// earlier one of the same phase reports nothing. The outermost one on a thread begins a new operation, so that an
/// install that is run a second time goes on from where the first run stopped.
class CProgressRun {
public:
    CProgressRun()
    {
        if (t_depth++ == 0)
            t_highest.fill(0);
    }
    ~CProgressRun() { --t_depth; }
    CProgressRun(const CProgressRun&) = delete;
    CProgressRun& operator=(const CProgressRun&) = delete;

    static bool admits(KeltoPhase phase, int percent)
    {
        if (t_depth == 0)
            return true;
        int& highest = t_highest[static_cast<size_t>(phase) % t_highest.size()];
        if (percent < highest)
            return false;
        highest = percent;
        return true;
    }

private:
    static inline thread_local int t_depth = 0;
    static inline thread_local std::array<int, 8> t_highest{};
};

} // namespace CORVANE_KELTO
