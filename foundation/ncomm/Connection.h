#pragma once

#include "foundation/io/Serializer.h"
#include "foundation/ncomm/Calls.h"

namespace qzfoundation::ncomm {

/// The client's side of one conversation. It is lent to one thread at a time.
class Connection final : public IQZType {
public:
    /// Shakes hands with the server. A maximum of 0 is no limit.
    static Ref<Connection> New(io::IQZTimeoutChannel* channel, int32_t maxRequests);

    Ref<INCResult> Execute(INCRequest* request, INCListener& listener);

    /// False once it has served its last request, or a call has failed before its last response was read.
    bool IsReusable() const { return m_isReusable; }
    /// Makes the thread that has the connection fail. Another thread calls it.
    void Abort();
    /// Takes leave of the server, if that still listens, and lets go of the channel.
    void Close();

private:
    Connection(io::IQZTimeoutChannel* channel, io::IQZSerializer* stream, data::IQZMap* peer, int32_t maxRequests);

    /// Null after a progress report.
    Ref<INCResult> ReadResponse(INCRequest* request, INCListener& listener);
    /// Runs a step whose failure leaves the two sides out of step.
    template <class Step>
    auto MidCall(Step step);

    Ref<io::IQZTimeoutChannel> m_channel;
    Ref<io::IQZSerializer> m_stream;
    const Ref<data::IQZMap> m_peer;
    const int32_t m_maxRequests;
    std::atomic<bool> m_isReusable = true;
    int64_t m_requests = 0;
};

} // namespace qzfoundation::ncomm
