#include "platform/socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/socket_errors.h"
#include "platform/wake_signal.h"
#include "support/bound_loopback_port.h"
#include "support/connect_now.h"
#include "support/held_lookup.h"
#include "support/scripted_hub.h"
#include "support/wait_until.h"

namespace hw::platform {
namespace {

// A loopback listener that is never accepted from: with its one-place queue
// filled, further connects hang.
class FullListener {
public:
    // The kernel completes connects into the queue without an accept, which is why the first
    // connect to this listener can succeed and later ones hang.
    FullListener() { ::listen(bound_.fd(), 0); }
    std::uint16_t port() const { return bound_.port(); }

private:
    test::BoundLoopbackPort bound_;
};

TEST(SystemNetwork, Resolves) {
    struct Case {
        const char* host;
        std::uint32_t address;
        bool at_once;  // a dotted address needs no look-up (a name may be answered quickly too)
    };
    const Case cases[] = {
        {"10.0.0.5", 0x0A000005, true},
        {"127.0.0.1", 0x7F000001, true},
        {"0.0.0.0", 0, true},
        {"localhost", 0x7F000001, false},
        {"", 0, false},
        {"name with spaces", 0, false},
    };
    SystemNetwork network;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::shared_ptr<const LookupAnswer> answer = network.start_resolve(c.host);
        if (c.at_once) {
            EXPECT_TRUE(answer->read().has_value());
        }
        // An empty `read()` means the look-up is still running; a failure is an answer too, with
        // the value 0. Reading does not use the answer up, as the next line reads it again.
        EXPECT_TRUE(test::wait_until([&] { return answer->read().has_value(); }));
        EXPECT_EQ(answer->read(), c.address);
    }
}

// The caller never waits for a look-up: it may drop the answer, and the
// network may be gone, before the look-up ends.
TEST(SystemNetwork, ALookUpThatDoesNotAnswerHoldsUpNobody) {
    test::HeldLookUp held;
    auto network = std::make_unique<SystemNetwork>(held.look_up());
    std::shared_ptr<const LookupAnswer> answered = network->start_resolve("late.example");
    std::shared_ptr<const LookupAnswer> dropped = network->start_resolve("dropped.example");
    EXPECT_FALSE(answered->read().has_value());
    EXPECT_EQ(network->start_resolve("10.0.0.5")->read(), 0x0A000005u) << "a dotted address is not held";
    // Both look-ups must have begun before the answer and the network are dropped, or the test
    // would not show that they can go in the middle of one.
    ASSERT_TRUE(test::wait_until([&] { return held.asked_for().size() == 2; }));
    dropped.reset();
    network.reset();
    // The network is already gone here, so the answer still held must be filled without it.
    held.answer(0x7F000001);
    EXPECT_TRUE(test::wait_until([&] { return answered->read().has_value(); }));
    EXPECT_EQ(answered->read(), 0x7F000001u);
    EXPECT_TRUE(test::wait_until([&] { return held.only_holder(); })) << "every look-up's thread ended";
}

TEST(SystemNetwork, ConnectsSendsAndReceives) {
    test::ScriptedHub hub(test::HubScript{"$Lock x|", {}, false});
    SystemNetwork network;
    WakeSignal wake;
    const ConnectOutcome outcome = test::connect_now(network, {0x7F000001, hub.port()});
    ASSERT_GE(outcome.socket, 0);
    EXPECT_EQ(outcome.error, 0u);
    // Small commands leave at once.
    int no_delay = 0;
    socklen_t size = sizeof no_delay;
    ASSERT_EQ(::getsockopt(outcome.socket, IPPROTO_TCP, TCP_NODELAY, &no_delay, &size), 0);
    EXPECT_NE(no_delay, 0);

    EXPECT_TRUE(network.wait(outcome.socket, false, wake, 5000).readable);
    char bytes[64];
    // The greeting is 8 bytes and the buffer 64, so this is a short read that empties the socket.
    // The next receive gives `kWouldBlock`, since 0 is kept for a closed connection.
    EXPECT_EQ(network.receive(outcome.socket, bytes, sizeof bytes), 8);
    EXPECT_EQ(std::string(bytes, 8), "$Lock x|");
    EXPECT_EQ(network.receive(outcome.socket, bytes, sizeof bytes), Network::kWouldBlock);
    EXPECT_FALSE(network.more_after_short_read(outcome.socket));

    EXPECT_EQ(network.send(outcome.socket, "$Key y|", 7), 7);
    EXPECT_TRUE(hub.wait_for_received(0, "$Key y|"));

    EXPECT_TRUE(network.wait(outcome.socket, true, wake, 0).writable);
    const Readiness idle = network.wait(outcome.socket, false, wake, 0);
    EXPECT_FALSE(idle.readable);
    EXPECT_FALSE(idle.woken);

    wake.notify();
    // The socket has nothing to read at this point, so the wake signal is what ends the wait.
    EXPECT_TRUE(network.wait(outcome.socket, false, wake, 5000).woken);
    wake.clear();
    // With -1 there is no socket to watch, only the wake signal, which no longer reports once
    // cleared.
    EXPECT_FALSE(network.wait(-1, false, wake, 0).woken);

    hub.close(0);
    // The hub's close makes the socket readable, and the receive that follows returns 0 to tell
    // the end from an empty socket.
    EXPECT_TRUE(network.wait(outcome.socket, false, wake, 5000).readable);
    EXPECT_EQ(network.receive(outcome.socket, bytes, sizeof bytes), 0);
    network.close(outcome.socket);
}

TEST(SystemNetwork, ConnectFailuresGiveTheirCodes) {
    SystemNetwork network;
    // The port is bound but nobody listens on it, so a connect is refused. It is released only
    // after the attempt, which keeps other programs from taking the port meanwhile.
    test::BoundLoopbackPort unused;
    const ConnectOutcome refused = test::connect_now(network, {0x7F000001, unused.port()});
    unused.release();
    EXPECT_EQ(refused.socket, -1);
    // Failures are given in Winsock's numbers on this system too, not as its own `errno` values.
    EXPECT_EQ(refused.error, winsock::kConnectionRefused);

    const ConnectOutcome port_zero = test::connect_now(network, {0x7F000001, 0});
    EXPECT_EQ(port_zero.socket, -1);
    // Only a code other than 0 is required here, since 0 stands for success.
    EXPECT_NE(port_zero.error, 0u);
}

// A connect the hub never answers leaves the caller free: each step returns at
// once and says to wait for the socket, until the caller gives up by closing it.
TEST(SystemNetwork, AHangingConnectNeverBlocksTheCaller) {
    SystemNetwork network;
    WakeSignal wake;
    FullListener full;
    const ConnectOutcome first = test::connect_now(network, {0x7F000001, full.port()});  // fills the queue
    ConnectStep hung = network.start_connect({0x7F000001, full.port()});
    // Closing this end does not free its place, because the listener never accepts it, so the
    // retry meets a fuller queue and hangs.
    if (hung.wait == ConnectWait::None && hung.outcome.socket >= 0) {  // some kernels queue one more
        network.close(hung.outcome.socket);
        hung = network.start_connect({0x7F000001, full.port()});
    }
    ASSERT_EQ(hung.wait, ConnectWait::Writable);
    const int socket = hung.outcome.socket;
    ASSERT_GE(socket, 0);
    // A connecting socket turns writable once the connect succeeds or fails, so staying unwritable
    // shows it is still pending.
    EXPECT_FALSE(network.wait(socket, true, wake, 200).writable);
    // Continuing too early must do no harm: it returns the same socket and asks for the same wait
    // again.
    const ConnectStep again = network.continue_connect(socket);
    EXPECT_EQ(again.wait, ConnectWait::Writable);
    EXPECT_EQ(again.outcome.socket, socket);
    EXPECT_FALSE(again.handshaking);
    // The pending socket belongs to the caller from the first step on, so closing it is how the
    // connect is given up.
    network.close(socket);
    network.close(first.socket);
}

}  // namespace
}  // namespace hw::platform
