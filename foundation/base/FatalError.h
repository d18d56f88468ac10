// Each of these writes one text to the log and ends the process through std::terminate().
#pragma once

#include "foundation/base/QZException.h"

#include <exception>

namespace qzfoundation::base {

[[noreturn]] void FatalError(const char* function) noexcept;
[[noreturn]] void FatalError(const char* function, const char* text) noexcept;
[[noreturn]] void FatalError(const char* function, const IQZException& exception) noexcept;
[[noreturn]] void FatalError(const char* function, const std::exception& exception) noexcept;

/// For an operation that may let no exception out.
template <class Operation>
auto FatalOnException(const char* function, Operation operation) noexcept
{
    try {
        return operation();
    } catch (const IQZException& exception) {
        FatalError(function, exception);
    } catch (const std::exception& exception) {
        FatalError(function, exception);
    } catch (...) {
        FatalError(function);
    }
}

} // namespace qzfoundation::base
