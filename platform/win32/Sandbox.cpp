#include "platform/win32/Sandbox.h"

#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/win32/Text.h"

namespace platform::win32 {

std::optional<Sandbox> sandbox()
{
#ifdef KELTO_SANDBOX
    if (const auto root = environmentVariable("KELTO_ROOT"))
        return Sandbox{absolutePath(*root), environmentVariable("KELTO_USER").value_or("user")};
#endif
    return std::nullopt;
}

std::wstring objectName(const std::string& name)
{
    const auto machine = sandbox();
    return toWide(machine ? name + '.' + std::to_string(std::hash<std::string>()(foldCase(machine->root))) : name);
}

} // namespace platform::win32
