// The other side of the RPC, in plain bytes, so that a test does not check the serializer against itself.
#pragma once

#include "platform/Pipe.h"

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace kelto_test {

namespace wire {

std::string word(uint32_t value);
std::string integer(int32_t value);
std::string boolean(bool value);
std::string text(const std::string& value);
std::string list(const std::vector<std::string>& values);
/// Keys and values in turn.
std::string map(const std::vector<std::string>& keysAndValues = {});
std::string greeting(uint32_t protocol = 300);
/// The answer of the elevated server.
std::string result(bool answer);

} // namespace wire

/// One end of a pipe. When the other end is gone, a read throws Ended.
class RawEnd {
public:
    struct Ended {};

    explicit RawEnd(std::unique_ptr<platform::Pipe> pipe) : m_pipe(std::move(pipe)) {}
    /// As a client. Throws when nobody listens.
    explicit RawEnd(const std::string& pipeName);

    void write(const std::string& bytes);
    std::string read(uint32_t count);
    /// One value, as it could be written down: `["Exist", {"srcPath": "x", "n": 1}]`, a map's pairs in the order of
    /// their texts.
    std::string readValue();
    /// The same for either side. Gives the peer's map.
    std::string shakeHands();

    platform::Pipe& pipe() { return *m_pipe; }

private:
    uint32_t readWord();

    std::unique_ptr<platform::Pipe> m_pipe;
};

/// Listens in the test's machine, and runs the script for each connection on a thread of its own.
class RawServer {
public:
    using Script = std::function<void(RawEnd&)>;

    RawServer(const std::string& pipeName, Script script);
    ~RawServer();

    /// A script that shakes hands, then notes each value and writes what `answer` gives for it, until the null.
    RawServer(const std::string& pipeName, std::function<std::string(const std::string& request, RawEnd&)> answer);
    /// What such scripts have noted. It waits until there are at least `count` values.
    std::vector<std::string> received(size_t count = 0);
    int connections() const { return m_connections; }

private:
    void acceptClients();

    Script m_script;
    std::unique_ptr<platform::PipeListener> m_listener;
    std::mutex m_mutex;
    std::vector<std::string> m_received;
    std::atomic<int> m_connections = 0;
    std::list<std::weak_ptr<RawEnd>> m_ends;
    std::list<std::thread> m_scripts;
    std::thread m_acceptor;
};

} // namespace kelto_test
