// Texts and paths in the form that Windows takes and gives them.
#pragma once

#include <string>
#include <string_view>
#include <windows.h>

namespace platform::win32 {

std::wstring toWide(std::string_view text);
std::string toUtf8(std::wstring_view text);

/// The path in the `\\?\` form, which has no limit of 260 characters. Throws Poco::PathSyntaxException.
std::wstring longPath(const std::string& path);

/// The result of `fill(buffer, capacity)`, which gives the length of its text, or at least the capacity when that is
/// too small, as Windows' getters of paths do. Empty when it fails.
template <class Fill>
std::string readText(Fill fill)
{
    for (std::wstring buffer(MAX_PATH, L'\0');; buffer.resize(buffer.size() * 2)) {
        const DWORD length = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size())
            return toUtf8({buffer.data(), length});
    }
}

} // namespace platform::win32
