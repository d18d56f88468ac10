#include "platform/Path.h"

#include <Poco/Ascii.h>
#include <Poco/Exception.h>
#include <Poco/UTF8String.h>

#include <algorithm>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kSeparators = "\\/";
constexpr auto npos = std::string_view::npos;

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool hasDrive(std::string_view path)
{
    return path.size() >= 2 && Poco::Ascii::isAlpha(path[0]) && path[1] == ':';
}

std::string_view trimEnd(std::string_view text, std::string_view characters)
{
    return text.substr(0, text.find_last_not_of(characters) + 1);
}

/// Windows opens a device for these names, whatever follows a point and with blanks before it. It takes the
/// superscript digits of Latin-1 for digits too.
bool isDeviceName(std::string_view name)
{
    static constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    static constexpr std::string_view kNumbered[] = {"com", "lpt"};
    static constexpr std::string_view kSuperscripts[] = {"\u00b9", "\u00b2", "\u00b3"};

    const std::string_view spelt = trimEnd(name.substr(0, name.find('.')), " ");
    // The longest is "conout$", and every one begins with one of these letters: most names are none, and are told so
    // before anything is folded, since every path of every file call comes here.
    if (spelt.size() > 7 || std::string_view("cCpPaAnNlL").find(spelt.empty() ? '\0' : spelt[0]) == npos)
        return false;
    const std::string stem = foldCase(spelt);
    if (std::find(std::begin(kDevices), std::end(kDevices), stem) != std::end(kDevices))
        return true;
    const std::string_view start = std::string_view(stem).substr(0, 3);
    if (std::find(std::begin(kNumbered), std::end(kNumbered), start) == std::end(kNumbered))
        return false;
    const std::string_view number = std::string_view(stem).substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
           std::find(std::begin(kSuperscripts), std::end(kSuperscripts), number) != std::end(kSuperscripts);
}

bool windowsAccepts(std::string_view name)
{
    const auto isRefused = [](unsigned char c) {
        return c < ' ' || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
    };
    return !name.empty() && std::none_of(name.begin(), name.end(), isRefused) && !isDeviceName(name);
}

} // namespace

std::string joinPath(std::string_view folder, std::string_view relative)
{
    std::string path;
    path.reserve(folder.size() + 1 + relative.size());
    path.append(folder);
    if (!path.empty() && !endsWithSeparator(path))
        path += '\\';
    const size_t start = path.size();
    path.append(relative);
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(start), path.end(), '/', '\\');
    return path;
}

std::string parentPath(std::string_view path)
{
    const size_t last = trimEnd(path, kSeparators).find_last_of(kSeparators);
    if (last == npos)
        return {};
    return std::string(path.substr(0, last == 2 && hasDrive(path) ? 3 : last));
}

bool stepUp(std::string& path)
{
    std::string parent = parentPath(path);
    if (parent.empty() || parent.size() >= path.size())
        return false;
    path = std::move(parent);
    return true;
}

std::string fileName(std::string_view path)
{
    path = trimEnd(path, kSeparators);
    return std::string(path.substr(path.find_last_of(kSeparators) + 1));
}

std::vector<std::string_view> splitPath(std::string_view path)
{
    std::vector<std::string_view> names;
    for (auto start = path.begin(); start != path.end();) {
        const auto end = std::find_if(start, path.end(), isSeparator);
        const std::string_view name(start, end);
        if (!name.empty() && name != ".")
            names.push_back(name);
        start = end == path.end() ? end : end + 1;
    }
    return names;
}

bool endsWithSeparator(std::string_view path)
{
    return !path.empty() && isSeparator(path.back());
}

bool isAbsolutePath(std::string_view path)
{
    return path.size() >= 3 && ((hasDrive(path) && isSeparator(path[2])) || path.starts_with("\\\\"));
}

std::string normalizePath(std::string_view path)
{
    if (!isAbsolutePath(path))
        throw Poco::PathSyntaxException(std::string(path));

    std::string result = hasDrive(path) ? std::string(path.substr(0, 2)) : "\\";
    const size_t rootLength = result.size();
    for (std::string_view name : splitPath(path.substr(2))) {
        if (name == "..") {
            if (result.size() > rootLength)
                result.erase(result.rfind('\\'));
            continue;
        }
        name = trimEnd(name, ". ");
        if (!windowsAccepts(name))
            throw Poco::PathSyntaxException(std::string(path));
        result.append(1, '\\').append(name);
    }
    return result.size() == rootLength ? result + '\\' : result;
}

std::string foldCase(std::string_view text)
{
    std::string key(text);
    bool isAscii = true;
    for (char& c : key) {
        isAscii = isAscii && static_cast<unsigned char>(c) < 0x80;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (isAscii)
        return key;
    // Folding would make all malformed sequences alike, so text that does not survive a round trip stays as it is.
    std::string folded = Poco::UTF8::toLower(key);
    const bool isIntact = std::count(folded.begin(), folded.end(), '?') == std::count(key.begin(), key.end(), '?');
    return isIntact ? folded : key;
}

bool isPlainName(std::string_view name)
{
    return windowsAccepts(name) && name.find_first_of(kSeparators) == npos && trimEnd(name, ". ") == name;
}

bool staysInsideFolder(std::string_view relative)
{
    if (relative.empty())
        return true;
    if (isSeparator(relative.front()) || relative.find(':') != npos || relative.find('\0') != npos)
        return false;
    // Windows and the file operations both cut white space from the end of a path, and ".. " would be ".." then.
    const auto names = splitPath(relative);
    return std::none_of(names.begin(), names.end(),
                        [](std::string_view name) { return name.find_first_not_of(". \t\n\v\f\r") == npos; });
}

} // namespace platform
