#pragma once

#include "Util/ElevatedCalls.h"
#include "Util/ElevatedFileOperationClient.h"
#include "support/RawPeer.h"
#include "support/TestMachine.h"

namespace kelto_test {

using namespace CORVANE_KELTO;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

inline CElevatedFileOperationClient& client()
{
    return CElevatedFileOperationClient::getInstance();
}

/// As the server says in its handshake. 0 when none listens in the test's machine.
inline int serverProcessId()
{
    std::unique_ptr<platform::Pipe> pipe;
    if (platform::connectToPipe(elevated::kPipeName, platform::kReadWrite, pipe) != platform::kNoError)
        return 0;
    const std::string identity = RawEnd(std::move(pipe)).shakeHands();
    return std::stoi(identity.substr(identity.find("\"pid\": ") + 7));
}

} // namespace kelto_test
