/*
 * Starts a program through a command that may raise its rights, and links the two processes.
 * startElevated() passes on who the starter is as arguments, then blocks on a pipe with no time
 * limit. The started program takes the arguments in with joinStarter() and ends that wait with the
 * one byte of reportStarted().
 */
#include "platform/Elevation.h"

#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/posix/Descriptor.h"
#include "platform/posix/Drives.h"
#include "platform/posix/Spawn.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>

#include <cstdlib>
#include <fcntl.h>

namespace platform {
namespace {

/// What the program is told, since neither its parent nor its environment need be the starter's.
enum Argument { kProgram, kProcessId, kUser, kMachineRoot, kArgumentCount };

class Child final : public ElevatedProgram {
public:
    explicit Child(pid_t id) : m_id(id) {}

    void waitForEnd(std::chrono::milliseconds timeLimit) override
    {
        int status = 0;
        // Once the process is reaped, its id may pass to another, so later calls do not ask again.
        m_ended = m_ended || posix::reapUntil(std::chrono::steady_clock::now() + timeLimit, m_id, status);
    }

private:
    pid_t m_id;
    bool m_ended = false;
};

std::vector<std::string> elevatedCommand(const std::string& path)
{
    const Poco::StringTokenizer words(environmentVariable("KELTO_ELEVATE").value_or(""), " \t",
                                      Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    const Starter self = thisProcess();
    std::vector<std::string> command(words.begin(), words.end());
    // The order is that of Argument. With KELTO_ELEVATE set to "sudo -n", this gives sudo, -n, the
    // program, 4321, 1000 and the root; with it unset, the program is run directly.
    command.insert(command.end(), {nativePath(path), std::to_string(self.processId), self.user, posix::machineRoot()});
    return command;
}

} // namespace

std::unique_ptr<ElevatedProgram> startElevated(const std::string& path)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return nullptr;
    const posix::Descriptor output(ends[0]);
    std::unique_ptr<Child> child;
    try {
        // This copy of the writing end has to close before the read below, which would otherwise
        // never see the output end.
        const posix::Descriptor writeEnd(ends[1]);
        child = std::make_unique<Child>(posix::spawn(elevatedCommand(path), writeEnd.get()));
    } catch (const Poco::Exception&) {
        return nullptr;
    }

    // The user takes any time to give a password. A refusal shows as output that ends without a word.
    char word = 0;
    if (posix::uninterrupted([&] { return ::read(output.get(), &word, 1); }) == 1)
        return child;
    // Gives the refused command a moment to be reaped, lest it stay a zombie.
    child->waitForEnd(std::chrono::seconds(1));
    return nullptr;
}

Starter thisProcess()
{
    return {static_cast<uint32_t>(::getpid()), std::to_string(::geteuid())};
}

std::optional<Starter> joinStarter(const std::vector<std::string>& arguments)
{
    Starter starter;
    // The count is checked before any indexing, and setenv() comes last, so refused arguments
    // leave the environment unchanged.
    if (arguments.size() != kArgumentCount ||
        !Poco::NumberParser::tryParseUnsigned(arguments[kProcessId], starter.processId) ||
        ::setenv("KELTO_ROOT", arguments[kMachineRoot].c_str(), 1) != 0)
        return std::nullopt;
    starter.user = arguments[kUser];
    return starter;
}

void reportStarted()
{
    posix::uninterrupted([] { return ::write(STDOUT_FILENO, "\n", 1); });
}

} // namespace platform
