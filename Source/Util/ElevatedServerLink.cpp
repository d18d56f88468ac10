#include "Util/ElevatedServerLink.h"

#include "Util/ElevatedCalls.h"
#include "foundation/base/AutoReleasePool.h"
#include "foundation/data/Scalars.h"
#include "foundation/data/UTF16String.h"
#include "foundation/impl/QZLiteral.h"
#include "foundation/system/SysError.h"
#include "foundation/thread/Monitor.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Program.h"

namespace CORVANE_KELTO {
namespace {

using namespace qzfoundation;
using impl::GetLiteral;

constexpr int kMaxConnections = 4;
constexpr int kNoRequestLimit = 0;
/// For one request.
constexpr int kMaxRestarts = 3;
/// For one launch, while the server fails its connection test.
constexpr int kMaxStarts = 3;
constexpr int kConnectionTries = 3;
constexpr double kSecondsBetweenTries = 2.0;
/// For a server that was told to quit, before another is started.
constexpr std::chrono::seconds kTimeToEnd(5);
/// At the end: a server that has answered every request and has no connection left ends at once.
constexpr std::chrono::milliseconds kTimeToBeReaped(250);

std::string serverPath()
{
    constexpr char kServer[] = "KeltoEscalatedPrivilegeServer.exe";
    std::string path = platform::besideOwnModule(kServer);
    if (!path.empty())
        return path;
    platform::executablePath(path);
    return platform::joinPath(platform::parentPath(path), kServer);
}

} // namespace

CElevatedServerLink::CElevatedServerLink()
    : m_service(ncomm::NCService::New(ncomm::PipeFactory::New(GetLiteral(elevated::kPipeName)).get(), kMaxConnections,
                                      kNoRequestLimit))
{}

std::optional<bool> CElevatedServerLink::sendRequest(ncomm::INCRequest& request)
{
    m_reached = false;
    m_lost = false;
    if (!m_launched && !launchServer())
        return std::nullopt;
    m_reached = true;
    EAnswer answer = execute(request);
    for (int restarts = 0; answer == EAnswer::PipeFailed && restarts < kMaxRestarts; ++restarts) {
        m_lost = true;
        if (!launchServer())
            return std::nullopt;
        answer = execute(request);
    }
    // A server that cannot be reached has not said no. The next request waits for its end, if it starts another.
    if (answer == EAnswer::PipeFailed)
        tellServerToQuit();
    if (answer != EAnswer::Yes && answer != EAnswer::No) {
        m_lost = true;
        return std::nullopt;
    }
    return answer == EAnswer::Yes;
}

void CElevatedServerLink::terminate()
{
    // One that missed its connection test may have come up since.
    if (m_launched || m_program)
        tellServerToQuit();
    m_service->Dispose(false);
    // Nothing more is asked of it, so the wait protects nothing but the reaping of its process.
    awaitServersEnd(kTimeToBeReaped);
}

CElevatedServerLink::EAnswer CElevatedServerLink::execute(ncomm::INCRequest& request)
{
    try {
        const data::IQZMap* results = m_service->Execute(&request)->GetResults();
        const auto* answer = dynamic_cast<data::IQZBool*>(results->ObjectForKey(GetLiteral(elevated::kResults)));
        return answer && answer->BoolValue() ? EAnswer::Yes : EAnswer::No;
    } catch (const system::QZSysError&) {
        return EAnswer::PipeFailed;
    } catch (const base::IQZException&) {
        return EAnswer::None;
    }
}

CElevatedServerLink::EAnswer CElevatedServerLink::testConnection()
{
    const base::PoolScope pool;
    data::IQZString* name = GetLiteral(elevated::kTestConnection);
    ncomm::INCRequest& request = *ncomm::NCRequest::Create(name);
    request.GetParams()->Put(name, name);

    for (int tries = 0; tries < kConnectionTries; ++tries) {
        if (const EAnswer answer = execute(request); answer == EAnswer::Yes || answer == EAnswer::No)
            return answer;
        thread::Sleep(kSecondsBetweenTries);
    }
    return EAnswer::None;
}

bool CElevatedServerLink::launchServer()
{
    for (int starts = 0;; ++starts) {
        // The one that was started before may still be doing a request whose answer was lost, and which is about to
        // be sent again: two servers must never work on the same files at once.
        tellServerToQuit();
        awaitServersEnd(kTimeToEnd);
        if (starts == kMaxStarts)
            return false;
        m_program = platform::startElevated(serverPath());
        const EAnswer answer = m_program ? testConnection() : EAnswer::None;
        m_launched = answer == EAnswer::Yes;
        if (m_launched && !m_operationsLock.empty()) {
            // What the caller's operation does through it is one of the machine's operations from now on.
            const base::PoolScope pool;
            ncomm::INCRequest& share = *ncomm::NCRequest::Create(GetLiteral(elevated::kShareOperations));
            share.GetParams()->Put(GetLiteral(elevated::kSourcePath), data::FromUTF8(m_operationsLock).get());
            execute(share);
        }
        if (answer != EAnswer::No)
            return m_launched;
    }
}

void CElevatedServerLink::tellServerToQuit()
{
    const base::PoolScope pool;
    execute(*ncomm::NCRequest::Create(GetLiteral(elevated::kQuitServer)));
    m_launched = false;
}

void CElevatedServerLink::awaitServersEnd(std::chrono::milliseconds timeLimit)
{
    if (m_program)
        std::exchange(m_program, nullptr)->waitForEnd(timeLimit);
}

} // namespace CORVANE_KELTO
