#include "Server.h"

#include "FileCalls.h"
#include "Util/ElevatedCalls.h"
#include "foundation/base/AutoReleasePool.h"
#include "foundation/base/QZException.h"
#include "foundation/data/Map.h"
#include "foundation/data/Scalars.h"
#include "foundation/data/UTF16String.h"
#include "foundation/impl/QZLiteral.h"
#include "foundation/ncomm/Protocol.h"
#include "platform/Machine.h"

namespace CORVANE_KELTO {
namespace {

using namespace qzfoundation;
using impl::GetLiteral;

void sendResult(io::IQZSerializer* stream, bool answer)
{
    data::IQZMap* results = data::Map::Create({GetLiteral(elevated::kResults), data::GetBool(answer)});
    ncomm::Send(stream, {data::Int::Create(ncomm::kResultResponse), results});
}

void sendError(io::IQZSerializer* stream, const char* reason, data::IQZString* description)
{
    data::IQZMap* fields = data::Map::Create(
        {GetLiteral(ncomm::kErrorReason), GetLiteral(reason), GetLiteral(ncomm::kErrorDescription), description});
    ncomm::Send(stream, {data::Int::Create(ncomm::kErrorResponse), fields});
}

/// True for the request to quit.
bool answer(io::IQZSerializer* stream, IQZType* value)
{
    try {
        const ncomm::Message request = ncomm::ToMessage(value);
        auto* name = base::Cast<data::IQZString>(request.head);
        const std::string call = data::ToUTF8(name);
        if (call == elevated::kQuitServer)
            return true;
        if (call == elevated::kTestConnection)
            sendResult(stream, true);
        else if (const std::optional<bool> result = runFileCall(call, *request.body))
            sendResult(stream, *result);
        else
            sendError(stream, "kUnknownCall", name);
    } catch (const base::QZBadCast& error) {
        sendError(stream, "kBadRequest", error.GetMessage());
    }
    return false;
}

/// Until the client takes its leave. Sets `mustQuit` before it answers that request, for the client may not wait.
void converse(io::IQZNamedPipe* pipe, bool& mustQuit)
{
    const base::PoolScope pool;
    io::IQZSerializer* stream = ncomm::OpenStream(pipe);
    ncomm::ReceiveIdentity(stream);
    ncomm::SendIdentity(stream);
    // The client keeps its connection for as long as it runs.
    pipe->SetTimeout(0);

    while (!mustQuit) {
        const base::PoolScope requestPool;
        IQZType* request = stream->Deserialize();
        if (request == data::GetNil())
            return;
        mustQuit = answer(stream, request);
    }
    sendResult(stream, true);
}

} // namespace

CServer::~CServer()
{
    for (SClient& client : m_clients)
        client.pipe->Close();
    for (SClient& client : m_clients)
        client.thread.join();
}

platform::ErrorNumber CServer::run()
{
    for (;;) {
        std::unique_ptr<platform::Pipe> end;
        if (const platform::ErrorNumber error = m_listener->accept(end))
            return error == platform::kErrorAborted ? platform::kNoError : error;
        forgetDoneClients();
        SClient& client = m_clients.emplace_back();
        try {
            client.pipe = io::WinNamedPipe::New(GetLiteral(elevated::kPipeName), std::move(end));
            client.thread = std::thread([this, &client] { serve(client); });
        } catch (...) {
            // Without a thread of its own, for want of a thread or of memory, this client is hung up on; the others are
            // served as before.
            if (client.pipe)
                client.pipe->Close();
            m_clients.pop_back();
        }
    }
}

void CServer::serve(SClient& client)
{
    const platform::RedirectionOff redirection;
    bool mustQuit = false;
    try {
        converse(client.pipe.get(), mustQuit);
    } catch (const base::IQZException&) {
        // The client is gone or talks nonsense. That ends its connection and no other.
    } catch (const std::bad_alloc&) {
        // So does a request that is too large for this process.
    }
    client.pipe->Close();
    if (mustQuit)
        m_listener->interrupt();
    client.isDone = true;
}

void CServer::forgetDoneClients()
{
    m_clients.remove_if([](SClient& client) {
        if (!client.isDone)
            return false;
        client.thread.join();
        return true;
    });
}

} // namespace CORVANE_KELTO
