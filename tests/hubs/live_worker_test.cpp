// Hub workers on their own threads, over real loopback sockets, against
// scripted hubs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/send_buffer.h"
#include "hubs/hub_worker.h"
#include "hubs/hub_workers.h"
#include "platform/socket.h"
#include "support/held_lookup.h"
#include "support/live_bridge.h"
#include "support/scripted_hub.h"
#include "support/send_queue.h"
#include "support/test_bridge.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using Kind = test::RecordingWindow::Kind;
// This flag decides what follows a lost connection: the worker of a checked hub connects again,
// while that of an unchecked one ends and leaves its last state to be read.
constexpr std::uint32_t kChecked = hub_flag::kChecked;

void queue(Hub& hub, std::string_view bytes) { test::append_to_queue(hub, bytes); }

TEST(LiveWorker, QueuedBytesReachTheHub) {
    // With an empty script the hub accepts connections but sends nothing, so the worker stays at
    // kConnected and never reaches a logged-in state.
    test::ScriptedHub scripted(test::HubScript{});
    test::LiveBridge live;
    Hub& hub = live.add_hub(scripted.address(), kChecked);
    live.workers.toggle_connection(hub);
    ASSERT_TRUE(live.wait_for_state(hub, hub_state::kConnected));
    ASSERT_TRUE(scripted.wait_for_connections(1));
    queue(hub, "$MyINFO x|<bot> hi|");
    EXPECT_TRUE(scripted.wait_for_received(0, "$MyINFO x|<bot> hi|"));
}

TEST(LiveWorker, HubClosingTheConnectionIsALossAndTheWorkerReconnects) {
    test::ScriptedHub scripted(test::HubScript{});
    test::LiveBridge live;
    live.state.settings.reconnect_seconds = 0;
    Hub& hub = live.add_hub(scripted.address(), kChecked);
    live.state.selected_hub = &hub;
    live.workers.toggle_connection(hub);
    ASSERT_TRUE(scripted.wait_for_connections(1));
    ASSERT_TRUE(live.wait_for_state(hub, hub_state::kConnected));
    scripted.close(0);
    ASSERT_TRUE(scripted.wait_for_connections(2));
    EXPECT_TRUE(live.wait_for_state(hub, hub_state::kConnected));
    const auto statuses = live.window.texts(Kind::StatusText);
    // The second connection appends its own statuses, so only the first four are compared; the
    // loss and the reconnect have produced at least that many by now.
    const std::vector<std::string> first_connection(statuses.begin(), statuses.begin() + 4);
    EXPECT_EQ(first_connection,
              (std::vector<std::string>{"Resolving ...", "Connecting ...", "Connected", "Disconnected"}));
}

// "$ForceMove" to another NMDC hub, with or without "dchub://": followed at
// once; the reconnect after it goes back to the configured hub.
TEST(LiveWorker, ForceMoveIsFollowedOnceAndTheReconnectGoesBack) {
    for (const std::string scheme : {"", "dchub://"}) {
        SCOPED_TRACE(scheme);
        test::ScriptedHub first(test::login_script("First"));
        test::ScriptedHub second(test::login_script("Second"));
        test::LiveBridge live;
        live.state.settings.reconnect_seconds = 0;
        Hub& hub = live.add_hub(first.address(), kChecked);
        live.state.selected_hub = &hub;
        live.workers.toggle_connection(hub);
        ASSERT_TRUE(live.wait_for_state(hub, hub_state::kNormalUser));
        first.send(0, "$ForceMove " + scheme + second.address() + "|");
        // The second hub's connection is awaited before the state, because kNormalUser could
        // otherwise still be the login at the first hub.
        ASSERT_TRUE(second.wait_for_connections(1));
        ASSERT_TRUE(live.wait_for_state(hub, hub_state::kNormalUser));
        const auto statuses = live.window.texts(Kind::StatusText);
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Redirected to " + scheme + second.address()),
                  statuses.end());
        // This redirect points to the first hub, where the ordinary reconnect leads as well. The
        // connection alone would not tell the two apart; the console message does.
        second.send(0, "$ForceMove " + first.address() + "|");  // a second redirect is not followed
        EXPECT_TRUE(first.wait_for_connections(2));
        EXPECT_EQ(second.connection_count(), 1u);
        EXPECT_NE(live.window.console().find("one redirect is followed per login"), std::string::npos);
    }
}

TEST(LiveWorker, LossOnAnUncheckedHubEndsInDroppedByHub) {
    test::ScriptedHub scripted(test::HubScript{});
    test::LiveBridge live;
    Hub& hub = live.add_hub(scripted.address(), 0);
    live.workers.toggle_connection(hub);
    ASSERT_TRUE(scripted.wait_for_connections(1));
    ASSERT_TRUE(live.wait_for_state(hub, hub_state::kConnected));
    scripted.close(0);
    // The state is read only after the worker has ended, when nothing changes it any more.
    ASSERT_TRUE(test::wait_until([&] { return !hub.worker_running.load(); }));
    EXPECT_EQ(hub.load_state(), hub_state::kDroppedByHub);
}

// A hub that accepts the connection and never says a word: once the clock
// (moved by hand here) passes 60 s without a login, the worker closes the real
// socket, says why, and connects again after the reconnect wait.
TEST(LiveWorker, ALoginThatNeverCompletesTimesOutAndTheWorkerConnectsAgain) {
    test::ScriptedHub silent(test::HubScript{});
    // This bridge has a clock that moves only when told to. No HubWorkers object is involved, so
    // the test sets the command and worker_running itself before it starts the thread, and has to
    // end and join that thread before the locals it refers to are destroyed.
    test::TestBridge t;
    platform::SystemNetwork network;
    t.state.settings.reconnect_seconds = 0;
    Hub& hub = t.add_hub(silent.address());
    hub.settings.flags = kChecked;
    t.state.selected_hub = &hub;
    hub.command = WorkerCommand::Connect;
    hub.worker_running = true;
    std::thread worker([&] { HubWorker(t.bridge, hub, network).run(); });
    // The clock is moved before the wake-up, so the woken worker reads the new time; without the
    // notification a sleeping worker would not notice the change.
    const auto move_clock = [&](std::uint64_t ms) {
        t.clock.advance_ms(ms);
        hub.wake.notify();
    };

    ASSERT_TRUE(silent.wait_for_connections(1));
    // The clock must not move until the connection stands, so that the whole 60 seconds fall into
    // the wait for the login.
    ASSERT_TRUE(test::wait_until([&] { return hub.load_state() == hub_state::kConnected; }));
    // The two steps add up to exactly 60,000 ms, the limit itself.
    move_clock(59'999);
    move_clock(1);
    EXPECT_TRUE(test::wait_until([&] { return !silent.is_open(0); })) << "the socket is closed";
    EXPECT_TRUE(test::wait_until([&] {
        const auto statuses = t.window.texts(Kind::StatusText);
        return std::find(statuses.begin(), statuses.end(), "Login timed out") != statuses.end();
    }));
    // The reconnect wait runs on the same clock.
    EXPECT_TRUE(test::wait_until([&] {
        // Each poll moves the clock another 100 ms, so the reconnect becomes due wherever the
        // worker was when its wait began.
        move_clock(100);
        return silent.connection_count() == 2;
    }));

    // For a connected hub the Connect command means disconnect. The flag is cleared first, so the
    // worker has no reason to connect again and join() returns.
    hub.settings.flags = 0;
    hub.command = WorkerCommand::Connect;
    hub.wake.notify();
    worker.join();
    EXPECT_FALSE(hub.worker_running.load());
}

// The look-up of a hub's name runs on a thread of its own: a resolver that
// never answers holds up neither a disconnect nor a removal, and once the
// worker, the hub and the network are gone, the look-up still ends safely.
TEST(LiveWorker, AHubWhoseNameIsNeverAnsweredIsDisconnectedAtOnce) {
    // Two ways to end a worker that is still resolving: an outright stop request, and the same
    // Connect command that started it, which acts as a toggle.
    const struct {
        const char* name;
        std::function<void(Hub&)> act;
    } cases[] = {
        {"hubs disconnect, hubs remove", [](Hub& hub) { request_worker_stop(hub); }},
        {"C&onnect / Disconnect", [](Hub& hub) {
             hub.command = WorkerCommand::Connect;
             hub.wake.notify();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the bridge and the network because it has to outlive both: the look-up
        // is answered after they are gone.
        test::HeldLookUp held;
        // Held by pointers so that the test can destroy them in the middle of the pass, while the
        // look-up is still pending.
        auto t = std::make_unique<test::TestBridge>();
        auto network = std::make_unique<platform::SystemNetwork>(held.look_up());
        Hub& hub = t->add_hub("never.example:411");
        hub.settings.flags = kChecked;
        t->state.selected_hub = &hub;
        hub.command = WorkerCommand::Connect;
        hub.worker_running = true;
        // Set once run() has returned. It allows a wait with a time limit, where join() alone
        // would hang the test if the worker were stuck.
        std::atomic<bool> ended = false;
        std::thread worker([&] {
            HubWorker(t->bridge, hub, *network).run();
            ended = true;
        });
        ASSERT_TRUE(test::wait_until([&] { return !held.asked_for().empty(); }));
        // Only the host part goes to the resolver; the ":411" is split off before.
        EXPECT_EQ(held.asked_for(), std::vector<std::string>{"never.example"});
        EXPECT_EQ(hub.load_state(), hub_state::kResolving);

        c.act(hub);
        const bool ended_at_once = test::wait_until([&] { return ended.load(); }, std::chrono::seconds(5));
        if (!ended_at_once) {
            // So a worker held in the look-up can end at all: a Connect written
            // meanwhile would be lost to the reconnect wait.
            held.answer(0);
            request_worker_stop(hub);
        }
        worker.join();
        EXPECT_TRUE(ended_at_once);
        EXPECT_EQ(hub.load_state(), hub_state::kNotConnected);
        EXPECT_EQ(t->window.texts(Kind::StatusText).back(), "Disconnected");
        EXPECT_FALSE(hub.worker_running.load());

        // The worker was joined above, so nothing uses the bridge or the network now except,
        // possibly, the look-up under test.
        t.reset();
        network.reset();
        held.answer(0x7F000001);  // nobody waits for it any more
        EXPECT_TRUE(test::wait_until([&] { return held.only_holder(); })) << "the look-up's thread ended";
    }
}

TEST(LiveWorker, ALookUpThatAnswersLateStillConnects) {
    test::ScriptedHub scripted(test::HubScript{});
    test::HeldLookUp held;
    test::TestBridge t;
    platform::SystemNetwork network(held.look_up());
    Hub& hub = t.add_hub("late.example:" + std::to_string(scripted.port()));
    hub.settings.flags = kChecked;
    t.state.selected_hub = &hub;
    hub.command = WorkerCommand::Connect;
    hub.worker_running = true;
    std::thread worker([&] { HubWorker(t.bridge, hub, network).run(); });
    ASSERT_TRUE(test::wait_until([&] { return !held.asked_for().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the worker's passes look meanwhile
    EXPECT_EQ(hub.load_state(), hub_state::kResolving);
    held.answer(0x7F000001);
    EXPECT_TRUE(scripted.wait_for_connections(1));
    EXPECT_TRUE(test::wait_until([&] { return hub.load_state() == hub_state::kConnected; }));
    // The whole list is compared, so the delay must not add or repeat a status.
    EXPECT_EQ(t.window.texts(Kind::StatusText),
              (std::vector<std::string>{"Resolving ...", "Connecting ...", "Connected"}));

    hub.settings.flags = 0;
    hub.command = WorkerCommand::Connect;
    hub.wake.notify();
    worker.join();
    EXPECT_FALSE(hub.worker_running.load());
}

TEST(LiveWorker, RefusedConnectShowsTheCode) {
    std::uint16_t closed_port = 0;
    {
        // The hub lives only for this block. Its port was valid a moment ago and has no listener
        // afterwards, which makes the connect fail with a refusal.
        test::ScriptedHub gone(test::HubScript{});
        closed_port = gone.port();
    }
    test::LiveBridge live;
    // Unchecked, so the worker ends after the failure and the error stays the last status instead
    // of being followed by a new attempt.
    Hub& hub = live.add_hub("127.0.0.1:" + std::to_string(closed_port), 0);
    live.state.selected_hub = &hub;
    live.workers.toggle_connection(hub);
    ASSERT_TRUE(test::wait_until([&] { return !hub.worker_running.load(); }));
    EXPECT_EQ(hub.load_state(), hub_state::kSocketError);
    // 10061 is WSAECONNREFUSED, the Winsock code for a refused connection.
    EXPECT_EQ(hub.last_error.load(), 10061u);
    EXPECT_EQ(live.window.texts(Kind::StatusText).back(), "Error, code:10061 (Connection refused)");
}

TEST(LiveWorker, ToggleDisconnectsAConnectedHubAndEndsItsWorker) {
    test::ScriptedHub scripted(test::HubScript{});
    test::LiveBridge live;
    Hub& hub = live.add_hub(scripted.address(), kChecked);
    live.workers.toggle_connection(hub);
    ASSERT_TRUE(live.wait_for_state(hub, hub_state::kConnected));
    // The same call now disconnects. Although the hub is checked, its worker ends and does not
    // reconnect, and the state is kNotConnected, not kDroppedByHub: a requested disconnect is not
    // a loss.
    live.workers.toggle_connection(hub);
    ASSERT_TRUE(test::wait_until([&] { return !hub.worker_running.load(); }));
    EXPECT_EQ(hub.load_state(), hub_state::kNotConnected);
    // The hub's side learns of the closed socket a little later than the worker ends, so this is
    // polled.
    EXPECT_TRUE(test::wait_until([&] { return !scripted.is_open(0); }));
}

TEST(LiveWorker, ConnectAllCheckedStartsOnlyCheckedHubsNotConnected) {
    test::ScriptedHub first(test::HubScript{});
    test::ScriptedHub second(test::HubScript{});
    test::LiveBridge live;
    Hub& a = live.add_hub(first.address(), kChecked);
    Hub& b = live.add_hub(second.address(), 0);
    live.workers.connect_all_checked();
    ASSERT_TRUE(live.wait_for_state(a, hub_state::kConnected));
    live.workers.connect_all_checked();  // a connected hub is left alone
    // Something that must not happen can't be waited for; the pause gives a wrong second
    // connection, or a start of the unchecked hub, time to show in the counts below.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(a.load_state(), hub_state::kConnected);
    EXPECT_FALSE(b.worker_running.load());
    EXPECT_EQ(first.connection_count(), 1u);
    EXPECT_EQ(second.connection_count(), 0u);
}

}  // namespace
}  // namespace hw
