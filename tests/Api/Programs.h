// Running the programs beside the library, keltoctl first, as their users do.
#pragma once

#include "Packages.h"

#include "platform/FileSystem.h"
#include "platform/Program.h"

#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

namespace kelto_test {

struct Outcome {
    int exitCode;
    std::string output;
    std::string errors;
};

inline std::string drain(Poco::Pipe& pipe)
{
    Poco::PipeInputStream stream(pipe);
    std::string text;
    Poco::StreamCopier::copyToString(stream, text);
    std::erase(text, '\r');
    return text;
}

/// Runs the program in `folder`, or in the test's own when it is empty.
inline Outcome runIn(const std::string& folder, const std::string& program, const Texts& arguments,
                     const std::string& typed = {})
{
    Poco::Pipe input;
    Poco::Pipe output;
    Poco::Pipe errors;
    if (!typed.empty())
        input.writeBytes(typed.data(), static_cast<int>(typed.size()));
    const std::string path = platform::nativePath(platform::besideOwnModule(program));
    const auto process = folder.empty() ? Poco::Process::launch(path, arguments, &input, &output, &errors)
                                        : Poco::Process::launch(path, arguments, folder, &input, &output, &errors);
    input.close();
    Outcome outcome{0, drain(output), drain(errors)};
    outcome.exitCode = process.wait();
    return outcome;
}

inline Outcome run(const std::string& program, const Texts& arguments, const std::string& typed = {})
{
    return runIn({}, program, arguments, typed);
}

class Programs : public UnstartedLibraryTest {
protected:
    Programs() { setEnvironment("LANG", "C"); }

    /// What a command prints that succeeds without a question.
    static std::string ctl(const Texts& arguments)
    {
        const Outcome outcome = run("keltoctl.exe", arguments);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.errors, "");
        return outcome.output;
    }

    /// What a command says that fails, but for the line that names the log, which it checks: there is one when the
    /// library has written a line.
    std::string complaint(const Texts& arguments, const std::string& typed = {}) const
    {
        return complaintOf(run("keltoctl.exe", arguments, typed));
    }

    std::string complaintOf(const Outcome& outcome) const
    {
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        const std::string log = machine.userData("Corvane/Addonry ZQ/Log/KeltoCoreLibrary.log");
        if (!exists(log))
            return outcome.errors;
        const std::string logLine =
            "keltoctl: the log " + platform::nativePath(log) + " says more, until the next command begins it afresh\n";
        EXPECT_THAT(outcome.errors, testing::EndsWith(logLine));
        return outcome.errors.substr(0, outcome.errors.size() - std::min(logLine.size(), outcome.errors.size()));
    }

    /// The package's path as a user of this system would type it.
    std::string fileOf(const PackageBuilder& package) { return platform::nativePath(writePackage(package)); }
};

} // namespace kelto_test
