#include "platform/BrokenPipe.h"

#include "platform/posix/Descriptor.h"

#include <csignal>
#include <ctime>

namespace platform {
namespace {

sigset_t brokenPipeSignal()
{
    sigset_t signals;
    ::sigemptyset(&signals);
    ::sigaddset(&signals, SIGPIPE);
    return signals;
}

} // namespace

// What the signal does is the caller's choice for the whole process, so it is only held back, and for this thread.
BrokenPipeIgnored::BrokenPipeIgnored()
{
    const sigset_t signals = brokenPipeSignal();
    sigset_t previous;
    m_changed = ::pthread_sigmask(SIG_BLOCK, &signals, &previous) == 0 && !::sigismember(&previous, SIGPIPE);
}

BrokenPipeIgnored::~BrokenPipeIgnored()
{
    if (!m_changed)
        return;
    const sigset_t signals = brokenPipeSignal();
    const timespec noWait = {};
    posix::uninterrupted([&] { return ::sigtimedwait(&signals, nullptr, &noWait); });
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

} // namespace platform
