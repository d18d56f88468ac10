#include "platform/SystemError.h"

#include "platform/win32/Text.h"

#include <cstdlib>
#include <cstring>

namespace platform {

std::string errorText(ErrorNumber number)
{
    wchar_t buffer[512];
    const std::wstring_view text(buffer, ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                                          nullptr, number, 0, buffer, std::size(buffer), nullptr));
    return win32::toUtf8(text.substr(0, text.find_last_not_of(L"\r\n") + 1));
}

std::string cLibraryErrorText(int number)
{
    return number > 0 && number < _sys_nerr ? std::strerror(number) : "";
}

} // namespace platform
