#pragma once

#include "foundation/system/SysError.h"

namespace qzfoundation::io {

struct QZFileExists : system::QZSysError {
    using QZSysError::QZSysError;
};
/// Also for a name that cannot be used.
struct QZFileNotFound : system::QZSysError {
    using QZSysError::QZSysError;
};
struct QZDiskFull : system::QZSysError {
    using QZSysError::QZSysError;
};
struct QZTimeOut : base::QZException {
    using QZException::QZException;
};
struct QZEndOfFile : base::QZException {
    using QZException::QZException;
};

[[noreturn]] void ThrowEndOfFile(const char* format, const auto&... arguments)
{
    base::ThrowFormatted<QZEndOfFile>(format, {arguments...});
}

[[noreturn]] void ThrowTimeOut(const char* format, const auto&... arguments)
{
    base::ThrowFormatted<QZTimeOut>(format, {arguments...});
}

} // namespace qzfoundation::io
