// Uses the library from a process of its own, on the machine that the environment names. Prints "done" on success.
//   install <package> <n>, remove <name> <n>   is killed at its n-th file call
//   churn <package> <name>                     installs and removes several times, and leaves it installed
#include "support/FaultyFileSystem.h"

#include <Poco/Process.h>
#include <kelto/kelto.h>

#include <cstdio>
#include <string>

namespace {

int removeByName(const char* name)
{
    int32_t handle = 0;
    const int status = KeltoGetExtensionHandleByName(name, &handle);
    return status < 0 ? status : KeltoRemoveExtension(handle, nullptr);
}

int churn(const char* package, const char* name)
{
    for (int round = 0; round < 4; ++round) {
        if (KeltoInstallExtension(package, nullptr, nullptr) != KELTO_OK || removeByName(name) != KELTO_OK)
            return KELTO_E_FAILED;
    }
    return KeltoInstallExtension(package, nullptr, nullptr);
}

int runUntilKilled(const std::string& operation, const char* subject, int callsLeft)
{
    const kelto_test::FaultyFileSystem killer([&](auto&, auto&) {
        if (--callsLeft == 0)
            Poco::Process::kill(Poco::Process::id());
    });
    return operation == "install" ? KeltoInstallExtension(subject, nullptr, nullptr) : removeByName(subject);
}

} // namespace

int main(int count, char** arguments)
{
    if (count != 4 || KeltoInit("en_US", nullptr, nullptr) != KELTO_OK)
        return 2;
    const std::string operation = arguments[1];
    const int status = operation == "churn" ? churn(arguments[2], arguments[3])
                                            : runUntilKilled(operation, arguments[2], std::stoi(arguments[3]));
    KeltoTerminate();
    if (status == KELTO_OK)
        std::puts("done");
    return status == KELTO_OK ? 0 : 1;
}
