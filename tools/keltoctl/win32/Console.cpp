#include "Console.h"

#include <windows.h>

#include <shellapi.h>

namespace keltoctl {
namespace {

/// The code page belongs to the console, which outlives the program.
class Utf8Output {
public:
    Utf8Output() { SetConsoleOutputCP(CP_UTF8); }
    ~Utf8Output() { SetConsoleOutputCP(m_previous); }

private:
    UINT m_previous = GetConsoleOutputCP();
};

std::string toUtf8(const wchar_t* wide)
{
    const int length = lstrlenW(wide);
    std::string text(WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
    return text;
}

} // namespace

// The arguments of main() have been through the ANSI code page, which loses most characters.
std::vector<std::string> openConsole(int, char**)
{
    static const Utf8Output output;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool isErrorStreamATerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

} // namespace keltoctl
