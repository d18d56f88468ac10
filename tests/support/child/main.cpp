// A second process for the tests. It does what its argument says, prints one character, and waits for the end of its
// input.
//   elevate   starts the elevated server
//   lock      holds the process lock
//   wait      just runs
#include "Util/ElevatedFileOperationClient.h"
#include "Util/ProcessMutex.h"

#include <cstdio>
#include <optional>
#include <string>

int main(int count, char** arguments)
{
    std::optional<CORVANE_KELTO::CKeltoProcessMutex> lock;
    if (count > 1 && std::string(arguments[1]) == "lock")
        lock.emplace("child");
    if (count > 1 && std::string(arguments[1]) == "elevate")
        CORVANE_KELTO::CElevatedFileOperationClient::getInstance().exist(".");
    std::putchar('+');
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
}
