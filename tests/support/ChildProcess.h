#pragma once

#include <Poco/Pipe.h>
#include <Poco/Process.h>

#include <optional>
#include <string>

namespace kelto_test {

/// The path of the tests' own program (child/main.cpp).
std::string testChildPath();

/// A run of that program, or of a copy of it. It is ready when the constructor returns, and is killed at the end.
class ChildProcess {
public:
    explicit ChildProcess(const std::string& mode, const std::string& program = testChildPath());
    ~ChildProcess() { kill(); }

    Poco::Process::PID id() const { return m_process->id(); }

    /// Lets it end by itself, and waits for that.
    void finish();
    void kill();

private:
    Poco::Pipe m_input;
    Poco::Pipe m_output;
    std::optional<Poco::ProcessHandle> m_process;
};

} // namespace kelto_test
