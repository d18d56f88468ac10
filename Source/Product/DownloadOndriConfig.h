#pragma once

#include "Util/BackgroundThread.h"

#include <Poco/Runnable.h>

#include <mutex>
#include <string>

namespace CORVANE_KELTO {

/// Replaces the local product configuration by the one that the server $KELTO_CONFIG_HOST offers, on a thread of its
/// own. The new one is read with the next product list. A failure is only logged.
class CDownloadOndriConfig final : public Poco::Runnable {
public:
    /// There is one, which lives as long as the process.
    static CDownloadOndriConfig& getInstance();

    /// Starts the download to context().ondriConfigPath, unless no server is named. Called under the process lock.
    void start();
    bool isRunning() const { return m_thread.isRunning(); }
    /// Returns when the download has ended, or at once when none runs.
    void wait() { m_thread.wait(); }
    bool wait(std::chrono::milliseconds timeLimit) { return m_thread.wait(timeLimit); }
    /// Why the last download failed, once, for the user who named the server; empty when it did not, or was stopped.
    std::string takeFailure();

private:
    CDownloadOndriConfig() = default;

    void run() override;
    /// `failure` says why it failed.
    static int downloadOndriConfig(const std::string& address, std::string& tempPath, std::string& failure);
    /// The failure of a server that answered in another protocol than TLS.
    std::string whyNotTls(const std::string& failure) const;
    int copyOndriConfig();

    CBackgroundThread m_thread;
    /// The thread does not take the process lock, so start() copies these for it.
    std::string m_host;
    std::string m_localPath;
    std::string m_tempPath;
    std::mutex m_failureLock;
    std::string m_failure;
};

} // namespace CORVANE_KELTO
