#include "support/ChildProcess.h"

#include "platform/FileSystem.h"
#include "platform/Program.h"

#include <stdexcept>

namespace kelto_test {

std::string testChildPath()
{
    return platform::besideOwnModule("KeltoTestChild.exe");
}

ChildProcess::ChildProcess(const std::string& mode, const std::string& program)
    : m_process(Poco::Process::launch(platform::nativePath(program), {mode}, &m_input, &m_output, nullptr))
{
    char ready = 0;
    if (m_output.readBytes(&ready, 1) != 1)
        throw std::runtime_error("did not start: " + program);
}

void ChildProcess::finish()
{
    m_input.close();
    m_process->wait();
    m_process.reset();
}

void ChildProcess::kill()
{
    if (!m_process)
        return;
    Poco::Process::kill(m_process->id());
    finish();
}

} // namespace kelto_test
