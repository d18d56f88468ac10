/*
 * Fills a trace with the addresses of the calling stack and prints them one to a line, numbered
 * from 1.
 */
#include "foundation/util/BackTrace.h"

#include "foundation/impl/Format.h"
#include "platform/Runtime.h"

#include <cstdlib>

namespace qzfoundation::util {

void BackTrace::Describe(data::IQZStringAppender& text) const
{
    for (uint32_t frame = 0; frame < m_count; ++frame)
        impl::Format(text, "%4d %#p\n", frame + 1, m_frames[frame]);
}

[[gnu::noinline]] Ref<BackTrace> CaptureBackTrace(uint32_t skip)
{
    // QZOutOfMemory takes a trace too, so this must not throw one.
    void* storage = std::malloc(sizeof(BackTrace));
    if (!storage)
        return nullptr;
    Ref<BackTrace> trace = Adopt(new (storage) BackTrace);
    // The extra frame skipped is this function's own, so it has to stay a real call: inlined, it
    // would cost the caller's.
    trace->m_count = static_cast<uint32_t>(platform::captureStack(skip + 1, trace->m_frames));
    return trace;
}

} // namespace qzfoundation::util
