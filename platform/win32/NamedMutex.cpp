#include "platform/NamedMutex.h"

#include "platform/win32/Handle.h"
#include "platform/win32/Sandbox.h"

#include <Poco/Exception.h>

namespace platform {

struct NamedMutex::State {
    std::string name;
    win32::Handle mutex;
    bool isHeld = false;

    bool take(DWORD milliseconds)
    {
        const DWORD result = ::WaitForSingleObject(mutex.get(), milliseconds);
        if (result == WAIT_FAILED)
            fail("cannot lock");
        // "Abandoned" says that the last holder died. The mutex is this thread's all the same.
        isHeld = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        return isHeld;
    }

    [[noreturn]] void fail(const char* what) const
    {
        const auto error = static_cast<int>(::GetLastError());
        throw Poco::SystemException(what, name, error);
    }
};

NamedMutex::NamedMutex(const std::string& name) : m_state(std::make_unique<State>())
{
    m_state->name = name;
    const std::wstring object = win32::objectName(name);
    m_state->mutex = win32::Handle(::CreateMutexW(nullptr, FALSE, object.c_str()));
    // A process with raised rights has made it. Others may wait for it, and no more.
    if (!m_state->mutex && ::GetLastError() == ERROR_ACCESS_DENIED)
        m_state->mutex = win32::Handle(::OpenMutexW(SYNCHRONIZE, FALSE, object.c_str()));
    if (!m_state->mutex)
        m_state->fail("cannot open the mutex");
}

NamedMutex::~NamedMutex()
{
    if (m_state->isHeld)
        ::ReleaseMutex(m_state->mutex.get());
}

bool NamedMutex::tryLock()
{
    return m_state->take(0);
}

void NamedMutex::lock()
{
    m_state->take(INFINITE);
}

} // namespace platform
