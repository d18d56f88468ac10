// Preloaded into a test's worker or into the elevated server, kills the process at a chosen point: at the n-th call
// of any of its threads, all counted together, that changes a file or folder (made, written, renamed, removed, synced),
// or at an instant after it was armed. The library's own calls, SQLite's and those of the C++ library all count, as
// they all reach the system through the functions below.
//   KELTO_KILL_AT=<n>        kill just before the n-th such call; 0 or unset: count only
//   KELTO_KILL_AFTER_US=<t>  kill t microseconds after being armed
//   KELTO_KILL_ARMED=start   armed as the process starts; else by keltoTestArm(), which the worker calls as its
//                            operation begins
//   KELTO_KILL_MARK=<path>   a file made just before the kill, so that a test knows that it came
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

std::atomic<long> g_calls = 0;
std::atomic<bool> g_armed = false;
long g_killAt = 0;

long fromEnvironment(const char* name)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : 0;
}

[[noreturn]] void killNow()
{
    if (const char* mark = std::getenv("KELTO_KILL_MARK"); mark && *mark) {
        const long fd = ::syscall(SYS_openat, AT_FDCWD, mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::syscall(SYS_close, fd);
    }
    ::syscall(SYS_kill, ::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

void arm()
{
    g_calls = 0;
    g_killAt = fromEnvironment("KELTO_KILL_AT");
    if (const long after = fromEnvironment("KELTO_KILL_AFTER_US"); after > 0) {
        std::thread([after] {
            std::this_thread::sleep_for(std::chrono::microseconds(after));
            killNow();
        }).detach();
    }
    g_armed = true;
}

void counted()
{
    if (!g_armed)
        return;
    const long call = ++g_calls;
    if (g_killAt > 0 && call == g_killAt)
        killNow();
}

bool isRegularFile(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

template <class Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool changes(int flags)
{
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

__attribute__((constructor)) void armAtStart()
{
    const char* armed = std::getenv("KELTO_KILL_ARMED");
    if (armed && std::strcmp(armed, "start") == 0)
        arm();
}

} // namespace

extern "C" {

/// Starts the count, and the clock of KELTO_KILL_AFTER_US, from this call on.
__attribute__((visibility("default"))) void keltoTestArm()
{
    arm();
}

__attribute__((visibility("default"))) long keltoTestCalls()
{
    return g_calls;
}

#define KELTO_COUNTED(result, name, parameters, arguments, isCounted)                                                  \
    result name parameters                                                                                             \
    {                                                                                                                  \
        static const auto next = real<result(*) parameters>(#name);                                                    \
        if (isCounted)                                                                                                 \
            counted();                                                                                                 \
        return next arguments;                                                                                         \
    }

int open(const char* path, int flags, ...)
{
    static const auto next = real<int (*)(const char*, int, ...)>("open");
    va_list list;
    va_start(list, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(list, mode_t) : 0;
    va_end(list);
    if (changes(flags))
        counted();
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    static const auto next = real<int (*)(const char*, int, ...)>("open64");
    va_list list;
    va_start(list, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(list, mode_t) : 0;
    va_end(list);
    if (changes(flags))
        counted();
    return next(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    static const auto next = real<int (*)(int, const char*, int, ...)>("openat");
    va_list list;
    va_start(list, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(list, mode_t) : 0;
    va_end(list);
    if (changes(flags))
        counted();
    return next(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    static const auto next = real<int (*)(int, const char*, int, ...)>("openat64");
    va_list list;
    va_start(list, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(list, mode_t) : 0;
    va_end(list);
    if (changes(flags))
        counted();
    return next(folder, path, flags, mode);
}

KELTO_COUNTED(ssize_t, write, (int fd, const void* data, size_t count), (fd, data, count), isRegularFile(fd))
KELTO_COUNTED(ssize_t, pwrite, (int fd, const void* data, size_t count, off_t at), (fd, data, count, at),
              isRegularFile(fd))
KELTO_COUNTED(ssize_t, pwrite64, (int fd, const void* data, size_t count, off64_t at), (fd, data, count, at),
              isRegularFile(fd))
KELTO_COUNTED(ssize_t, writev, (int fd, const struct iovec* parts, int count), (fd, parts, count), isRegularFile(fd))
KELTO_COUNTED(int, ftruncate, (int fd, off_t size), (fd, size), true)
KELTO_COUNTED(int, ftruncate64, (int fd, off64_t size), (fd, size), true)
KELTO_COUNTED(int, fsync, (int fd), (fd), true)
KELTO_COUNTED(int, fdatasync, (int fd), (fd), true)
KELTO_COUNTED(int, rename, (const char* from, const char* to), (from, to), true)
KELTO_COUNTED(int, renameat, (int fromFolder, const char* from, int toFolder, const char* to),
              (fromFolder, from, toFolder, to), true)
KELTO_COUNTED(int, renameat2, (int fromFolder, const char* from, int toFolder, const char* to, unsigned flags),
              (fromFolder, from, toFolder, to, flags), true)
KELTO_COUNTED(int, unlink, (const char* path), (path), true)
KELTO_COUNTED(int, unlinkat, (int folder, const char* path, int flags), (folder, path, flags), true)
KELTO_COUNTED(int, rmdir, (const char* path), (path), true)
KELTO_COUNTED(int, mkdir, (const char* path, mode_t mode), (path, mode), true)
KELTO_COUNTED(int, mkdirat, (int folder, const char* path, mode_t mode), (folder, path, mode), true)
KELTO_COUNTED(int, linkat, (int fromFolder, const char* from, int toFolder, const char* to, int flags),
              (fromFolder, from, toFolder, to, flags), true)
KELTO_COUNTED(int, fchmod, (int fd, mode_t mode), (fd, mode), true)
KELTO_COUNTED(int, fchmodat, (int folder, const char* path, mode_t mode, int flags), (folder, path, mode, flags), true)
KELTO_COUNTED(ssize_t, copy_file_range,
              (int from, off64_t* fromAt, int to, off64_t* toAt, size_t count, unsigned flags),
              (from, fromAt, to, toAt, count, flags), true)
KELTO_COUNTED(ssize_t, sendfile, (int to, int from, off_t* at, size_t count), (to, from, at, count), true)
KELTO_COUNTED(ssize_t, sendfile64, (int to, int from, off64_t* at, size_t count), (to, from, at, count), true)

} // extern "C"
