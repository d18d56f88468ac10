/*
 * Speaks the pipe protocol byte by byte, so that tests can send what they like and see exactly
 * what arrives. The wire functions encode values into strings that can be nested and joined;
 * RawEnd sends such strings and decodes what it receives into readable text. RawServer accepts
 * clients on one thread and runs its script for each on another, and the mutex guards the requests
 * these threads record.
 */
#include "support/RawPeer.h"

#include <Poco/String.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace kelto_test {
namespace {

// The numbers are those on the wire. 3 and 5 are not among them, and readValue() refuses them.
enum TypeId { kNull, kInteger, kBoolean, kText = 4, kList = 6, kMap };

// In milliseconds: received() counts it in sleeps of 1 ms.
constexpr uint32_t kPatience = 60'000;

std::string joined(const std::vector<std::string>& texts, const std::string& separator = {})
{
    return Poco::cat(separator, texts.begin(), texts.end());
}

} // namespace

std::string wire::word(uint32_t value)
{
    // The highest byte comes first: 258 becomes 0, 0, 1, 2.
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string wire::integer(int32_t value)
{
    // A negative value travels as two's complement, -1 as four bytes of 255, and readValue() casts
    // it back.
    return word(kInteger) + word(value);
}

std::string wire::boolean(bool value)
{
    return word(kBoolean) + word(value);
}

std::string wire::text(const std::string& value)
{
    // The length leaves out the zeros that fill up to a multiple of 4: "hello" announces 5 and
    // gets 3 zeros, "four" gets none.
    return word(kText) + word(value.size()) + value + std::string((4 - value.size() % 4) % 4, '\0');
}

std::string wire::list(const std::vector<std::string>& values)
{
    return word(kList) + word(values.size()) + joined(values);
}

std::string wire::map(const std::vector<std::string>& keysAndValues)
{
    // Keys and values alternate, already encoded, and the count is that of the pairs, so the
    // number of items must be even.
    return word(kMap) + word(keysAndValues.size() / 2) + joined(keysAndValues);
}

std::string wire::greeting(uint32_t protocol)
{
    return "QZNC" + word(protocol);
}

std::string wire::result(bool answer)
{
    // RawEnd::readValue() shows result(true) as [0, {"results": true}].
    return list({integer(0), map({text("results"), boolean(answer)})});
}

RawEnd::RawEnd(const std::string& pipeName)
{
    if (const auto error = platform::connectToPipe(pipeName, platform::kReadWrite, m_pipe))
        throw std::runtime_error("cannot connect: " + platform::errorText(error));
}

void RawEnd::write(const std::string& bytes)
{
    if (!bytes.empty())
        m_pipe->write(bytes.data(), bytes.size(), kPatience);
}

std::string RawEnd::read(uint32_t count)
{
    std::string bytes(count, '\0');
    // The pipe may deliver fewer bytes than asked for, so reading goes on behind those that came.
    // Any error ends it with Ended.
    for (uint32_t total = 0, done = 0; total < count; total += done) {
        if (m_pipe->read(bytes.data() + total, count - total, kPatience, done) != platform::kNoError)
            throw Ended();
    }
    return bytes;
}

uint32_t RawEnd::readWord()
{
    const std::string bytes = read(4);
    // Taking the byte as uint8_t keeps values from 128 on positive where char is signed; otherwise
    // they would overwrite the higher bytes.
    return std::accumulate(bytes.begin(), bytes.end(), 0u, [](uint32_t sum, uint8_t byte) { return sum << 8 | byte; });
}

std::string RawEnd::readValue()
{
    const uint32_t type = readWord();
    // Null consists of its type alone. For the others this word is the value itself, a length or a
    // count.
    const uint32_t first = type == kNull ? 0 : readWord();
    std::vector<std::string> parts;
    switch (type) {
    case kNull:
        return "null";
    case kInteger:
        return std::to_string(static_cast<int32_t>(first));
    case kBoolean:
        return first ? "true" : "false";
    case kText:
        // For a length of 5, 8 bytes are read and 5 kept. The quotes also tell the text "null"
        // from a null value.
        return '"' + read((first + 3) / 4 * 4).substr(0, first) + '"';
    case kList:
        std::generate_n(std::back_inserter(parts), first, [&] { return readValue(); });
        return '[' + joined(parts, ", ") + ']';
    case kMap:
        std::generate_n(std::back_inserter(parts), first, [&] {
            // Read in a statement of its own, because the operands of + may be evaluated in either
            // order.
            const std::string key = readValue();
            return key + ": " + readValue();
        });
        // Sorted, so that the text does not depend on the order in which the peer sent the pairs.
        std::sort(parts.begin(), parts.end());
        return '{' + joined(parts, ", ") + '}';
    default:
        throw std::runtime_error("unexpected type " + std::to_string(type));
    }
}

std::string RawEnd::shakeHands()
{
    // Sends before it reads, so two ends that both do this do not wait for each other.
    write(wire::greeting() + wire::map());
    if (read(8) != wire::greeting())
        throw std::runtime_error("wrong greeting");
    return readValue();
}

RawServer::RawServer(const std::string& pipeName, Script script) : m_script(std::move(script))
{
    if (const auto error = platform::listenOnPipe(pipeName, platform::thisProcess(), m_listener))
        throw std::runtime_error("cannot listen: " + platform::errorText(error));
    // Started after listening has succeeded, so a client can connect as soon as the constructor
    // returns.
    m_acceptor = std::thread([this] { acceptClients(); });
}

RawServer::RawServer(const std::string& pipeName, std::function<std::string(const std::string&, RawEnd&)> answer)
    : RawServer(pipeName, [this, answer](RawEnd& end) {
          end.shakeHands();
          // A null request is recorded like the others but gets no answer and ends the script. A
          // client that leaves ends it through Ended.
          for (std::string request; request != "null";) {
              request = end.readValue();
              {
                  const std::lock_guard lock(m_mutex);
                  m_received.push_back(request);
              }
              end.write(request == "null" ? "" : answer(request, end));
          }
      })
{}

RawServer::~RawServer()
{
    // The acceptor goes first: once it is joined, m_ends and m_scripts no longer change. The pipes
    // still in use are then interrupted, so that no script stays blocked in a read while it is
    // joined.
    m_listener->interrupt();
    m_acceptor.join();
    for (const auto& weak : m_ends) {
        if (const auto end = weak.lock())
            end->pipe().interrupt();
    }
    for (std::thread& script : m_scripts)
        script.join();
}

std::vector<std::string> RawServer::received(size_t count)
{
    for (uint32_t waited = 0;; ++waited) {
        // The lock lasts for the if statement alone, so scripts can record during the sleep. When
        // time runs out, the result may hold fewer than `count` requests.
        if (const std::lock_guard lock(m_mutex); m_received.size() >= count || waited == kPatience)
            return m_received;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void RawServer::acceptClients()
{
    for (std::unique_ptr<platform::Pipe> pipe; m_listener->accept(pipe) == platform::kNoError;) {
        ++m_connections;
        auto end = std::make_shared<RawEnd>(std::move(pipe));
        m_ends.push_back(end);
        // The thread has the one owning pointer, so the end goes when its script is over, while
        // m_ends keeps a weak one for the destructor.
        m_scripts.emplace_back([this, end = std::move(end)] {
            try {
                m_script(*end);
            } catch (const RawEnd::Ended&) {
            }
        });
    }
}

} // namespace kelto_test
