#pragma once

#include <memory>
#include <string>

namespace platform {

/// A lock shared, by name, among the threads of all processes of a session. The thread that holds it may take it again,
/// through this object or another of the same name. When its holder dies, the next one to ask gets it.
///
/// One object stands for one take, and belongs to one thread. Failures are Poco::SystemException.
class NamedMutex {
public:
    explicit NamedMutex(const std::string& name);
    /// Releases the take, if there is one.
    ~NamedMutex();

    bool tryLock();
    void lock();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
