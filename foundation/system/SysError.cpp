/*
 * Turns error numbers into exceptions whose class tells callers the kind of failure.
 * ThrowCallFailed and ThrowWin32Error build a message and leave the class to ThrowByNumber.
 * ThrowPosixError has a switch of its own, because the C library numbers its errors differently
 * from the system. A number without a case becomes a plain QZSysError.
 */
#include "foundation/system/SysError.h"

#include "foundation/data/UTF16String.h"
#include "foundation/io/IOErrors.h"

#include <cerrno>

namespace qzfoundation::system {
namespace {

using namespace platform;

constexpr char kWin32[] = "Win32";
constexpr char kPosix[] = "Posix";

// A number that has no text ends its message as `<1234: N/A>`.
std::string OrNotAvailable(std::string text)
{
    return text.empty() ? "N/A" : std::move(text);
}

Ref<data::IQZString> SystemText(ErrorNumber number)
{
    return data::FromUTF8(OrNotAvailable(errorText(number)));
}

[[noreturn]] void ThrowByNumber(ErrorNumber number, const Ref<data::IQZString>& message)
{
    switch (number) {
    // A time-out is given the message alone, so its number survives only in that text and not as a
    // field set here.
    case kErrorSocketTimedOut:
        throw io::QZTimeOut(message.get());
    case kErrorFileNotFound:
    case kErrorPathNotFound:
    case kErrorInvalidDrive:
    case kErrorNoMoreFiles:
    case kErrorBadNetworkPath:
    case kErrorBadNetworkName:
    case kErrorBadPathName:
    case kErrorNameTooLong:
        throw io::QZFileNotFound(message.get(), kWin32, number);
    case kErrorAccessDenied:
        throw QZAccessDenied(message.get(), kWin32, number);
    case kErrorFileExists:
    case kErrorAlreadyExists:
        throw io::QZFileExists(message.get(), kWin32, number);
    case kErrorDiskFull:
        throw io::QZDiskFull(message.get(), kWin32, number);
    default:
        throw QZSysError(message.get(), kWin32, number);
    }
}

} // namespace

void ThrowCallFailed(ErrorNumber number, const char* function)
{
    // Chars() points into a temporary that lives to the end of this statement, by when the message
    // has been formatted.
    ThrowByNumber(number, impl::NewFormatted("%s() failed <%d: %S>", {function, number, SystemText(number)->Chars()}));
}

void ThrowWin32Error(ErrorNumber number, const char* format, impl::FormatArguments arguments)
{
    // The caller's format is worked out first and then put in through %@, so a percent sign in a
    // path or name is not read as a placeholder the second time.
    const Ref<data::IQZString> subject = impl::NewFormatted(format, arguments);
    ThrowByNumber(number, impl::NewFormatted("%@ <%d: %S>", {subject.get(), number, SystemText(number)->Chars()}));
}

void ThrowPosixError(int number, const char* format, impl::FormatArguments arguments)
{
    const Ref<data::IQZString> subject = impl::NewFormatted(format, arguments);
    const std::string text = OrNotAvailable(cLibraryErrorText(number));
    const Ref<data::IQZString> message = impl::NewFormatted("%@ <%d: %s>", {subject.get(), number, text.c_str()});
    switch (number) {
    case ENOENT:
    case ENOTDIR:
        throw io::QZFileNotFound(message.get(), kPosix, number);
    case EACCES:
        throw QZAccessDenied(message.get(), kPosix, number);
    case EEXIST:
        throw io::QZFileExists(message.get(), kPosix, number);
    case ENOSPC:
        throw io::QZDiskFull(message.get(), kPosix, number);
    default:
        throw QZSysError(message.get(), kPosix, number);
    }
}

} // namespace qzfoundation::system
