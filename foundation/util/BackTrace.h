#pragma once

#include "foundation/IQZType.h"

#include <span>

namespace qzfoundation::util {

/// Describes itself by its frames.
class IQZStackTrace : public IQZType {};

class BackTrace final : public IQZStackTrace {
public:
    /// Return addresses, from the innermost call outward.
    std::span<void* const> Frames() const { return {m_frames, m_count}; }
    void Describe(data::IQZStringAppender& text) const override;

private:
    friend Ref<BackTrace> CaptureBackTrace(uint32_t skip);

    uint32_t m_count = 0;
    void* m_frames[32];
};

/// The stack from the caller outward, without the first `skip` frames. Null when there is no memory for it.
Ref<BackTrace> CaptureBackTrace(uint32_t skip);

} // namespace qzfoundation::util
