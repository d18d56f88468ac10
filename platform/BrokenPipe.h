#pragma once

namespace platform {

/// While it lives, this thread's write to a connection that the other side has closed only fails. Linux would also
/// raise a signal that ends the process, and neither Poco nor OpenSSL asks it not to.
class BrokenPipeIgnored {
public:
    BrokenPipeIgnored();
    ~BrokenPipeIgnored();
    BrokenPipeIgnored(const BrokenPipeIgnored&) = delete;
    BrokenPipeIgnored& operator=(const BrokenPipeIgnored&) = delete;

private:
    [[maybe_unused]] bool m_changed = false;
};

} // namespace platform
