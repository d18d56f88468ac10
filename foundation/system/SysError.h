// Failures of the operating system and of the C library. io/IOErrors.h has the kinds that are about files.
#pragma once

#include "foundation/base/QZException.h"
#include "platform/SystemError.h"

namespace qzfoundation::system {

class QZSysError : public base::QZException {
public:
    QZSysError(data::IQZString* message, const char* domain, int32_t number)
        : QZException(message), m_domain(domain), m_number(number)
    {}

    /// "Win32" for an error number of the system, also on Linux, and "Posix" for one of the C library.
    const char* GetDomain() const { return m_domain; }
    int32_t GetNumber() const { return m_number; }

private:
    const char* m_domain;
    int32_t m_number;
};

struct QZAccessDenied : QZSysError {
    using QZSysError::QZSysError;
};

// Each throws the class that the number stands for. The message ends with the number and the system's text for it.
[[noreturn]] void ThrowCallFailed(platform::ErrorNumber number, const char* function);
[[noreturn]] void ThrowWin32Error(platform::ErrorNumber number, const char* format, impl::FormatArguments arguments);
[[noreturn]] void ThrowPosixError(int number, const char* format, impl::FormatArguments arguments);

/// Throws unless the call succeeded.
inline void CheckCall(platform::ErrorNumber number, const char* function)
{
    if (number != platform::kNoError)
        ThrowCallFailed(number, function);
}

} // namespace qzfoundation::system
