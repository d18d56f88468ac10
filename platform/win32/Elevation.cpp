#include "platform/Elevation.h"

#include "platform/win32/Accounts.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Text.h"

#include <tlhelp32.h>
#include <versionhelpers.h>

namespace platform {
namespace {

class ShellChild final : public ElevatedProgram {
public:
    explicit ShellChild(win32::Handle process) : m_process(std::move(process)) {}

    void waitForEnd(std::chrono::milliseconds timeLimit) override
    {
        if (m_process)
            ::WaitForSingleObject(m_process.get(), static_cast<DWORD>(timeLimit.count()));
    }

private:
    win32::Handle m_process;
};

bool isVistaOrLater()
{
    return ::IsWindowsVersionOrGreater(6, 0, 0);
}

/// Windows records whoever asked for the elevation as the parent, not the service that did it. 0 when unknown.
DWORD parentProcessId()
{
    const win32::Handle processes(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(processes.get(), &entry); more;
         more = ::Process32NextW(processes.get(), &entry)) {
        if (entry.th32ProcessID == ::GetCurrentProcessId())
            return entry.th32ParentProcessID;
    }
    return 0;
}

bool isOlderThanThisProcess(const win32::Handle& process)
{
    FILETIME theirs, ours, unused;
    return ::GetProcessTimes(process.get(), &theirs, &unused, &unused, &unused) &&
           ::GetProcessTimes(::GetCurrentProcess(), &ours, &unused, &unused, &unused) &&
           ::CompareFileTime(&theirs, &ours) <= 0;
}

} // namespace

std::unique_ptr<ElevatedProgram> startElevated(const std::string& path)
{
    // Before Vista a manifest cannot ask for the rights, so the verb has to.
    const win32::ShellCommand command{win32::toWide(path), {}, SW_SHOWNORMAL, isVistaOrLater() ? L"open" : L"runas"};
    win32::Handle process;
    if (win32::shellOpen(command, &process) != 0)
        return nullptr;
    return std::make_unique<ShellChild>(std::move(process));
}

Starter thisProcess()
{
    return {::GetCurrentProcessId(), win32::userOfProcess(::GetCurrentProcessId())};
}

std::optional<Starter> joinStarter(const std::vector<std::string>&)
{
    // The administrator who answered the question may be another user than the one who was asked.
    win32::allowLookingAtOtherUsers();

    // The number of a parent that has ended may have gone to anybody's process. It stays taken while it is held open.
    const DWORD parentId = parentProcessId();
    static const win32::Handle parent(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parentId));
    const Starter starter{parentId, win32::userOfProcess(parentId)};
    if (!parent || !isOlderThanThisProcess(parent) || starter.user.empty())
        return std::nullopt;
    return starter;
}

// The shell has told the starter already.
void reportStarted() {}

} // namespace platform
