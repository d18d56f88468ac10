// Stands in for the program that gives a caller raised rights, for the tests whose caller is an ordinary user: a test
// that runs as root copies it into its own machine and makes it set-uid root there. It takes root's ids wholly and
// runs its arguments, as the elevated route's starter does.
#include <cstdio>
#include <unistd.h>

int main(int count, char** arguments)
{
    if (count < 2 || ::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0) {
        std::perror("elevate");
        return 126;
    }
    ::execv(arguments[1], arguments + 1);
    std::perror("elevate");
    return 127;
}
