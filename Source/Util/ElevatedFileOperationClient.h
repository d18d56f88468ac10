#pragma once

#include "Records/Status.h"

#include <string>

namespace CORVANE_KELTO {

/// Does with raised rights what the user's own do not allow. There is no server yet, so every request is refused.
class CElevatedFileOperationClient {
public:
    static CElevatedFileOperationClient& getInstance()
    {
        static CElevatedFileOperationClient instance;
        return instance;
    }
    /// Terminates and deletes the client, if there is one.
    static void destroyInstance() {}

    /// Kept for the caller of KeltoInit; nothing reads it.
    void setReserved(void* word) { m_reserved = word; }

    int copyFile(const std::string&, const std::string&) { return kElevationUnavailable; }
    int deleteFile(const std::string&) { return kElevationUnavailable; }
    int createDirectory(const std::string&) { return kElevationUnavailable; }
    int exist(const std::string&) { return kElevationUnavailable; }
    int isFile(const std::string&) { return kElevationUnavailable; }
    int isDirectory(const std::string&) { return kElevationUnavailable; }
    int isLink(const std::string&) { return kElevationUnavailable; }
    int directoryIsEmpty(const std::string&) { return kElevationUnavailable; }

private:
    void* m_reserved = nullptr;
};

} // namespace CORVANE_KELTO
