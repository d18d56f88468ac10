#pragma once

#include "Records/Status.h"

#include <memory>
#include <mutex>
#include <string>

namespace CORVANE_KELTO {

class CElevatedServerLink;

/// Does with raised rights what the user's own do not allow, through KeltoEscalatedPrivilegeServer, which it starts
/// when it is first needed. Any thread may ask; the requests run one after the other. Nothing is logged here.
///
/// Each request gives kOk when the server answers yes, and kElevationUnavailable when there is no server afterwards.
/// Otherwise it gives the status named below and leaves its paths in the return data. A path that is not UTF-8 is not
/// sent, and gives kBadPath.
class CElevatedFileOperationClient {
public:
    static CElevatedFileOperationClient& getInstance();
    /// Terminates and deletes the client, if there is one.
    static void destroyInstance();

    /// While one lives, on any thread, every request gives kElevationUnavailable and no server is started: for work
    /// that nobody asked for, such as settling at a start, which must never ask for raised rights.
    class CWithheld {
    public:
        CWithheld();
        ~CWithheld();
        CWithheld(const CWithheld&) = delete;
        CWithheld& operator=(const CWithheld&) = delete;
    };

    /// Kept for the caller of KeltoInit; nothing reads it.
    void setReserved(void* word) { m_reserved = word; }

    /// kElevatedCopyFailed.
    int copyFile(const std::string& source, const std::string& destination);
    /// kElevatedDeleteFailed.
    int deleteFile(const std::string& path);
    /// With the missing parents. kElevatedMakeFolderFailed.
    int createDirectory(const std::string& path);
    // kFileNotFound, or kInspectFailed when no answer came.
    int exist(const std::string& path);
    int isFile(const std::string& path);
    int isDirectory(const std::string& path);
    int isLink(const std::string& path);
    /// kFailed.
    int directoryIsEmpty(const std::string& path);

    /// The machine's lock of operations, when the caller cannot open it: the server that runs, and every one that this
    /// client starts, shares it, so that what the caller's operations do with raised rights counts as an operation
    /// that runs.
    void shareOperationsOnLaunch(const std::string& lock);
    /// Has the server hold that lock alone, which it does while nobody else shares it; kFailed otherwise. The server
    /// then holds it until shareOperations() gives the share back.
    int holdOperationsAlone(const std::string& lock);
    int shareOperations(const std::string& lock);

    /// Whether the last request of this thread reached a server that ended before it answered: what it asked may
    /// have been done all the same, as when the server ends just after its copy took a file's place.
    static bool lastRequestWasLost();
    /// How many requests of this process so far reached a server that ended before it answered: what such a server
    /// staged for the caller is left where it staged it.
    static unsigned lostAnswers();

private:
    struct SCall;

    CElevatedFileOperationClient();
    ~CElevatedFileOperationClient();

    int request(const SCall& call, const std::string& path, const std::string* destination = nullptr);
    /// Ends the server that this client started, and the connections.
    void terminate();

    std::mutex m_mutex;
    const std::unique_ptr<CElevatedServerLink> m_server;
    void* m_reserved = nullptr;
};

} // namespace CORVANE_KELTO
