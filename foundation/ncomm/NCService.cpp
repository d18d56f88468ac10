#include "foundation/ncomm/NCService.h"

#include "foundation/base/AutoReleasePool.h"
#include "foundation/base/QZException.h"
#include "foundation/ncomm/Connection.h"
#include "foundation/thread/Monitor.h"

namespace qzfoundation::ncomm {
namespace {

using namespace base;
using thread::QZSynchronized;

struct DeafListener final : INCListener {
    void OnProgress(INCRequest*, data::IQZString*, double) override {}
};

} // namespace

/// A connection, for one request.
class NCService::Loan {
public:
    explicit Loan(NCService& service) : m_service(service), m_connection(service.AcquireConnection()) {}
    ~Loan() { m_service.ReleaseConnection(m_connection); }
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;

    Connection* operator->() const { return m_connection; }

private:
    NCService& m_service;
    Connection* m_connection;
};

Ref<INCChannelFactory> PipeFactory::New(data::IQZString* pipeName)
{
    return Adopt(new PipeFactory(NotNull(pipeName)));
}

Ref<INCService> NCService::New(INCChannelFactory* factory, int32_t maxConnections, int32_t maxRequests)
{
    NotNull(factory);
    if (maxConnections <= 0)
        ThrowIllegalArgument("maxConnections <= 0");
    if (maxRequests < 0)
        ThrowIllegalArgument("maxRequests < 0");
    return Adopt(new NCService(factory, maxConnections, maxRequests));
}

NCService::NCService(INCChannelFactory* factory, int32_t maxConnections, int32_t maxRequests)
    : m_maxConnections(maxConnections), m_maxRequests(maxRequests), m_factory(Share(factory))
{}

INCResult* NCService::Execute(INCRequest* request, INCListener* listener)
{
    NotNull(request);
    DeafListener deaf;
    const Loan connection(*this);
    return connection->Execute(request, listener ? *listener : deaf).autoRelease();
}

bool NCService::IsActive() const
{
    const QZSynchronized monitor(this);
    return static_cast<bool>(m_idle);
}

void NCService::Dispose(bool abort)
{
    const QZSynchronized monitor(this);
    while (m_idle && m_idle->Count() > 0)
        CloseConnection(TakeIdleConnection());
    m_idle = nullptr;
    m_factory = nullptr;

    for (uint32_t index = 0; abort && index < m_all->Count(); ++index)
        Cast<Connection>(m_all->ObjectAt(index))->Abort();
    while (m_all->Count() > 0) {
        monitor.NotifyAll();
        monitor.WaitFor(0.001);
    }
}

Connection* NCService::AcquireConnection()
{
    for (const QZSynchronized monitor(this);; monitor.WaitFor(1.0)) {
        if (!m_idle)
            ThrowIllegalState("NCService already disposed.");
        if (m_idle->Count() > 0)
            return TakeIdleConnection();
        if (m_all->Count() < m_maxConnections)
            return OpenConnection();
    }
}

void NCService::ReleaseConnection(Connection* connection)
{
    const QZSynchronized monitor(this);
    if (m_idle && connection->IsReusable())
        m_idle->AddObject(connection);
    else
        CloseConnection(connection);
    monitor.Notify();
}

Connection* NCService::OpenConnection()
{
    // Otherwise the caller's pool would keep the pipe open after its connection is closed.
    const PoolScope pool;
    const Ref<Connection> connection = Connection::New(m_factory->Open(), m_maxRequests);
    m_all->AddObject(connection.get());
    return connection.get();
}

Connection* NCService::TakeIdleConnection()
{
    const uint32_t last = m_idle->Count() - 1;
    auto* connection = Cast<Connection>(m_idle->ObjectAt(last));
    m_idle->RemoveObjects(last, 1);
    return connection;
}

void NCService::CloseConnection(Connection* connection)
{
    connection->Close();
    m_all->RemoveObject(connection);
}

} // namespace qzfoundation::ncomm
