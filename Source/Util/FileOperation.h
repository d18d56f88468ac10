#pragma once

#include "platform/FileSystem.h"

#include <string>

namespace Poco {
class Exception;
}

namespace CORVANE_KELTO {

/// Files and folders, with a status for an answer. A failure is logged and leaves its path in the return data. What
/// the user's rights do not allow is handed to the elevated server. White space around a path does not count.
class CFileOperation {
public:
    static int exist(const std::string& path);
    static int isDirectory(const std::string& path);
    static int isFile(const std::string& path);
    static int isLink(const std::string& path);
    /// Only a question, for a caller that goes on either way: it leaves no return data, since nothing at the path, or a
    /// path that cannot be looked at, is no failure of the caller's. False in both cases.
    static bool isPresent(const std::string& path);
    /// The questions above in one. Here it is no failure that nothing is at the path.
    static int inspect(const std::string& path, platform::EntryKind& kind);

    /// Makes the missing parents too.
    static int makeDirectory(const std::string& path);
    /// Replaces what is at the destination by a copy of the file or folder, or fails and leaves it as it was. A
    /// destination that ends in a separator is the folder to copy into.
    static int copyFile(const std::string& source, const std::string& destination);
    /// copyFile() of a file onto a name that nothing has, where the caller knows both.
    static int copyToNewName(const std::string& source, const std::string& destination);
    /// Makes the file hold `content`, as copyFile() would a copy of a file that holds it. kWriteFailed for what no
    /// other status names.
    static int writeFile(const std::string& destination, const std::string& content);
    /// Copies, then deletes the source.
    static int moveFile(const std::string& source, const std::string& destination);
    /// A folder goes with all that it holds; a link is not followed. Nothing there is no failure.
    static int deleteFile(const std::string& path);
    static int directoryIsEmpty(const std::string& path, bool& isEmpty);

    /// The status for a failure of the platform layer that says that the file is in use, or that a link that another
    /// user can change stands in its path, or `otherwise`.
    static int inUseStatus(const Poco::Exception& error, int otherwise);
};

/// Reads a file that the library made where other users may make files too, such as a kept copy's "path": only when
/// it is one of its own (platform::readOwnFile(), judged on the opening that is read), and only up to `limit` bytes.
/// Anything else gives kReadFailed and a log line that names the file.
int readOwnFile(const std::string& path, size_t limit, std::string& content);

} // namespace CORVANE_KELTO
