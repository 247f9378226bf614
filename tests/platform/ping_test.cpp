/*
 * Checks the reachability probes. A TCP connect to loopback succeeds only on a listening port. An
 * ICMP echo to loopback gets a reply wherever the system lets such sockets be opened.
 */
#include "platform/ping.h"

#include <gtest/gtest.h>

#include "tests/support/loopback.h"
#include "tests/support/manualclock.h"

namespace {

using namespace std::chrono_literals;
using seal::test::ClosedPort;
using seal::test::LoopbackListener;
using seal::test::ManualClock;

TEST(Ping, TcpProbeTellsAListeningPortFromAClosedOne) {
    ManualClock clock;
    LoopbackListener listener;
    const int closed = ClosedPort();
    struct Case {
        const char* name;
        int port;
        bool accepted;
    };
    // Port 0 and 65536 lie outside the valid range 1–65535 and are refused like a closed port.
    const Case cases[] = {
        {"listening", listener.port(), true},
        {"closed", closed, false},
        {"port 0", 0, false},
        {"port above 65535", 65536, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(seal::ProbeTcpConnect("127.0.0.1", c.port, 1000ms, clock), c.accepted);
    }
}

TEST(Ping, LoopbackAnswersAnEcho) {
    const seal::EchoResult result = seal::SendIcmpEcho("127.0.0.1", 1000ms);
    if (result == seal::EchoResult::NotPermitted) {
        GTEST_SKIP() << "the system permits neither raw nor datagram ICMP sockets";
    }
    EXPECT_EQ(result, seal::EchoResult::Replied);
}

}  // namespace
