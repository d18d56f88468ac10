#include "platform/BrokenPipe.h"

namespace platform {

// Windows has no such signal.
BrokenPipeIgnored::BrokenPipeIgnored() = default;
BrokenPipeIgnored::~BrokenPipeIgnored() = default;

} // namespace platform
