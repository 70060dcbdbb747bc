#include "hubs/data_pump.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "adc/wire_form.h"
#include "core/send_buffer.h"
#include "relay/relay_line.h"
#include "support/fake_network.h"
#include "support/send_queue.h"
#include "support/test_bridge.h"

namespace hw {
namespace {

// A connected hub whose pump is driven pass by pass; each pass's wait moves the clock.
struct PumpRig {
    // `plain`: the network lets any thread send on the connection.
    explicit PumpRig(bool plain = false) : hub(t.add_hub("10.0.0.5", "HubA")) {
        hub.state = hub_state::kConnected;
        network.plain = plain;
        pump.start(test::FakeNetwork::kSocket);
    }
    void queue(std::string_view bytes) { test::append_to_queue(hub, bytes); }
    std::string queued() { return test::queued(hub); }
    // A chat command sent by a pass, which starts the flood interval.
    void send_chat_command() {
        queue("<bot> a|");
        pump.pass();
    }
    // Whether the worker was woken since the last look; looking clears it.
    bool worker_woken() {
        pollfd entry{hub.wake.open_fd(), POLLIN, 0};
        const bool woken = ::poll(&entry, 1, 0) > 0;
        hub.wake.clear();
        return woken;
    }
    // Passes until something more is sent; the time it was held back on the clock.
    std::uint64_t ms_until_sent() {
        const std::size_t before = network.sent.size();
        const std::uint64_t start = t.clock.monotonic_ms();
        for (int passes = 0; passes < 100000; ++passes) {
            const DataPump::Pass done = pump.pass();
            if (network.sent.size() != before) break;
            t.clock.advance_ms(static_cast<std::uint64_t>(done.wait.wait_ms));
        }
        return t.clock.monotonic_ms() - start;
    }

    test::DefaultBridge t;
    test::FakeNetwork network;
    Hub& hub;
    DataPump pump{t.bridge, hub, network};
};

TEST(DataPump, FloodLimitHoldsOnlyChatCommands) {
    struct Case {
        const char* name;
        std::uint16_t count;
        std::uint16_t period;
        bool can_flood;
        std::string next;  // queued after an emptying send
        std::uint32_t delay;
        std::uint64_t held_ms;
    };
    const Case cases[] = {
        {"2 in 5 seconds: a chat command waits 25 steps", 2, 5, false, "<bot> b|", 25, 2500},
        {"a protocol command leaves at once", 2, 5, false, "$MyINFO x|", 25, 0},
        {"chat before client information waits as a whole", 2, 5, false, "<bot> b|$MyINFO x|", 25, 2500},
        {"client information before chat leaves as a whole", 2, 5, false, "$MyINFO x|<bot> b|", 25, 0},
        {"the bot can flood the hub", 2, 5, true, "<bot> b|", 25, 0},
        {"flood period 0 is no limit", 1, 0, false, "<bot> b|", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpRig rig;
        rig.t.state.settings.flood_count = c.count;
        rig.t.state.settings.flood_period = c.period;
        if (c.can_flood) rig.hub.settings.flags.fetch_or(hub_flag::kCanFlood);
        rig.queue("<bot> a|");
        EXPECT_EQ(rig.ms_until_sent(), 0u);  // the first chat command of a worker leaves at once
        EXPECT_EQ(rig.pump.send_delay(), c.delay);
        rig.queue(c.next);
        EXPECT_EQ(rig.ms_until_sent(), c.held_ms);
        EXPECT_EQ(rig.network.sent, "<bot> a|" + c.next);
        EXPECT_EQ(rig.queued(), "");
    }
}

TEST(DataPump, FloodIntervalIsMeasuredOnTheClock) {
    PumpRig rig;
    rig.t.state.settings.flood_count = 2;
    rig.t.state.settings.flood_period = 5;
    rig.queue("<bot> a|");
    rig.pump.pass();
    rig.queue("<bot> b|");
    rig.t.clock.advance_ms(2499);
    EXPECT_EQ(rig.pump.pass().wait.wait_ms, 1);
    EXPECT_EQ(rig.network.sent, "<bot> a|");
    rig.t.clock.advance_ms(1);
    rig.pump.pass();
    EXPECT_EQ(rig.network.sent, "<bot> a|<bot> b|");
}

TEST(DataPump, PartialSendsKeepTheRestQueued) {
    PumpRig rig;
    rig.network.accepts_per_send = 4;
    rig.queue("$Key abcdefgh|");
    const DataPump::Pass first = rig.pump.pass();
    EXPECT_TRUE(first.wait.for_writing);
    EXPECT_EQ(rig.network.sent, "$Key");
    EXPECT_EQ(rig.queued(), " abcdefgh|");
    EXPECT_EQ(rig.pump.send_delay(), 0u);  // the interval starts only once the queue is empty
    rig.pump.pass();
    rig.pump.pass();
    rig.pump.pass();
    EXPECT_EQ(rig.network.sent, "$Key abcdefgh|");
    EXPECT_EQ(rig.pump.send_delay(), 10u);
}

TEST(DataPump, SendErrorDropsTheQueueAndKeepsTheConnection) {
    PumpRig rig;
    rig.network.send_fails = true;
    rig.queue("<bot> a|$MyINFO x|");
    EXPECT_FALSE(rig.pump.pass().lost);
    EXPECT_EQ(rig.queued(), "");
}

TEST(DataPump, QueueWaitsForASocketThatTakesNothing) {
    PumpRig rig;
    rig.network.writable = false;
    rig.queue("$MyINFO x|");
    const DataPump::Pass waiting = rig.pump.pass();
    EXPECT_TRUE(waiting.wait.for_writing);
    EXPECT_EQ(waiting.wait.wait_ms, 100);
    EXPECT_EQ(rig.queued(), "$MyINFO x|");
}

// A pass takes every waiting byte, then sends, unless what it received ended the connection.
TEST(DataPump, ReceivesBeforeSending) {
    struct Case {
        const char* name;
        std::deque<std::string> incoming;
        std::string sent;
        WorkerCommand command_after;
    };
    const Case cases[] = {
        {"received, then sent", {"$Junk 1|", "$Junk 2|"}, "$MyINFO x|", WorkerCommand::Run},
        {"the nick was rejected: nothing sent", {"$ValidateDenide bot|"}, "", WorkerCommand::Drop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpRig rig;
        rig.queue("$MyINFO x|");
        rig.network.incoming = c.incoming;
        rig.pump.pass();
        EXPECT_TRUE(rig.network.incoming.empty());
        EXPECT_EQ(rig.network.sent, c.sent);
        EXPECT_EQ(rig.hub.command.load(), c.command_after);
    }
}

// A pass given what the wait before it saw does not look at the socket again.
TEST(DataPump, PassGoesByWhatTheWaitSaw) {
    PumpRig rig;
    rig.queue("$MyINFO x|");
    rig.network.incoming = {"$Junk|"};
    platform::Readiness woken;
    woken.woken = true;
    rig.pump.pass(woken);
    EXPECT_EQ(rig.network.waits, 0u);
    EXPECT_EQ(rig.network.incoming.size(), 1u);  // the wait saw nothing to read: the queue leaves
    EXPECT_EQ(rig.network.sent, "$MyINFO x|");
    platform::Readiness readable;
    readable.readable = true;
    rig.pump.pass(readable);
    EXPECT_EQ(rig.network.waits, 0u);
    EXPECT_TRUE(rig.network.incoming.empty());
}

// Into a queue that was empty the relay sends the line from its own thread when
// the connection allows it, and wakes the worker only for what is left.
TEST(DataPump, RelayIntoAnIdleQueueSendsAtOnce) {
    struct Case {
        const char* name;
        bool plain;  // the network lets any thread send on the connection
        std::function<void(PumpRig&)> arrange;
        std::size_t sent_at_once;  // bytes of the relayed command
    };
    constexpr std::size_t kAll = SIZE_MAX;
    const Case cases[] = {
        {"a plain connection to an idle hub", true, [](PumpRig&) {}, kAll},
        {"under TLS the worker sends", false, [](PumpRig&) {}, 0},
        {"to an ADC hub before it gave the bot a SID the worker sends", true,
         [](PumpRig& rig) {
             rig.pump.start_adc(test::FakeNetwork::kSocket, adc::LoginSettings{"bot", "", "", "0"});
         },
         0},
        {"something queued before it", true, [](PumpRig& rig) { rig.queue("$MyINFO x|"); }, 0},
        {"within the flood interval", true, [](PumpRig& rig) { rig.send_chat_command(); }, 0},
        {"within the flood interval, the bot can flood", true,
         [](PumpRig& rig) {
             rig.send_chat_command();
             rig.hub.settings.flags.fetch_or(hub_flag::kCanFlood);
         },
         kAll},
        {"the socket takes part of it", true, [](PumpRig& rig) { rig.network.accepts_per_send = 4; }, 4},
        {"the socket takes nothing", true, [](PumpRig& rig) { rig.network.writable = false; }, 0},
        {"the connection is being dropped", true, [](PumpRig& rig) { rig.hub.command = WorkerCommand::Drop; }, 0},
        {"the connection ended", true, [](PumpRig& rig) { rig.pump.close(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpRig rig(c.plain);
        Hub& source = rig.t.add_hub("10.0.0.6", "Main");
        Hub& unconnected = rig.t.add_hub("10.0.0.7");  // keeps the command as the relay queues it
        rig.t.state.settings.flood_count = 2;
        rig.t.state.settings.flood_period = 5;
        c.arrange(rig);
        const std::string before = rig.queued();
        const std::size_t sent_before = rig.network.sent.size();
        EXPECT_FALSE(rig.worker_woken());

        relay_line(rig.t.state, rig.t.word_lists, rig.t.conversion, unconnected, source, "<alice> hi|");
        relay_line(rig.t.state, rig.t.word_lists, rig.t.conversion, rig.hub, source, "<alice> hi|");
        const std::string command = test::queued(unconnected);
        const std::size_t sent = std::min(c.sent_at_once, command.size());
        EXPECT_EQ(rig.network.sent.substr(sent_before), command.substr(0, sent));
        EXPECT_EQ(rig.queued(), before + command.substr(sent));
        EXPECT_EQ(rig.worker_woken(), sent < command.size());
    }
}

// An ADC hub that gave the bot its SID takes the relayed line at once too, in
// ADC form; what the socket does not take is the worker's.
TEST(DataPump, RelayIntoAnIdleAdcHubSendsItsAdcFormAtOnce) {
    for (const std::size_t accepted : {std::size_t{0}, std::size_t{4}}) {
        SCOPED_TRACE(accepted == 0 ? "the socket takes it all" : "the socket takes 4 bytes");
        PumpRig rig(true);
        Hub& source = rig.t.add_hub("10.0.0.6", "Main");
        Hub& unconnected = rig.t.add_hub("10.0.0.7");  // keeps the command as the relay queues it
        rig.hub.settings.flags.fetch_or(hub_flag::kCanFlood);  // the login's send started a flood interval
        rig.pump.start_adc(test::FakeNetwork::kSocket, adc::LoginSettings{"bot", "", "", "0"});
        rig.pump.greet_hub();
        rig.network.incoming = {"ISUP ADBASE ADTIGR\nISID AAAB\n"};
        rig.pump.pass();  // the greeting and the bot's information leave
        ASSERT_TRUE(rig.queued().empty());
        rig.worker_woken();
        if (accepted != 0) rig.network.accepts_per_send = accepted;
        const std::size_t sent_before = rig.network.sent.size();

        relay_line(rig.t.state, rig.t.word_lists, rig.t.conversion, unconnected, source, "<alice> a&#124;b c|");
        relay_line(rig.t.state, rig.t.word_lists, rig.t.conversion, rig.hub, source, "<alice> a&#124;b c|");
        const std::string command = test::queued(unconnected);
        std::string wire;
        adc::append_wire_form(wire, command, "AAAB");
        ASSERT_TRUE(wire.starts_with("BMSG AAAB ")) << wire;
        EXPECT_TRUE(rig.queued().empty());
        if (accepted == 0) {
            EXPECT_EQ(rig.network.sent.substr(sent_before), wire);
            EXPECT_FALSE(rig.worker_woken());
        } else {
            EXPECT_EQ(rig.network.sent.substr(sent_before), wire.substr(0, accepted));
            EXPECT_TRUE(rig.worker_woken());
            rig.network.accepts_per_send = wire.size();
            rig.pump.pass();
            EXPECT_EQ(rig.network.sent.substr(sent_before), wire);
        }
    }
}

TEST(DataPump, RawDataShownAndLoggedWithShowEverything) {
    const std::string raw("$Junk x\0y|", 10);
    for (const bool show_everything : {false, true}) {
        SCOPED_TRACE(show_everything ? "show everything" : "quiet");
        PumpRig rig;
        rig.hub.settings.flags.fetch_or(hub_flag::kSaveLog);
        rig.t.logs.build_log_path(rig.hub);
        if (show_everything) rig.t.state.settings.options.fetch_or(option::kShowEverything);
        rig.network.incoming = {raw};
        rig.pump.pass();
        const std::string console = rig.t.window.console();
        const std::string global = test::read_file_bytes(rig.t.folder.file("2012-03-09/hubweaver.log"));
        const std::string own = test::read_file_bytes(rig.t.folder.file("2012-03-09/10.0.0.5.log"));
        if (show_everything) {
            EXPECT_EQ(console, "[14:05] HubA: $Junk x y|\r\n\r\n");
            EXPECT_EQ(global, "\r\n[2012-03-09 14:05:07] HubA: " + raw);
            EXPECT_EQ(own, "\r\n[2012-03-09 14:05:07] " + raw);
        } else {
            EXPECT_EQ(console, "");
            EXPECT_EQ(global, "");
            EXPECT_EQ(own, "");
        }
    }
}

// Once a command ends the connection, the rest of what was received, even of the
// same chunk, is not handled: the chat line after it is neither shown nor relayed.
TEST(DataPump, NoCommandIsHandledAfterOneThatEndsTheConnection) {
    struct Case {
        const char* name;
        std::string chunk;
        WorkerCommand command_after;
        bool chat_shown;
    };
    const Case cases[] = {
        {"nick rejected", "$ValidateDenide bot|<alice> hi|", WorkerCommand::Drop, false},
        {"moved away", "$ForceMove elsewhere:411|<alice> hi|", WorkerCommand::Drop, false},
        {"nothing ends it", "$Junk|<alice> hi|", WorkerCommand::Run, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpRig rig;
        rig.t.state.settings.options.fetch_or(option::kUpdateWindow);
        rig.hub.state = hub_state::kConnected | hub_state::kNormalUser | hub_state::kFirstChatSeen;
        rig.hub.settings.flags.fetch_or(hub_flag::kGet);
        rig.network.incoming = {c.chunk};
        rig.pump.pass();
        EXPECT_EQ(rig.hub.command.load(), c.command_after);
        EXPECT_EQ(rig.t.window.console().find("<alice> hi") != std::string::npos, c.chat_shown)
            << rig.t.window.console();
    }
}

TEST(DataPump, ClosedOrFailedReceiveIsALoss) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "receive failed" : "hub closed");
        PumpRig rig;
        rig.network.incoming = {"$Junk|"};
        rig.network.peer_closed = !fails;
        rig.network.receive_fails = fails;
        EXPECT_EQ(rig.pump.pass().lost, fails);  // what came before the close is handled first
        EXPECT_TRUE(rig.pump.pass().lost);
    }
}

}  // namespace
}  // namespace hw
