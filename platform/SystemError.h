// Failures of the calls that the foundation library makes. Both systems report them by Windows' error numbers.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using ErrorNumber = uint32_t;

constexpr ErrorNumber kNoError = 0;
constexpr ErrorNumber kErrorFileNotFound = 2;
constexpr ErrorNumber kErrorPathNotFound = 3;
constexpr ErrorNumber kErrorAccessDenied = 5;
constexpr ErrorNumber kErrorInvalidHandle = 6;
constexpr ErrorNumber kErrorNoMemory = 8;
constexpr ErrorNumber kErrorInvalidDrive = 15;
constexpr ErrorNumber kErrorNoMoreFiles = 18;
constexpr ErrorNumber kErrorBadNetworkPath = 53;
constexpr ErrorNumber kErrorBadNetworkName = 67;
constexpr ErrorNumber kErrorFileExists = 80;
constexpr ErrorNumber kErrorInvalidParameter = 87;
constexpr ErrorNumber kErrorBrokenPipe = 109;
constexpr ErrorNumber kErrorDiskFull = 112;
constexpr ErrorNumber kErrorBadPathName = 161;
constexpr ErrorNumber kErrorAlreadyExists = 183;
constexpr ErrorNumber kErrorVariableNotSet = 203;
constexpr ErrorNumber kErrorNameTooLong = 206;
constexpr ErrorNumber kErrorPipeBusy = 231;
constexpr ErrorNumber kErrorPipeClosing = 232;
constexpr ErrorNumber kErrorWaitTimedOut = 258;
constexpr ErrorNumber kErrorAborted = 995;
constexpr ErrorNumber kErrorSocketTimedOut = 10060;

/// The system's text for the number, without a line end. Empty when it has none.
std::string errorText(ErrorNumber number);

/// The same for an `errno` of the C library.
std::string cLibraryErrorText(int number);

} // namespace platform
