/*
 * Puts files, standard streams and events behind one kind of handle, a descriptor plus one, and
 * reports failures as error numbers taken from errno. Events are eventfd counters: setting one
 * adds to it, waiting polls it, and the waiter that gets through empties an automatic one. No
 * other system call may come between a failure and the reading of errno.
 */
#include "platform/FileSystem.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/Handles.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <vector>

namespace platform {
namespace {

using posix::errorOf;
using posix::uninterrupted;

/// An event is a counter that is readable while it is signalled. Its handle tells whether a waiter empties it.
constexpr Handle kAutomaticReset = Handle{1} << 30;

// Descriptor 5 as an automatic event is 6 with bit 30 set, and comes back as 5. Handle 0 gives -1.
int descriptorOf(Handle handle)
{
    return handle == kInvalidHandle ? -1 : static_cast<int>(handle & ~kAutomaticReset) - 1;
}

int64_t millisecondsNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

/// False when another waiter was quicker.
bool passThrough(Handle event)
{
    eventfd_t count = 0;
    return !(event & kAutomaticReset) || ::eventfd_read(descriptorOf(event), &count) == 0;
}

} // namespace

posix::Deadline::Deadline(uint32_t milliseconds)
    : m_milliseconds(milliseconds == kNoTimeLimit ? -1 : millisecondsNow() + milliseconds)
{}

ErrorNumber posix::Deadline::poll(std::span<pollfd> descriptors) const
{
    const int ready = uninterrupted([&] {
        // Worked out anew after each interruption, so signals do not stretch the wait: 500 ms set
        // at 10000 leaves 300 at 10200. A point already past gives 0, which still looks once.
        const int64_t left =
            m_milliseconds < 0 ? -1 : std::clamp<int64_t>(m_milliseconds - millisecondsNow(), 0, INT_MAX);
        return ::poll(descriptors.data(), descriptors.size(), static_cast<int>(left));
    });
    return ready == 0 ? kErrorWaitTimedOut : errorOf(ready);
}

ErrorNumber closeHandle(Handle handle)
{
    // Not repeated when interrupted: Linux has freed the descriptor by then, and another thread
    // may already have it.
    return errorOf(::close(descriptorOf(handle)));
}

ErrorNumber createEvent(bool manualReset, bool signalled, Handle& event)
{
    // Without EFD_NONBLOCK, a waiter that lost the race in passThrough(), or a reset of an
    // unsignalled event, would hang.
    const int counter = ::eventfd(signalled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    event = posix::toHandle(counter) | (manualReset ? 0 : kAutomaticReset);
    return errorOf(counter);
}

ErrorNumber setEvent(Handle event)
{
    // Sets add up, but one read takes the whole count, so three sets before a wait let one
    // automatic waiter through.
    return errorOf(::eventfd_write(descriptorOf(event), 1));
}

ErrorNumber resetEvent(Handle event)
{
    eventfd_t count = 0;
    // EAGAIN means that the counter was already 0, which is what the caller wants.
    return ::eventfd_read(descriptorOf(event), &count) == 0 || errno == EAGAIN ? kNoError : posix::lastError();
}

ErrorNumber waitForEvents(std::span<const Handle> events, uint32_t milliseconds, size_t& signalled)
{
    std::vector<pollfd> wanted;
    for (const Handle event : events) {
        // poll() skips negative descriptors, so a bad handle would otherwise just never be
        // signalled.
        if (descriptorOf(event) < 0)
            return kErrorInvalidHandle;
        wanted.push_back({descriptorOf(event), POLLIN, 0});
    }
    for (const posix::Deadline deadline(milliseconds);;) {
        if (const ErrorNumber error = deadline.poll(wanted))
            return error;
        // The first signalled event in the caller's order wins, and the others keep their signal
        // for a later call. If other waiters emptied them all, the loop polls again within the
        // same deadline.
        for (signalled = 0; signalled < events.size(); ++signalled) {
            if (wanted[signalled].revents & ~POLLIN)
                return kErrorInvalidHandle;
            if (wanted[signalled].revents && passThrough(events[signalled]))
                return kNoError;
        }
    }
}

ErrorNumber openHandle(const std::string& path, Access access, Handle& file)
{
    try {
        const int mode = access == kReadWrite ? O_RDWR : access == kWrite ? O_WRONLY : O_RDONLY;
        const int descriptor = ::open(nativePath(path).c_str(), mode | O_CLOEXEC);
        file = posix::toHandle(descriptor);
        return errorOf(descriptor);
    } catch (const Poco::PathSyntaxException&) {
        return kErrorBadPathName;
    }
}

ErrorNumber standardHandle(StandardStream stream, Handle& file)
{
    // The stream values count downwards from Input: one below it gives descriptor 1, two below
    // gives 2.
    const int descriptor = static_cast<int>(StandardStream::Input) - static_cast<int>(stream);
    if (descriptor < STDIN_FILENO || descriptor > STDERR_FILENO)
        return kErrorInvalidHandle;
    // A stream that was closed is no error: the caller gets kNoHandle.
    file = ::fcntl(descriptor, F_GETFD) < 0 ? kNoHandle : posix::toHandle(descriptor);
    return kNoError;
}

ErrorNumber readHandle(Handle file, void* buffer, uint32_t count, uint32_t& done)
{
    // One read may bring less than asked for; 0 bytes without an error is the end of the file.
    const ssize_t got = uninterrupted([&] { return ::read(descriptorOf(file), buffer, count); });
    done = got < 0 ? 0 : static_cast<uint32_t>(got);
    return errorOf(got);
}

ErrorNumber writeHandle(Handle file, const void* data, uint32_t count, uint32_t& done)
{
    // On an error, `done` still tells how much went out before it.
    for (done = 0; done < count;) {
        const ssize_t written = uninterrupted(
            [&] { return ::write(descriptorOf(file), static_cast<const char*>(data) + done, count - done); });
        if (written < 0)
            return posix::lastError();
        done += static_cast<uint32_t>(written);
    }
    return kNoError;
}

void seekToEnd(Handle file)
{
    ::lseek(descriptorOf(file), 0, SEEK_END);
}

} // namespace platform
