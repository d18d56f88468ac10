#pragma once

#include "Records/Status.h"

#include <string>

namespace CORVANE_KELTO {

/// The changes that an operation makes to other people's files. Whoever places or edits such a file goes through this
/// interface, so that the operation can keep a way back. The calls are those of CFileOperation and CUtility.
class IFileChanges {
public:
    virtual int makeDirectory(const std::string& path) = 0;
    virtual int copyFile(const std::string& source, const std::string& destination) = 0;
    /// The same for a file in the temporary folder that is not needed again. It may be gone afterwards.
    virtual int copySpentFile(const std::string& source, const std::string& destination)
    {
        return copyFile(source, destination);
    }
    /// Moves a folder of the temporary folder that is not needed again, with all it holds, to `destination`, where
    /// nothing stands, when the system can do that in one step: `moved` tells. Otherwise the caller places what the
    /// folder holds one by one.
    virtual int moveSpentFolder(const std::string& /*source*/, const std::string& /*destination*/, bool& moved)
    {
        moved = false;
        return kOk;
    }
    virtual int deleteFile(const std::string& path) = 0;
    virtual int writeContentTofile(const std::string& path, const std::string& content) = 0;

protected:
    ~IFileChanges() = default;
};

/// Makes the changes for good.
IFileChanges& directFileChanges();

} // namespace CORVANE_KELTO
