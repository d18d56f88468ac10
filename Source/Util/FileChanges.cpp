#include "Util/FileChanges.h"

#include "Util/FileOperation.h"
#include "Util/Utility.h"

namespace CORVANE_KELTO {
namespace {

class CDirectFileChanges final : public IFileChanges {
public:
    int makeDirectory(const std::string& path) override { return CFileOperation::makeDirectory(path); }
    int deleteFile(const std::string& path) override { return CFileOperation::deleteFile(path); }

    int copyFile(const std::string& source, const std::string& destination) override
    {
        return CFileOperation::copyFile(source, destination);
    }

    int writeContentTofile(const std::string& path, const std::string& content) override
    {
        return CUtility::writeContentTofile(path, content);
    }
};

} // namespace

IFileChanges& directFileChanges()
{
    static CDirectFileChanges instance;
    return instance;
}

} // namespace CORVANE_KELTO
