#include "platform/win32/Text.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"

#include <Poco/Exception.h>

namespace platform {
namespace {

constexpr std::string_view kLongPrefix = R"(\\?\)";
constexpr std::string_view kLongNetworkPrefix = R"(\\?\UNC\)";

/// From this length on Windows refuses to make a folder, unless the path has the long form.
constexpr size_t kShortPathLimit = MAX_PATH - 12;

std::string withLongPrefix(const std::string& normal)
{
    return normal.starts_with('\\') ? std::string(kLongNetworkPrefix).append(normal, 2)
                                    : std::string(kLongPrefix).append(normal);
}

std::string withoutLongPrefix(const std::string& path)
{
    if (path.starts_with(kLongNetworkPrefix))
        return R"(\\)" + path.substr(kLongNetworkPrefix.size());
    return path.starts_with(kLongPrefix) ? path.substr(kLongPrefix.size()) : path;
}

std::wstring widen(std::string_view text, DWORD flags)
{
    std::wstring wide(text.size(), L'\0');
    const int size = static_cast<int>(text.size());
    wide.resize(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, flags, text.data(), size, wide.data(), size)));
    return wide;
}

} // namespace

namespace win32 {

std::wstring toWide(std::string_view text)
{
    return widen(text, 0);
}

std::string toUtf8(std::wstring_view text)
{
    std::string narrow(text.size() * 3, '\0');
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                                             static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.resize(static_cast<size_t>(length));
    return narrow;
}

std::wstring longPath(const std::string& path)
{
    // A lenient conversion would give two malformed names the same file.
    std::wstring wide = widen(withLongPrefix(normalizePath(absolutePath(path))), MB_ERR_INVALID_CHARS);
    if (wide.empty())
        throw Poco::PathSyntaxException(path);
    return wide;
}

} // namespace win32

std::string absolutePath(const std::string& path)
{
    const std::string plain = joinPath("", withoutLongPrefix(path));
    if (isAbsolutePath(plain))
        return plain;
    if (plain.size() == 2 && plain[1] == ':')
        return plain + '\\';
    const std::wstring relative = win32::toWide(plain.empty() ? "." : plain);
    return win32::readText([&](wchar_t* buffer, DWORD capacity) {
        return ::GetFullPathNameW(relative.c_str(), capacity, buffer, nullptr);
    });
}

std::string nativePath(const std::string& path)
{
    // Not every program understands the long form, so it is kept for paths that need it.
    std::string normal = normalizePath(absolutePath(path));
    return win32::toWide(normal).size() < kShortPathLimit ? normal : withLongPrefix(normal);
}

} // namespace platform
