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

    /// Tells `function`, when there is one, the percentage of the innermost stretch on the caller's scale, unless that
    /// would go back.
    static void report(KeltoProgressFn function, void* context, KeltoPhase phase, int percent)
    {
        percent = CStretch::onCallersScale(percent);
        if (function && admits(phase, percent))
            function(context, phase, percent);
    }

    /// While one lives, what this thread reports from 0 to 100 is `base` to `base + weight` of the stretch around it.
    /// An operation that runs once for each of several users gives each its stretch of the one scale.
    class CStretch {
    public:
        CStretch(int base, int weight) : m_base(base), m_weight(weight), m_outer(t_innermost) { t_innermost = this; }
        ~CStretch() { t_innermost = m_outer; }
        CStretch(const CStretch&) = delete;
        CStretch& operator=(const CStretch&) = delete;

        /// The `i`th of `count` equal stretches of the scale around it.
        static CStretch share(size_t i, size_t count)
        {
            const int base = static_cast<int>(100 * i / count);
            return {base, static_cast<int>(100 * (i + 1) / count) - base};
        }

        static int onCallersScale(int percent)
        {
            for (const CStretch* stretch = t_innermost; stretch; stretch = stretch->m_outer)
                percent = stretch->m_base + stretch->m_weight * percent / 100;
            return percent;
        }

    private:
        static inline thread_local const CStretch* t_innermost = nullptr;
        int m_base;
        int m_weight;
        const CStretch* m_outer;
    };

private:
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

    static inline thread_local int t_depth = 0;
    static inline thread_local std::array<int, 8> t_highest{};
};

} // namespace CORVANE_KELTO
