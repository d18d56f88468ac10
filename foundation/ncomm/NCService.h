// Named calls to a server process, over a pool of connections.
#pragma once

#include "foundation/data/List.h"
#include "foundation/io/NamedPipe.h"
#include "foundation/ncomm/Calls.h"

namespace qzfoundation::ncomm {

class Connection;

class INCChannelFactory : public IQZType {
public:
    /// A new channel to the server, autoreleased.
    virtual io::IQZNamedPipe* Open() = 0;
};

/// Any number of threads may use a service, each with a pool in place.
class INCService : public IQZType {
public:
    /// Gives the result, autoreleased. Throws NCException when the server answers with an error, QZBadCast or
    /// QZException when it answers with nonsense, and whatever the channel throws.
    virtual INCResult* Execute(INCRequest* request, INCListener* listener) = 0;
    virtual INCResult* Execute(INCRequest* request) = 0;
    virtual bool IsActive() const = 0;
    /// Takes no more requests, and returns when those in progress have ended. `abort` makes them fail.
    virtual void Dispose(bool abort) = 0;
};

class PipeFactory final : public INCChannelFactory, public Creatable<PipeFactory> {
public:
    static Ref<INCChannelFactory> New(data::IQZString* pipeName);

    io::IQZNamedPipe* Open() override { return io::WinNamedPipe::Open(m_pipeName.get(), platform::kReadWrite); }

private:
    explicit PipeFactory(data::IQZString* pipeName) : m_pipeName(util::CloneOf(pipeName)) {}

    const Ref<data::IQZString> m_pipeName;
};

class NCService final : public INCService, public Creatable<NCService> {
public:
    /// A connection is closed after `maxRequests` requests, or never when that is 0.
    static Ref<INCService> New(INCChannelFactory* factory, int32_t maxConnections, int32_t maxRequests);

    INCResult* Execute(INCRequest* request, INCListener* listener) override;
    INCResult* Execute(INCRequest* request) override { return Execute(request, nullptr); }
    bool IsActive() const override;
    void Dispose(bool abort) override;

private:
    NCService(INCChannelFactory* factory, int32_t maxConnections, int32_t maxRequests);

    class Loan;
    Connection* AcquireConnection();
    void ReleaseConnection(Connection* connection);
    // These are called under the monitor.
    Connection* OpenConnection();
    Connection* TakeIdleConnection();
    void CloseConnection(Connection* connection);

    const uint32_t m_maxConnections;
    const int32_t m_maxRequests;
    // Under the service's monitor. The first two are null once it is disposed.
    Ref<INCChannelFactory> m_factory;
    Ref<data::IQZMutableList> m_idle = data::MutableList::New();
    /// Idle or lent.
    const Ref<data::IQZMutableList> m_all = data::MutableList::New();
};

} // namespace qzfoundation::ncomm
