#pragma once

#include "foundation/ncomm/NCService.h"
#include "platform/Elevation.h"

#include <chrono>
#include <optional>

namespace CORVANE_KELTO {

/// The part of CElevatedFileOperationClient that starts, reaches and ends the server. It has no lock of its own.
class CElevatedServerLink {
public:
    CElevatedServerLink();

    /// Starts the server when there is none, and again when its pipe fails. Gives the server's answer, or nothing when
    /// none came. The caller has a pool in place.
    std::optional<bool> sendRequest(qzfoundation::ncomm::INCRequest& request);
    /// A server that was started here has answered the connection test.
    bool isLaunched() const { return m_launched; }
    /// The last request reached a server, which may have acted on it whatever came back.
    bool reachedServer() const { return m_reached; }
    /// A server that had the last request ended before it answered, and the request may have been done, even where
    /// a new server then answered it.
    bool lostAnAnswer() const { return m_lost; }
    /// Ends that server and the connections. No request may follow.
    void terminate();
    /// Each server that is started from now on shares this lock for the caller before it does anything else.
    void shareOnLaunch(const std::string& lock) { m_operationsLock = lock; }

private:
    enum class EAnswer { Yes, No, None, PipeFailed };

    EAnswer execute(qzfoundation::ncomm::INCRequest& request);
    /// Never PipeFailed.
    EAnswer testConnection();
    bool launchServer();
    /// Whichever server listens, not only one that was started here.
    void tellServerToQuit();
    /// Of the one that was started here, if any. It is forgotten after that time.
    void awaitServersEnd(std::chrono::milliseconds timeLimit);

    qzfoundation::Ref<qzfoundation::ncomm::INCService> m_service;
    std::unique_ptr<platform::ElevatedProgram> m_program;
    bool m_launched = false;
    bool m_reached = false;
    bool m_lost = false;
    std::string m_operationsLock;
};

} // namespace CORVANE_KELTO
