/*
 * Answers, through the Windows API, what the tool asks about its console, its arguments, the Kelto
 * library's version and the library's folders. Paths and arguments are handled as wide strings and
 * pass through toUtf8 on their way out, so callers see UTF-8. openConsole has to run before such
 * text is printed, since it switches the console's code page. The log functions build on
 * libraryFolder, which a KELTO_SANDBOX build redirects below KELTO_ROOT when that variable is set.
 */
#include "Console.h"

#include <kelto/kelto.h>

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace keltoctl {
namespace {

/// The code page belongs to the console, which outlives the program.
class Utf8Output {
public:
    Utf8Output() { SetConsoleOutputCP(CP_UTF8); }
    ~Utf8Output() { SetConsoleOutputCP(m_previous); }

private:
    // Initialised before the constructor's body runs, so it holds the code page from before the
    // switch.
    UINT m_previous = GetConsoleOutputCP();
};

std::string toUtf8(const wchar_t* wide)
{
    // The length leaves out the terminator, so the size measured by the first conversion does too
    // and the string gets no stray NUL at its end. An empty input measures 0 and gives an empty
    // string.
    const int length = lstrlenW(wide);
    std::string text(WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
    return text;
}

} // namespace

// The arguments of main() have been through the ANSI code page, which loses most characters.
std::vector<std::string> openConsole(int, char**)
{
    // Static, so that the code page stays switched after this function returns and is restored at
    // normal exit.
    static const Utf8Output output;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Starts at 1 to leave out the program's name.
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(wide[i]));
    // One block holds both the pointers and the strings, so a single call frees it, once the
    // arguments are copied.
    LocalFree(wide);
    return arguments;
}

std::string libraryVersion()
{
    HMODULE library = nullptr;
    wchar_t path[MAX_PATH] = {};
    // The module is found by an address, not a name, and its reference count stays as it was, so
    // no FreeLibrary is due.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&KeltoInit), &library) ||
        GetModuleFileNameW(library, path, MAX_PATH) == 0)
        return {};
    DWORD ignored = 0;
    std::vector<char> resource(GetFileVersionInfoSizeW(path, &ignored));
    // Will point into the resource buffer, which must outlive its use. Each DWORD packs two
    // numbers: 0x00020005 and 0x00010000 give "2.5.1".
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    if (resource.empty() || !GetFileVersionInfoW(path, 0, static_cast<DWORD>(resource.size()), resource.data()) ||
        !VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) || size < sizeof *fixed)
        return {};
    // The fourth number is the build's, always 0: the interface speaks of three.
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + '.' + std::to_string(LOWORD(fixed->dwFileVersionMS)) + '.' +
           std::to_string(HIWORD(fixed->dwFileVersionLS));
}

bool isErrorStreamATerminal()
{
    DWORD mode = 0;
    // The call succeeds only on a console handle, so a stream redirected to a file or pipe gives
    // false.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

namespace {

std::wstring libraryFolder()
{
    constexpr wchar_t kLibrary[] = L"\\Corvane\\Addonry ZQ";
#ifdef KELTO_SANDBOX
    // A test machine, laid out as the library lays it out there.
    if (const wchar_t* root = _wgetenv(L"KELTO_ROOT"); root && *root) {
        const wchar_t* user = _wgetenv(L"KELTO_USER");
        return std::wstring(root) + L"\\Users\\" + (user && *user ? user : L"user") + L"\\AppData\\Roaming" + kLibrary;
    }
#endif
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder + std::wstring(kLibrary);
}

bool exists(const std::wstring& path)
{
    // True for folders as well as files.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

std::string userLibraryFolder()
{
    return toUtf8(libraryFolder().c_str());
}

std::string sharedLibraryFolder()
{
    constexpr wchar_t kLibrary[] = L"\\Corvane\\Addonry ZQ";
#ifdef KELTO_SANDBOX
    if (const wchar_t* root = _wgetenv(L"KELTO_ROOT"); root && *root)
        return toUtf8((std::wstring(root) + L"\\ProgramData" + kLibrary).c_str());
#endif
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return toUtf8((folder + std::wstring(kLibrary)).c_str());
}

std::string logFile()
{
    const std::wstring path = libraryFolder() + L"\\Log\\KeltoCoreLibrary.log";
    return exists(path) ? toUtf8(path.c_str()) : "";
}

std::string misplacedLogSwitch(std::string& logFolder)
{
    // Only a switch that is in Configuration and not also in Log counts as misplaced; otherwise
    // logFolder is left untouched.
    const std::wstring folder = libraryFolder();
    if (!exists(folder + L"\\Configuration\\KeltoCoreLibLog.YES") || exists(folder + L"\\Log\\KeltoCoreLibLog.YES"))
        return {};
    logFolder = toUtf8((folder + L"\\Log").c_str());
    return toUtf8((folder + L"\\Configuration").c_str());
}

#ifdef KELTO_SANDBOX
std::string missingMachine()
{
    const wchar_t* root = _wgetenv(L"KELTO_ROOT");
    // An unset or empty variable names no machine, so nothing is reported missing.
    if (!root || !*root || GetFileAttributesW(root) != INVALID_FILE_ATTRIBUTES)
        return {};
    return toUtf8(root);
}

std::string unknownUser(std::string& users, std::string& spelt)
{
    const wchar_t* user = _wgetenv(L"KELTO_USER");
    const wchar_t* root = _wgetenv(L"KELTO_ROOT");
    if (!user || !*user || !root || !*root)
        return {};
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((std::wstring(root) + L"\\Users\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    bool isKnown = false;
    std::vector<std::string> names;
    // FindFirstFileW has already delivered the first entry, hence the test at the end.
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L".." || lstrcmpiW(name.c_str(), L"Public") == 0)
            continue;
        // A match that differs only in case is kept: for user "tester" and folder "Tester", spelt
        // becomes "Tester" and "tester" is returned as unknown.
        if (lstrcmpiW(name.c_str(), user) == 0 && name != user)
            spelt = toUtf8(name.c_str());
        isKnown = isKnown || lstrcmpiW(name.c_str(), user) == 0;
        names.push_back(toUtf8(name.c_str()));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        users += (users.empty() ? "" : ", ") + name;
    // Empty means nothing to report: an exact match, or no user folders to compare with.
    return (isKnown && spelt.empty()) || names.empty() ? "" : toUtf8(user);
}
#else
// Windows is its own machine, and the user is the one who runs the program.
std::string missingMachine()
{
    return {};
}

std::string unknownUser(std::string&, std::string&)
{
    return {};
}
#endif

} // namespace keltoctl
