// KeltoEscalatedPrivilegeServer: does file operations with an administrator's rights for the library, which starts it.
// It answers only the user who started it, and ends on "QuitServer" or with the process that started it.
#include "Server.h"

#include "Util/ElevatedCalls.h"

#include <cstdio>
#include <cstdlib>

namespace {

int fail(const std::string& reason)
{
    std::fprintf(stderr, "KeltoEscalatedPrivilegeServer: %s\n", reason.c_str());
    return EXIT_FAILURE;
}

} // namespace

int main(int count, char** arguments)
{
    using namespace CORVANE_KELTO;

    const auto starter = platform::joinStarter({arguments, arguments + count});
    if (!starter)
        return fail("this program is started by the Kelto library");

    std::unique_ptr<platform::PipeListener> listener;
    if (const auto error = platform::listenOnPipe(elevated::kPipeName, *starter, listener))
        return fail("cannot listen: " + platform::errorText(error));
    platform::reportStarted();

    if (const auto error = CServer(std::move(listener)).run())
        return fail("cannot accept: " + platform::errorText(error));
    return EXIT_SUCCESS;
}
