#pragma once

#include "Util/ProgressRun.h"

#include <kelto/types.h>

#include <cstddef>

namespace CORVANE_KELTO {

/// The stretch of the caller's progress scale that one step has been given.
class CProgress {
public:
    /// `callbacks` is either kind of table, or null.
    template <class Callbacks>
    CProgress(const Callbacks* callbacks, KeltoPhase phase, int base, int weight)
        : m_function(callbacks ? callbacks->progress : nullptr), m_context(callbacks ? callbacks->context : nullptr),
          m_phase(phase), m_base(base), m_weight(weight)
    {}

    /// Reports that `done` of `total` is done.
    void report(size_t done, size_t total = 100) const
    {
        CProgressRun::report(m_function, m_context, m_phase, m_base + share(done, total));
    }

    void finish() const { report(100); }

    /// A part of this stretch; both numbers are percentages of it.
    CProgress part(size_t start, size_t width) const
    {
        CProgress result = *this;
        result.m_base += share(start, 100);
        result.m_weight = share(width, 100);
        return result;
    }

private:
    int share(size_t done, size_t total) const
    {
        return static_cast<int>(m_weight * static_cast<long long>(done) / static_cast<long long>(total));
    }

    KeltoProgressFn m_function;
    void* m_context;
    KeltoPhase m_phase;
    int m_base;
    int m_weight;
};

} // namespace CORVANE_KELTO
