#pragma once

#include "foundation/io/NamedPipe.h"

#include <list>
#include <thread>

namespace CORVANE_KELTO {

/// Serves each connection on a thread of its own.
class CServer {
public:
    explicit CServer(std::unique_ptr<platform::PipeListener> listener) : m_listener(std::move(listener)) {}
    /// Hangs up on all clients. A file operation that has begun is finished first.
    ~CServer();

    /// Returns when a client has asked it to quit or the starter is gone, or with the listener's failure.
    platform::ErrorNumber run();

private:
    struct SClient {
        qzfoundation::Ref<qzfoundation::io::IQZNamedPipe> pipe;
        std::thread thread;
        std::atomic<bool> isDone = false;
    };

    void serve(SClient& client);
    void forgetDoneClients();

    const std::unique_ptr<platform::PipeListener> m_listener;
    std::list<SClient> m_clients;
};

} // namespace CORVANE_KELTO
