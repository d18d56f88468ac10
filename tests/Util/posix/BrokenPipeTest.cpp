#include "Util/WebResponse.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace kelto_test {
namespace {

TEST(BrokenPipe, AServerThatHangsUpDuringTheRequestDoesNotEndTheCaller)
{
    // Poco blocks the signal for the thread that loads it, but the caller's other threads may have it as it comes.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_DFL);

    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::string tooLongForOneWrite = "http://" + listener.address().toString() + "/?" + std::string(8 << 20, 'x');
    const std::jthread server([&] { listener.acceptConnection().close(); });
    EXPECT_THROW(CORVANE_KELTO::CWebResponse{tooLongForOneWrite}, Poco::Exception);

    pthread_sigmask(SIG_BLOCK, nullptr, &signals);
    EXPECT_FALSE(sigismember(&signals, SIGPIPE));
}

} // namespace
} // namespace kelto_test
