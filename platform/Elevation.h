// Starting a program with an administrator's rights, and being such a program.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// The program goes on running when this is destroyed.
class ElevatedProgram {
public:
    virtual ~ElevatedProgram() = default;
    virtual void waitForEnd(std::chrono::milliseconds timeLimit) = 0;
};

/// Returns when the user has answered the system's question, if it asks one. Null when the user refused or the program
/// cannot be started.
///
/// On Windows it is the program's manifest that asks for the rights. On Linux the words of $KELTO_ELEVATE go before
/// the command; whatever they name has to pass on the arguments and the standard output, and may drop the environment.
std::unique_ptr<ElevatedProgram> startElevated(const std::string& path);

/// The process on whose behalf an elevated program works.
struct Starter {
    uint32_t processId = 0;
    /// The account, in the system's own notation.
    std::string user;
};

Starter thisProcess();

/// For the elevated program, which calls it first, with its arguments: finds who started it, and from then on sees the
/// same machine. Nothing when it was not started by startElevated() or the starter is gone.
std::optional<Starter> joinStarter(const std::vector<std::string>& arguments);

/// For the elevated program: tells the starter that it is ready.
void reportStarted();

} // namespace platform
