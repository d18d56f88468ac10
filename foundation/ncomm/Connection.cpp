#include "foundation/ncomm/Connection.h"

#include "foundation/base/AutoReleasePool.h"
#include "foundation/data/Scalars.h"
#include "foundation/impl/QZLiteral.h"
#include "foundation/ncomm/NCException.h"
#include "foundation/ncomm/Protocol.h"

namespace qzfoundation::ncomm {
namespace {

using namespace base;
using namespace data;
using impl::GetLiteral;

IQZString* TextOr(const IQZMap* fields, const char* key, IQZString* otherwise)
{
    IQZType* value = fields->ObjectForKey(GetLiteral(key));
    return value ? Cast<IQZString>(value) : otherwise;
}

void ReportProgress(const IQZMap* fields, INCRequest* request, INCListener& listener)
{
    IQZString* task = TextOr(fields, kTaskName, nullptr);
    listener.OnProgress(request, task, Cast<IQZNumber>(fields->ObjectForKey(GetLiteral(kProgress)))->DoubleValue());
}

} // namespace

Ref<Connection> Connection::New(io::IQZTimeoutChannel* channel, int32_t maxRequests)
{
    io::IQZSerializer* stream = OpenStream(channel);
    SendIdentity(stream);
    IQZMap* peer = ReceiveIdentity(stream);
    return Adopt(new Connection(channel, stream, peer, maxRequests));
}

Connection::Connection(io::IQZTimeoutChannel* channel, io::IQZSerializer* stream, IQZMap* peer, int32_t maxRequests)
    : m_channel(Share(channel)), m_stream(Share(stream)), m_peer(util::CloneOf(peer)), m_maxRequests(maxRequests)
{}

template <class Step>
auto Connection::MidCall(Step step)
{
    try {
        return step();
    } catch (...) {
        m_isReusable = false;
        throw;
    }
}

Ref<INCResult> Connection::Execute(INCRequest* request, INCListener& listener)
{
    if (++m_requests == m_maxRequests)
        m_isReusable = false;
    try {
        m_channel->SetTimeout(request->GetTimeout());
    } catch (const IQZException&) {
        // The request goes out under the time-out that the channel has.
    }
    MidCall([&] { Send(m_stream.get(), {request->GetCall(), request->GetParams()}); });

    Ref<INCResult> result;
    while (!result)
        result = ReadResponse(request, listener);
    return result;
}

Ref<INCResult> Connection::ReadResponse(INCRequest* request, INCListener& listener)
{
    // There is no bound on the progress reports of one call.
    const PoolScope pool;
    IQZType* value = MidCall([&] { return m_stream->Deserialize(); });
    const Message response = ToMessage(value);
    switch (Cast<IQZNumber>(response.head)->Int32Value()) {
    case kResultResponse:
        return NCResult::New(request->GetCall(), response.body);
    case kErrorResponse:
        throw NCException(TextOr(response.body, kErrorReason, GetLiteral("kUnknown")),
                          TextOr(response.body, kErrorDescription, impl::GetEmptyLiteral()));
    case kProgressResponse:
        // More responses follow, which the next request would take for its own.
        MidCall([&] { ReportProgress(response.body, request, listener); });
        return nullptr;
    default:
        ThrowException("Unknown response format: %@", value);
    }
}

void Connection::Abort()
{
    m_isReusable = false;
    m_channel->Close();
}

void Connection::Close()
{
    try {
        m_stream->Serialize(GetNil())->Flush();
    } catch (const IQZException&) {
        // The end of the stream tells the server the same.
    }
    m_stream = nullptr;
    m_channel = nullptr;
}

} // namespace qzfoundation::ncomm
