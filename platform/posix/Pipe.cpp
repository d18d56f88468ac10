// A named pipe is a Unix socket in the machine's folder for locks and sockets.
#include "platform/Pipe.h"

#include "platform/Path.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/Drives.h"
#include "platform/posix/Handles.h"

#include <Poco/NumberParser.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>

namespace platform {
namespace {

using posix::Descriptor;
using posix::errorOf;
using posix::lastError;

constexpr uid_t kRoot = 0;

Descriptor newSocket()
{
    return Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// The kernel supplies this id, not the peer. If the call fails the result is empty, which equals
// no user id, so both callers then turn the peer away.
std::optional<uid_t> peerUser(const Descriptor& socket)
{
    ucred peer;
    socklen_t size = sizeof peer;
    return ::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? std::optional(peer.uid)
                                                                                  : std::nullopt;
}

/// Each user has a socket of their own for a name. An address holds about a hundred characters, fewer than the path of
/// the machine may have, so it leads there through an open descriptor.
class SocketName {
public:
    ErrorNumber open(const std::string& pipeName, uid_t user)
    {
        m_folder = Descriptor(::open(posix::runFolder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!m_folder)
            return lastError();
        // With descriptor 7, a file name of "work" and user 1000 this gives
        // "/proc/self/fd/7/work.1000". Listener and client meet only if both put the same user id
        // at the end.
        const std::string text =
            "/proc/self/fd/" + std::to_string(m_folder.get()) + '/' + fileName(pipeName) + '.' + std::to_string(user);
        // Equal length is refused too, since the terminating zero needs the last byte; the copy
        // below writes none and relies on the zeroed array.
        if (text.size() >= sizeof m_address.sun_path)
            return kErrorNameTooLong;
        text.copy(m_address.sun_path, text.size());
        return kNoError;
    }

    const char* path() const { return m_address.sun_path; }

    /// `call` is bind() or connect().
    ErrorNumber attach(int (*call)(int, const sockaddr*, socklen_t), const Descriptor& socket) const
    {
        // An empty socket skips the call, and errno still tells why socket() failed.
        if (socket && call(socket.get(), reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address) == 0)
            return kNoError;
        // A listener that was killed leaves its socket behind.
        return errno == ECONNREFUSED ? kErrorFileNotFound : lastError();
    }

private:
    // The address names this descriptor by its number, so it has to stay open for as long as the
    // path is used.
    Descriptor m_folder;
    sockaddr_un m_address{AF_UNIX, {}};
};

class SocketPipe final : public Pipe {
public:
    SocketPipe(Descriptor socket, Access access) : m_socket(std::move(socket)), m_access(access) {}

    ErrorNumber read(void* buffer, uint32_t count, uint32_t milliseconds, uint32_t& done) override
    {
        if (!(m_access & kRead))
            return kErrorAccessDenied;
        const auto receive = [&] { return ::recv(m_socket.get(), buffer, count, 0); };
        const ErrorNumber error = whenReady(POLLIN, posix::Deadline(milliseconds), receive, done);
        // On a stream, receiving nothing means that the other side has closed, unless nothing was
        // asked for. Otherwise a read may bring fewer bytes than `count`, and `done` tells how
        // many.
        return !error && done == 0 && count > 0 ? kErrorBrokenPipe : error;
    }

    ErrorNumber write(const void* data, uint32_t count, uint32_t milliseconds) override
    {
        if (!(m_access & kWrite))
            return kErrorAccessDenied;
        // One deadline covers all parts. If 6 of 10 bytes go out first, the next round sends 4
        // from offset 6 in the time that is left. After an error some bytes may already have gone,
        // and the caller is not told how many.
        const posix::Deadline deadline(milliseconds);
        for (uint32_t total = 0, done = 0; total < count; total += done) {
            const auto send = [&] {
                return ::send(m_socket.get(), static_cast<const char*>(data) + total, count - total, MSG_NOSIGNAL);
            };
            if (const ErrorNumber error = whenReady(POLLOUT, deadline, send, done))
                return error;
        }
        return kNoError;
    }

    // Wakes a thread that waits in read or write, but leaves the descriptor open, so its number
    // cannot pass to another file while that thread still uses it.
    void interrupt() override { ::shutdown(m_socket.get(), SHUT_RDWR); }

    Handle handle() const override { return posix::toHandle(m_socket.get()); }

    ErrorNumber bufferSizes(uint32_t& output, uint32_t& input) const override
    {
        socklen_t size = sizeof(uint32_t);
        if (::getsockopt(m_socket.get(), SOL_SOCKET, SO_SNDBUF, &output, &size) != 0)
            return lastError();
        return errorOf(::getsockopt(m_socket.get(), SOL_SOCKET, SO_RCVBUF, &input, &size));
    }

private:
    // Tries first and waits only when the kernel answers EAGAIN, then tries again, as readiness
    // may be gone by then. This needs a non-blocking socket, which newSocket() and accept4() both
    // provide. On an error `done` stays 0.
    template <class Transfer>
    ErrorNumber whenReady(short readiness, const posix::Deadline& deadline, Transfer transfer, uint32_t& done)
    {
        done = 0;
        ssize_t result;
        while ((result = posix::uninterrupted(transfer)) < 0) {
            pollfd wanted[] = {{m_socket.get(), readiness, 0}};
            if (const ErrorNumber error = errno == EAGAIN ? deadline.poll(wanted) : lastError())
                return error;
        }
        done = static_cast<uint32_t>(result);
        return kNoError;
    }

    Descriptor m_socket;
    Access m_access;
};

class SocketListener final : public PipeListener {
public:
    ErrorNumber open(const std::string& name, const Starter& starter)
    {
        if (!Poco::NumberParser::tryParseUnsigned(starter.user, m_user))
            return kErrorInvalidParameter;
        // A process descriptor becomes readable when its process ends, which lets accept() wait
        // for that along with clients.
        m_starter = Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, starter.processId, 0)));
        if (!m_starter)
            return lastError();
        m_interrupted = Descriptor(::eventfd(0, EFD_CLOEXEC));
        if (!m_interrupted)
            return lastError();
        if (const ErrorNumber error = m_name.open(name, m_user))
            return error;

        // The file takes its mode from the socket, so there is no moment at which it is open to others.
        m_socket = newSocket();
        if (!m_socket || ::fchmod(m_socket.get(), 0600) != 0)
            return lastError();
        ::unlink(m_name.path());
        // bind() refuses a name that exists, even one left by a dead listener, hence the unlink
        // before it.
        if (const ErrorNumber error = m_name.attach(::bind, m_socket))
            return error;
        // Connecting takes write permission on the socket file, which mode 0600 gives its owner
        // alone, so the file is handed to the user; -1 keeps the group. Listening comes last:
        // until then a client is refused, which attach() reports as file not found.
        if (::lstat(m_name.path(), &m_file) != 0 || ::lchown(m_name.path(), m_user, static_cast<gid_t>(-1)) != 0)
            return lastError();
        return errorOf(::listen(m_socket.get(), SOMAXCONN));
    }

    // The members are still alive here, so the path through the folder's descriptor still works.
    ~SocketListener() override
    {
        // The name may have gone to a successor.
        if (struct stat file; ::lstat(m_name.path(), &file) == 0 && file.st_ino == m_file.st_ino)
            ::unlink(m_name.path());
    }

    ErrorNumber accept(std::unique_ptr<Pipe>& pipe) override
    {
        for (;;) {
            pollfd wanted[] = {
                {m_starter.get(), POLLIN, 0}, {m_interrupted.get(), POLLIN, 0}, {m_socket.get(), POLLIN, 0}};
            if (const ErrorNumber error = posix::Deadline(kNoTimeLimit).poll(wanted))
                return error;
            // Checked before the client, so a connection that is already waiting is not taken once
            // the starter has ended or interrupt() was called.
            if (wanted[0].revents || wanted[1].revents)
                return kErrorAborted;
            Descriptor client(::accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            // A client may give up between poll and accept; that is no failure of the listener,
            // which goes on waiting.
            if (!client && errno != EAGAIN && errno != ECONNABORTED)
                return lastError();
            // A connection from any other user, root included unless it is the starter's user, is
            // closed at the end of this round, and the loop waits for the next.
            if (client && peerUser(client) == m_user) {
                pipe = std::make_unique<SocketPipe>(std::move(client), kReadWrite);
                return kNoError;
            }
        }
    }

    // Nothing reads the counter back, so it stays set, and later calls of accept() end at once as
    // well.
    void interrupt() override { ::eventfd_write(m_interrupted.get(), 1); }

private:
    uid_t m_user = 0;
    Descriptor m_starter;
    Descriptor m_interrupted;
    SocketName m_name;
    Descriptor m_socket;
    struct stat m_file = {};
};

} // namespace

ErrorNumber connectToPipe(const std::string& name, Access access, std::unique_ptr<Pipe>& pipe)
{
    SocketName address;
    if (const ErrorNumber error = address.open(name, ::geteuid()))
        return error;
    Descriptor socket = newSocket();
    // The socket does not block, so a full queue at the listener gives an error at once instead of
    // a wait.
    if (const ErrorNumber error = address.attach(::connect, socket))
        return error;
    // Checked before the caller gets the pipe, so nothing is sent to a server of another user. An
    // unknown peer differs from both ids and is refused.
    if (const auto server = peerUser(socket); server != ::geteuid() && server != kRoot)
        return kErrorAccessDenied;
    pipe = std::make_unique<SocketPipe>(std::move(socket), access);
    return kNoError;
}

ErrorNumber listenOnPipe(const std::string& name, const Starter& starter, std::unique_ptr<PipeListener>& listener)
{
    auto opened = std::make_unique<SocketListener>();
    const ErrorNumber error = opened->open(name, starter);
    // On failure the caller's `listener` keeps what it held, and the half-opened one is destroyed
    // here.
    if (!error)
        listener = std::move(opened);
    return error;
}

} // namespace platform
