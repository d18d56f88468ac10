#include "Product/DownloadOndriConfig.h"

#include "Util/Context.h"
#include "Util/FileOperation.h"
#include "Util/Https.h"
#include "Util/Log.h"
#include "Util/TempPath.h"
#include "Util/Utility.h"
#include "Util/WebResponse.h"
#include "Util/WebTransfer.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Path.h"

#include <Poco/Exception.h>
#include <Poco/UUIDGenerator.h>

#include <utility>

namespace CORVANE_KELTO {
namespace {

/// Tells a whole document from one that was cut short, and from the page of a network that wants a login.
bool endsWithTrailer(const std::string& document)
{
    constexpr std::string_view kTrailer = "<!-- Addonry -->";
    return document.size() > kTrailer.size() + 1 && document.ends_with(kTrailer);
}

/// TLS reads the first bytes of the answer as the header of a record, and those of another protocol bear no version.
bool speaksNoTls(const std::string& failure)
{
    return failure.find("wrong version number") != std::string::npos;
}

} // namespace

CDownloadOndriConfig& CDownloadOndriConfig::getInstance()
{
    // Never destroyed, as its thread may outlive main(); not on the heap, where it would outlive an unloaded library.
    alignas(CDownloadOndriConfig) static std::byte room[sizeof(CDownloadOndriConfig)];
    static auto* const instance = new (room) CDownloadOndriConfig;
    return *instance;
}

void CDownloadOndriConfig::start()
{
    const auto host = platform::environmentVariable("KELTO_CONFIG_HOST");
    if (!host)
        return;
    wait();
    takeFailure();
    m_host = *host;
    m_localPath = context().ondriConfigPath;
    m_thread.start(*this);
}

void CDownloadOndriConfig::run()
{
    std::string failure;
    const int status = downloadOndriConfig("https://" + m_host + "/go/OndriConfigV2", m_tempPath, failure);
    const CTempPath removedAtEnd(m_tempPath);
    if (status < 0) {
        KELTO_DEBUG("CDownloadOndriConfigRunnable::run: downloadOndriConfig() failed, status = %d!", status);
        // A download that the end of the library stopped did not fail.
        if (!CStoppedWebTransfers::isStopping()) {
            // Asking the server again takes a while, and the lock is not held meanwhile.
            std::string told = speaksNoTls(failure)
                                   ? whyNotTls(failure)
                                   : formatText("The product configuration could not be downloaded from %s, which "
                                                "KELTO_CONFIG_HOST names (%s), so the configuration that the machine "
                                                "has is used: correct KELTO_CONFIG_HOST, or leave it out.",
                                                {m_host, failure});
            const std::lock_guard lock(m_failureLock);
            m_failure = std::move(told);
        }
        return;
    }
    KELTO_DEBUG("CDownloadOndriConfigRunnable::run: Finished downloading OndriConfig, save it to local file...");
    KELTO_LOG_FAILURE(copyOndriConfig(), "CDownloadOndriConfigRunnable::run: copyOndriConfig() failed, status = %d!");
}

std::string CDownloadOndriConfig::whyNotTls(const std::string& failure) const
{
    // A port left out is that of https.
    const size_t bracket = m_host.rfind(']');
    const bool hasPort = m_host.find(':', bracket == std::string::npos ? 0 : bracket) != std::string::npos;
    const std::string server = hasPort ? m_host : m_host + ":443";
    const std::string answer = answersPlainHttp(server)
                                   ? "answers in plain HTTP, without TLS, as a server of http:// addresses does"
                                   : formatText("does not speak TLS (%s)", {failure});
    return formatText("The product configuration could not be downloaded from %s, which KELTO_CONFIG_HOST names: the "
                      "server there %s, and the configuration is downloaded over https alone, so the configuration "
                      "that the machine has is used: name a server of https in KELTO_CONFIG_HOST, or leave it out.",
                      {m_host, answer});
}

std::string CDownloadOndriConfig::takeFailure()
{
    const std::lock_guard lock(m_failureLock);
    return std::exchange(m_failure, "");
}

int CDownloadOndriConfig::downloadOndriConfig(const std::string& address, std::string& tempPath, std::string& failure)
{
    const std::string folder = platform::temporaryFolder();
    tempPath = platform::joinPath(folder, "Kelto" + Poco::UUIDGenerator().createRandom().toString() + ".tmp");

    int statusOfFailure = kConfigDownloadFailed;
    try {
        CWebResponse response(address, kDocumentLimits);

        statusOfFailure = kConfigDownloadNotStored;
        platform::createFolders(folder);
        const auto file = platform::fileSystem().createFile(tempPath);

        statusOfFailure = kConfigDownloadFailed;
        for (auto block = response.readBlock(); !block.empty(); block = response.readBlock())
            file->write(block.data(), block.size());
        file->close();
        return kOk;
    } catch (const Poco::Exception& error) {
        KELTO_DEBUG("CDownloadOndriConfig::downloadOndriConfig() failed, exception is %s !", error.displayText());
        failure = error.displayText();
        return statusOfFailure;
    }
}

int CDownloadOndriConfig::copyOndriConfig()
{
    std::string document;
    if (CUtility::readContentFromFile(m_tempPath, document, kDocumentLimits.maxBodySize) < 0 ||
        !endsWithTrailer(document))
        return kOk;
    // The copy takes the file's place in one step, so whoever reads it meanwhile gets a whole document.
    KELTO_TRY(CFileOperation::copyFile(m_tempPath, m_localPath),
              "CDownloadOndriConfig::copyOndriConfig: copyFile() failed, status = %d!");
    CUtility::makeWritableForAllUsers(m_localPath);
    return kOk;
}

} // namespace CORVANE_KELTO
