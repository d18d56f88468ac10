// Whole files and whole trees, built on the calls of FileSystem.h and throwing what those throw.
#pragma once

#include "platform/FileSystem.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

/// A file holds more than its reader takes.
POCO_DECLARE_EXCEPTION(, FileTooLargeException, Poco::ReadFileException)

/// Throws FileTooLargeException for a file that holds more than `limit` bytes, and reads no more than that.
std::string readFile(const std::string& path, uint64_t limit = UINT64_MAX);

/// Writes a file under a name that is not taken. A failure leaves no file.
void writeNewFile(const std::string& path, std::string_view content);

/// Makes the folder and its missing parents.
void createFolders(const std::string& path);

/// How the names of the files that this process stages beside their destination begin, before each is renamed into
/// place: "~kelto", then eight hex digits that are this process's own. The rest of such a name is hex digits and
/// ".tmp".
std::string stagedNamePrefix();
/// Stages under another process's prefix from now on: a helper that stages files for that process, so that what it
/// leaves, killed, is found as that process's. False, with nothing changed, for a text that is no such prefix.
bool adoptStagedNamePrefix(const std::string& prefix);
/// Hears of each folder in which a file is about to be staged, on the thread that stages it, one at a time. Null for
/// none.
void setStagingListener(std::function<void(const std::string&)> listener);

/// Removes a file, or a folder with all that it holds. A link is removed and not followed. Nothing there is no failure.
void removeTree(const std::string& path);

/// Makes `destination` a copy of the file or folder `source`. The copy is completed under another name first, so a
/// failure leaves the destination as it was and nobody ever sees half a file. A destination that ends in a separator
/// is the folder to copy into. A copy onto itself changes nothing.
void replaceWithCopy(const std::string& source, const std::string& destination);

/// replaceWithCopy() of what the caller knows to be a file onto a name that nothing has, so that neither is looked at
/// first.
void copyFileToNewName(const std::string& source, const std::string& destination);

/// Makes the file at `path` hold `content`, written under another name beside it first, as replaceWithCopy() does.
void replaceWithContent(const std::string& path, std::string_view content);

/// True when what replaceWithCopy() replaces is the source itself or a folder that holds it, so that afterwards the
/// source is found only in the copy.
bool isSourceInCopyTarget(const std::string& source, const std::string& destination);

} // namespace platform
