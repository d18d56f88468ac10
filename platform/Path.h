// The text of paths. Every path above this layer is a UTF-8 Windows path, whatever system the library runs on.
// Nothing here touches the disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// `folder`, one backslash and `relative`, whose slashes become backslashes. An empty folder adds nothing.
std::string joinPath(std::string_view folder, std::string_view relative);

/// The text before the last name, without the separator (a drive's root keeps it). Empty when there is no separator.
std::string parentPath(std::string_view path);

/// Makes `path` that of its folder. False, and `path` as it was, where there is no shorter one: at a root.
bool stepUp(std::string& path);

/// The last name. Separators at the end are not counted.
std::string fileName(std::string_view path);

/// The names between the separators of either kind, without empty ones and without ".".
std::vector<std::string_view> splitPath(std::string_view path);

bool endsWithSeparator(std::string_view path);

/// True for `C:\...` and `\\server\...`.
bool isAbsolutePath(std::string_view path);

/// An absolute path as Windows reads it: backslashes, "." and ".." resolved, no points or blanks at the end of a name,
/// no separator at the end. Throws Poco::PathSyntaxException for a name that Windows refuses, a device's included.
std::string normalizePath(std::string_view path);

/// A key under which names and paths that differ only in letter case are equal.
std::string foldCase(std::string_view text);

/// True when `name` can only ever mean one entry of the folder that it is joined to. For names from outside.
bool isPlainName(std::string_view name);

/// True when `relative`, joined to a folder, cannot lead out of it: it is not rooted, has no drive or stream colon,
/// and none of its names is ".." or something that Windows might read as such. For paths from outside.
bool staysInsideFolder(std::string_view relative);

} // namespace platform
