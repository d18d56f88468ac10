#include "Console.h"

#include <unistd.h>

namespace keltoctl {

std::vector<std::string> openConsole(int argc, char** argv)
{
    return {argv + (argc > 0), argv + argc};
}

bool isErrorStreamATerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

} // namespace keltoctl
