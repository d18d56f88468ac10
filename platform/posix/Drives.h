// The Windows-shaped machine on Linux: drive C: is one folder, drive Z: is the whole file system.
#pragma once

#include <string>

namespace platform::posix {

/// The folder behind drive C:. It is made when it is missing.
std::string machineRoot();

/// The folder for locks and sockets. It is made when it is missing.
std::string runFolder();

std::string userName();

/// The Linux path with every name spelt as `path` spells it. Empty, which names nothing, for any other drive.
std::string literalPath(const std::string& path);

/// The Linux path with every name that exists spelt as it is on disk.
std::string matchCase(const std::string& literal);

/// The same for a path that the caller has just found missing as it is spelt.
std::string matchCaseOfMissing(const std::string& literal);

} // namespace platform::posix
