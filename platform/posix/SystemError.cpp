#include "platform/SystemError.h"

#include "platform/posix/Handles.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

/// Windows keeps the numbers with this bit free for applications. The rest of such a number is an `errno`.
constexpr ErrorNumber kOwnNumber = 0x20000000;

constexpr std::pair<int, ErrorNumber> kNumbers[] = {
    {ENOENT, kErrorFileNotFound},      {ENOTDIR, kErrorPathNotFound},     {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},       {EBADF, kErrorInvalidHandle},      {ENOMEM, kErrorNoMemory},
    {EEXIST, kErrorFileExists},        {EINVAL, kErrorInvalidParameter},  {ECONNRESET, kErrorBrokenPipe},
    {ENOSPC, kErrorDiskFull},          {EADDRINUSE, kErrorAlreadyExists}, {ENAMETOOLONG, kErrorNameTooLong},
    {EAGAIN, kErrorPipeBusy},          {EPIPE, kErrorPipeClosing},        {ECANCELED, kErrorAborted},
    {ETIMEDOUT, kErrorSocketTimedOut},
};

} // namespace

ErrorNumber posix::lastError()
{
    for (const auto& [posixNumber, number] : kNumbers) {
        if (posixNumber == errno)
            return number;
    }
    return kOwnNumber | static_cast<ErrorNumber>(errno);
}

std::string errorText(ErrorNumber wanted)
{
    for (const auto& [posixNumber, number] : kNumbers) {
        if (number == wanted)
            return cLibraryErrorText(posixNumber);
    }
    return wanted & kOwnNumber ? cLibraryErrorText(static_cast<int>(wanted & ~kOwnNumber)) : std::string();
}

std::string cLibraryErrorText(int number)
{
    const char* text = number > 0 ? ::strerrordesc_np(number) : nullptr;
    return text ? text : "";
}

} // namespace platform
