/*
 * Runs a hub worker one pass at a time over a fake network and a fake clock, from the look-up of
 * the name through connect, login and loss to the reconnect wait and the worker's end. The tests
 * steer it through values stored in the hub: a one-entry command mailbox, the state flags, the
 * checked flag and the stop request. Each pass returns the wait it wants, and the clock is moved
 * by just that much, so long waits cost no real time and a wait that overshoots a deadline is
 * noticed. Outcomes are read back from the recorded window calls, the log file and the fake
 * network's lists of attempts and closed sockets.
 */
#include "hubs/hub_worker.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hubs/hub_workers.h"
#include "hubs/key_print.h"
#include "hubs/status_line.h"
#include "platform/socket_errors.h"
#include "protocol/event_intake.h"
#include "support/fake_network.h"
#include "support/temp_folder.h"
#include "support/test_bridge.h"

namespace hw {
namespace {

using Kind = test::RecordingWindow::Kind;

// A hub as the editor adds it: checked.
Hub& add_checked_hub(test::TestBridge& t, const std::string& address) {
    // The assignment replaces whatever flags the hub came with, leaving kChecked alone. That flag
    // is what makes the worker try again after a failure, so most tests here depend on it.
    Hub& hub = t.add_hub(address);
    hub.settings.flags = hub_flag::kChecked;
    hub.settings.nick.assign("bot");
    return hub;
}

// One hub with a worker driven pass by pass: each pass's wait moves the fake clock.
struct WorkerRig {
    // The hub is prepared before the worker is built, because the worker's constructor already
    // acts on it: it clears the state and the echo fields and sets the log path.
    explicit WorkerRig(const std::string& address = "10.0.0.5:4111") : hub(add_checked_hub(t, address)) {
        t.state.selected_hub = &hub;
        hub.command = WorkerCommand::Connect;  // as toggle_connection leaves it
        // Set by hand since no thread is started here. The worker clears it when it ends, and the
        // tests read it to see that it did.
        hub.worker_running = true;
        worker = std::make_unique<HubWorker>(t.bridge, hub, network);
    }

    // The clock moves after the pass, so on return it already stands at the end of the requested
    // wait. A test that needs the time of the pass itself reads the clock beforehand or calls the
    // worker directly.
    WorkerPass step() {
        const WorkerPass done = worker->pass();
        t.clock.advance_ms(static_cast<std::uint64_t>(done.wait.wait_ms));
        return done;
    }
    // Passes until the next connect attempt or the end of the worker; counts the
    // passes that waited (the steps of 100 ms).
    std::size_t steps_until_attempt_or_end() {
        // The limit on the loop keeps a worker that neither retries nor ends from hanging the
        // test; the count it returns then fails the comparison.
        const std::size_t attempts = network.connects.size();
        std::size_t waits = 0;
        while (waits < 100000) {
            const WorkerPass done = worker->pass();
            // Leaves before the clock is moved, so the time on return is the time of the attempt,
            // and the pass that made it is not counted as a wait.
            if (done.ended || network.connects.size() != attempts) break;
            // A pass that asks for no wait is not a step, such as the one that finds the countdown
            // run out and leaves the attempt to the next pass.
            if (done.wait.wait_ms > 0) ++waits;
            t.clock.advance_ms(static_cast<std::uint64_t>(done.wait.wait_ms));
        }
        return waits;
    }
    // Connects and marks the bot logged in, as the login would.
    void connect_and_log_in() {
        step();
        // A failed ASSERT returns from this helper only; the calling test runs on and fails at its
        // own checks.
        ASSERT_EQ(hub.load_state(), hub_state::kConnected);
        // The flag and the count go up together because the worker takes a logged-in hub off the
        // count when the connection ends. Setting the flag alone would leave nothing to take off.
        hub.state.fetch_or(hub_state::kNormalUser);
        t.state.logged_in_count.fetch_add(1);
    }
    // In the order of the calls, so the last entry is what the window was told most recently.
    std::vector<std::string> statuses() const { return t.window.texts(Kind::StatusText); }
    std::string global_log() const {
        return test::read_file_bytes(t.folder.file("2012-03-09/hubweaver.log"));
    }

    // The order of these members matters: the hub belongs to the bridge and the worker uses all
    // three others, so it is declared last and destroyed first.
    test::DefaultBridge t;
    test::FakeNetwork network;
    Hub& hub;
    std::unique_ptr<HubWorker> worker;
};

// A certificate digest and the key print that names it.
const platform::CertificateDigest kDigest = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                             17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
// Computed from the digest, so the expected texts below follow the key print's format without a
// second copy of it.
const std::string kPrint = key_print_text(kDigest);

// Runs a single attempt to each kind of result and checks the state, the status texts in order,
// the mailbox and the hub selector after it.
TEST(HubWorker, ConnectAttempts) {
    struct Case {
        const char* name;
        std::string address;
        std::uint16_t port;
        // What the fake network answers to the connect: a socket, or -1 with an error code. The
        // row whose name has no address leaves it empty, as the attempt ends before any connect.
        platform::ConnectOutcome outcome;
        std::uint32_t state;
        std::vector<std::string> statuses;
    };
    const Case cases[] = {
        {"connected", "dchub://10.0.0.5:4111", 4111, {test::FakeNetwork::kSocket, 0}, hub_state::kConnected,
         {"Resolving ...", "Connecting ...", "Connected"}},
        {"no address for the name", "nohub:411", 411, {}, hub_state::kResolveError,
         {"Resolving ...", "Error resolving hostname"}},
        {"refused", "10.0.0.5", 411, {-1, platform::winsock::kConnectionRefused}, hub_state::kSocketError,
         {"Resolving ...", "Connecting ...", "Error, code:10061 (Connection refused)"}},
        {"timed out", "10.0.0.5:4112", 4112, {-1, platform::winsock::kTimedOut}, hub_state::kSocketError,
         {"Resolving ...", "Connecting ...", "Error, code:10060 (Connection timeout)"}},
        {"over TLS", "nmdcs://10.0.0.5:4111", 4111, {test::FakeNetwork::kSocket, 0, kDigest},
         hub_state::kConnected, {"Resolving ...", "Connecting ...", "Connected over TLS, key print " + kPrint}},
        {"TLS key print does not match", "nmdcs://10.0.0.5:4111/?kp=SHA256/XYZ", 4111,
         {-1, platform::tls_failure::kKeyPrintMismatch, kDigest}, hub_state::kSocketError,
         {"Resolving ...", "Connecting ...", "Error, TLS key print does not match: the hub's is " + kPrint}},
        {"TLS handshake failed", "nmdcs://10.0.0.5:4111", 4111,
         {-1, platform::tls_failure::kHandshakeFailed, {}, "wrong version number"}, hub_state::kSocketError,
         {"Resolving ...", "Connecting ...", "Error, TLS handshake failed: wrong version number"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig(c.address);
        rig.network.connect_outcome = c.outcome;
        // Resolving and connecting both pass within one call here, so these states are gone when
        // the pass returns. The hooks catch them while the network call is running.
        std::uint32_t while_resolving = 0;
        std::uint32_t while_connecting = 0;
        rig.network.during_resolve = [&] { while_resolving = rig.hub.load_state(); };
        rig.network.during_connect = [&] { while_connecting = rig.hub.load_state(); };
        const WorkerPass first = rig.step();
        EXPECT_FALSE(first.ended);
        EXPECT_EQ(rig.hub.load_state(), c.state);
        EXPECT_EQ(rig.statuses(), c.statuses);
        EXPECT_EQ(while_resolving, hub_state::kResolving);
        const bool connected = c.state == hub_state::kConnected;
        // The Connect that started the attempt is used up either way. A failure leaves Wait
        // behind, which holds the worker in the reconnect countdown.
        EXPECT_EQ(rig.hub.command.load(), connected ? WorkerCommand::Run : WorkerCommand::Wait);
        // A hub enters the selector only once it is connected, so a failed attempt must leave no
        // entry.
        EXPECT_EQ(rig.t.window.hub_selector().size(), connected ? 1u : 0u);
        if (c.state == hub_state::kResolveError) {
            EXPECT_TRUE(rig.network.connects.empty());
        } else {
            EXPECT_EQ(while_connecting, hub_state::kConnecting);
            ASSERT_EQ(rig.network.connects.size(), 1u);
            EXPECT_EQ(rig.network.connects[0], std::make_pair(std::uint32_t{0x0A000005}, c.port));
        }
        if (c.state == hub_state::kSocketError) {
            EXPECT_EQ(rig.hub.last_error.load(), c.outcome.error);
        }
    }
}

TEST(HubWorker, ATlsConnectionShowsTheKeyPrintSoTheUserCanPinIt) {
    // The whole text is lowered, the digest name in front included, to show that upper and lower
    // case pin the same digest. The cast is needed because tolower is undefined for negative char
    // values.
    std::string lower_case_print = kPrint;
    for (char& c : lower_case_print) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const struct {
        const char* name;
        std::string address;
        // No value means the connection is made without comparing the certificate. A key print
        // that can't be read must still give a value, or a typing error would silently turn
        // pinning off.
        std::optional<platform::CertificateDigest> pinned;
        std::string console;
    } cases[] = {
        {"not pinned", "nmdcs://hub.example:4111", std::nullopt,
         ": Connected over TLS, key print " + kPrint + ", not pinned: add /?kp=" + kPrint +
             " to the address to pin it\r\n"},
        {"an IRC channel not pinned: the print follows the channel", "ircs://hub.example:4111/#dc", std::nullopt,
         ": Connected over TLS, key print " + kPrint + ", not pinned: add ?kp=" + kPrint +
             " to the address to pin it\r\n"},
        {"an IRC channel with a key not pinned: the print joins the key", "ircs://hub.example:4111/#dc?key=k",
         std::nullopt,
         ": Connected over TLS, key print " + kPrint + ", not pinned: add &kp=" + kPrint +
             " to the address to pin it\r\n"},
        {"an IRC channel pinned", "ircs://hub.example:4111/#dc?key=k&kp=" + kPrint, kDigest,
         ": Connected over TLS, key print " + kPrint + ", as the address pins it\r\n"},
        {"pinned", "nmdcs://hub.example:4111/?kp=" + kPrint, kDigest,
         ": Connected over TLS, key print " + kPrint + ", as the address pins it\r\n"},
        {"pinned in lower case", "nmdcs://hub.example:4111/?kp=" + lower_case_print, kDigest,
         ": Connected over TLS, key print " + kPrint + ", as the address pins it\r\n"},
        {"a key print that names no digest pins one no certificate has", "nmdcs://hub.example:4111/?kp=nonsense",
         platform::CertificateDigest{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig(c.address);
        rig.network.addresses["hub.example"] = 0x0A000005;
        // The fake connects whatever digest is pinned, so these rows check what the worker asks of
        // the network and shows to the user, not the comparison itself.
        rig.network.connect_outcome = {test::FakeNetwork::kSocket, 0, kDigest};
        rig.step();
        ASSERT_EQ(rig.network.targets.size(), 1u);
        EXPECT_TRUE(rig.network.targets[0].tls);
        EXPECT_EQ(rig.network.targets[0].server_name, "hub.example");
        EXPECT_EQ(rig.network.targets[0].pinned, c.pinned);
        // The unreadable key print is done here: what it is about is the pinned value handed to
        // the network.
        if (c.console.empty()) continue;
        EXPECT_NE(rig.t.window.console().find(c.console), std::string::npos) << rig.t.window.console();
        EXPECT_EQ(rig.hub.tls_key_print.str(), kPrint);

        // Ends the connection the way a protocol handler would, to see the stored print go with
        // it.
        rig.hub.command = WorkerCommand::Drop;
        rig.step();
        EXPECT_EQ(rig.hub.tls_key_print.str(), "") << "the print belongs to the open connection only";
    }
}

TEST(HubWorker, AMismatchedKeyPrintShowsThePrintTheHubHas) {
    WorkerRig rig("nmdcs://10.0.0.5:4111/?kp=SHA256/AAAA");
    // The digest comes along with the error, and that is how the worker can name the print the hub
    // really has.
    rig.network.connect_outcome = {-1, platform::tls_failure::kKeyPrintMismatch, kDigest};
    rig.step();
    EXPECT_EQ(rig.hub.load_state(), hub_state::kSocketError);
    EXPECT_EQ(rig.statuses().back(), "Error, TLS key print does not match: the hub's is " + kPrint);
    EXPECT_EQ(status_line_of(rig.hub), rig.statuses().back()) << "shown again when the hub is selected";
    // The console gets its own sentence besides the status text, so the print can still be read
    // after the status has changed.
    EXPECT_NE(rig.t.window.console().find("The hub's TLS key print is " + kPrint + ", not the one its address pins"),
              std::string::npos)
        << rig.t.window.console();
}

TEST(HubWorker, ConnectingEmptiesTheSendQueueAndShowsTheEventOnlyWithShowEverything) {
    for (const bool show_everything : {false, true}) {
        SCOPED_TRACE(show_everything ? "show everything" : "quiet");
        WorkerRig rig;
        rig.t.state.settings.options.fetch_or(show_everything ? option::kShowEverything : 0);
        // Only the length is set; it alone says how much is queued. Bytes left from an earlier
        // connection must not be sent to the hub in the new one.
        rig.hub.send.length = 5;  // queued before the connection
        rig.step();
        EXPECT_EQ(rig.hub.send.length, 0u);
        const bool shown = rig.t.window.console().find(": Connected\r\n\r\n") != std::string::npos;
        EXPECT_EQ(shown, show_everything);
        EXPECT_EQ(rig.global_log().find("Connected") != std::string::npos, show_everything);
    }
}

// The window decides whether a hub's status is on show (the selection may change
// while a call is queued); the worker reports every change, naming its hub.
TEST(HubWorker, StatusTextIsReportedForAHubThatIsNotSelected) {
    WorkerRig rig;
    Hub& other = add_checked_hub(rig.t, "10.0.0.6");
    rig.t.state.selected_hub = &other;
    rig.step();
    EXPECT_EQ(rig.hub.load_state(), hub_state::kConnected);
    // Without this the loop below would also pass if no status had been reported at all.
    ASSERT_FALSE(rig.statuses().empty());
    for (const auto& call : rig.t.window.calls()) {
        if (call.kind == Kind::StatusText) {
            EXPECT_EQ(call.hub, &rig.hub);
        }
    }
}

// The wait is ten steps of 100 ms per second plus one, so 30 s take 301 steps, 1 s takes 11, and 0
// s still takes one step rather than retrying in a tight loop.
TEST(HubWorker, ReconnectWaitTakesTenStepsPerSecondAndOne) {
    struct Case {
        std::uint16_t seconds;
        std::size_t steps;
    };
    for (const Case c : {Case{30, 301}, Case{0, 1}, Case{1, 11}}) {
        SCOPED_TRACE(c.seconds);
        WorkerRig rig;
        rig.t.state.settings.reconnect_seconds = c.seconds;
        rig.network.connect_outcome = {-1, platform::winsock::kConnectionRefused};
        rig.step();  // the failed attempt and the first step of the wait
        // The step has already moved the clock by its 100 ms, so they are taken off again to get
        // the time of the failure.
        const std::uint64_t failed_at = rig.t.clock.monotonic_ms() - 100;
        // The failing pass has used the first step itself: with 30 s the countdown stands at 300
        // after it.
        EXPECT_EQ(rig.worker->reconnect_countdown(), c.steps - 1);
        // Adds back the step spent in the failing pass, which the helper could not see.
        EXPECT_EQ(rig.steps_until_attempt_or_end() + 1, c.steps);
        EXPECT_EQ(rig.network.connects.size(), 2u);
        EXPECT_EQ(rig.t.clock.monotonic_ms() - failed_at, c.steps * 100);
    }
}

TEST(HubWorker, WaitIsMeasuredOnTheClockNotInPasses) {
    WorkerRig rig;
    rig.network.connect_outcome = {-1, platform::winsock::kConnectionRefused};
    // Calls the worker directly so that the clock stays at the moment of the failure. The wait is
    // then 301 steps, 30100 ms, and moving on by 30099 leaves exactly 1.
    rig.worker->pass();
    rig.t.clock.advance_ms(30099);
    EXPECT_EQ(rig.worker->pass().wait.wait_ms, 1);  // woken early: waits only the rest
    EXPECT_EQ(rig.network.connects.size(), 1u);
    rig.t.clock.advance_ms(1);
    rig.worker->pass();  // the countdown ran out
    rig.worker->pass();  // the new attempt
    EXPECT_EQ(rig.network.connects.size(), 2u);
}

TEST(HubWorker, UntickingDuringTheWaitEndsTheWorkerAtTheNextStep) {
    WorkerRig rig;
    rig.network.connect_outcome = {-1, platform::winsock::kConnectionRefused};
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(rig.step().ended);
    // Nothing is put in the mailbox: the worker has to look at the flag itself at each step of the
    // wait.
    rig.hub.settings.flags.fetch_and(~hub_flag::kChecked);
    EXPECT_TRUE(rig.step().ended);
    EXPECT_FALSE(rig.hub.worker_running.load());
    // The Wait left by the failure is cleared as the worker ends, so no old command is there for a
    // later worker.
    EXPECT_EQ(rig.hub.command.load(), WorkerCommand::Run);
    EXPECT_EQ(rig.hub.load_state(), hub_state::kSocketError);  // keeps showing why it stopped
    EXPECT_EQ(rig.network.connects.size(), 1u);
}

TEST(HubWorker, UncheckedHubGetsOneAttempt) {
    WorkerRig rig;
    // With no checked flag the failure leads to the end of the worker in the same pass, and the
    // reconnect wait never begins.
    rig.hub.settings.flags.store(0);
    rig.network.connect_outcome = {-1, platform::winsock::kConnectionRefused};
    EXPECT_TRUE(rig.step().ended);
    EXPECT_EQ(rig.hub.load_state(), hub_state::kSocketError);
}

TEST(HubWorker, ConnectDuringTheWaitStartsTheAttemptAtOnce) {
    WorkerRig rig;
    rig.network.connect_outcome = {-1, platform::winsock::kConnectionRefused};
    rig.step();
    rig.step();
    // Two steps, 200 ms of the wait, have gone by. In this state Connect means to try now, while
    // on an open connection the same command means to disconnect.
    rig.hub.command = WorkerCommand::Connect;
    rig.worker->pass();
    EXPECT_EQ(rig.network.connects.size(), 2u);
}

TEST(HubWorker, UserDisconnectEndsTheWorkerEvenWhenChecked) {
    WorkerRig rig;
    rig.connect_and_log_in();
    // The connection is up, so the command acts as a toggle and closes it. The hub is still
    // checked, and yet no reconnect may follow what the user asked for.
    rig.hub.command = WorkerCommand::Connect;
    EXPECT_TRUE(rig.step().ended);
    EXPECT_EQ(rig.hub.load_state(), hub_state::kNotConnected);
    EXPECT_EQ(rig.t.state.logged_in_count.load(), 0u);
    // Comparing the whole list also shows that the socket was closed once and not twice.
    EXPECT_EQ(rig.network.closed, std::vector<int>{test::FakeNetwork::kSocket});
    EXPECT_EQ(rig.statuses().back(), "Disconnected");
    EXPECT_TRUE(rig.t.window.hub_selector().empty());
    // The number is the count of logged-in hubs, so the title has to be written after the count
    // was lowered.
    EXPECT_EQ(rig.t.window.title(), "[ 0 ] Hubweaver");
    EXPECT_NE(rig.t.window.console().find(": Disconnected\r\n"), std::string::npos);
    EXPECT_NE(rig.global_log().find("Disconnected"), std::string::npos);
    EXPECT_FALSE(rig.hub.worker_running.load());
    EXPECT_EQ(rig.hub.command.load(), WorkerCommand::Run);
}

// The user clicks Connect again while the worker ends a user disconnect (during
// one of its last window calls): the worker still runs, so no other is started,
// and it serves the Connect itself.
TEST(HubWorker, ConnectWrittenWhileTheWorkerEndsIsServed) {
    // Each of these window calls is made during the end of the connection, so the click lands at a
    // different point of it each time.
    for (const Kind last_calls : {Kind::UpdateTitle, Kind::StatusText, Kind::RemoveFromHubSelector}) {
        SCOPED_TRACE(static_cast<int>(last_calls));
        WorkerRig rig;
        rig.connect_and_log_in();
        HubWorkers workers(rig.t.bridge, rig.network);
        bool clicked = false;
        // Runs inside the worker's own window call. The flag lets only the first matching call
        // click; a second click would add another command and change what is tested.
        rig.t.window.during_call = [&](Kind call) {
            if (call != last_calls || clicked) return;
            clicked = true;
            workers.toggle_connection(rig.hub);
        };
        rig.hub.command = WorkerCommand::Connect;
        // The worker must look at the mailbox again after its last window call and before it gives
        // up; otherwise this Connect would be lost with nobody left to serve it.
        EXPECT_FALSE(rig.step().ended);
        EXPECT_TRUE(clicked);
        // The disconnect is completed first, and the new attempt belongs to the next pass.
        EXPECT_EQ(rig.hub.load_state(), hub_state::kNotConnected);
        EXPECT_TRUE(rig.hub.worker_running.load());
        rig.step();
        EXPECT_EQ(rig.network.connects.size(), 2u);
        EXPECT_EQ(rig.hub.load_state(), hub_state::kConnected);
    }
}

TEST(HubWorker, ConnectWhileConnectingDisconnectsRightAfterTheConnection) {
    WorkerRig rig;
    // Written after the worker has taken the first Connect and before the attempt is over. Success
    // must therefore not reset the mailbox, or the user's second click would vanish.
    rig.network.during_connect = [&] { rig.hub.command = WorkerCommand::Connect; };
    EXPECT_FALSE(rig.step().ended);
    EXPECT_EQ(rig.hub.load_state(), hub_state::kConnected);
    EXPECT_TRUE(rig.step().ended);
    EXPECT_EQ(rig.hub.load_state(), hub_state::kNotConnected);
}

// A connect and a TLS handshake wait for the hub between the worker's passes,
// so the mailbox and a stop request are served meanwhile.
TEST(HubWorker, AnAttemptThatWaitsForTheHubLeavesTheWorkerFree) {
    using platform::ConnectWait;
    // A connect under way waits until the socket can be written, a handshake here until it can be
    // read. Each step carries the open socket, so the worker has something to close if the attempt
    // is given up.
    const platform::ConnectStep connecting{ConnectWait::Writable, false, {test::FakeNetwork::kSocket}};
    const platform::ConnectStep handshaking{ConnectWait::Readable, true, {test::FakeNetwork::kSocket}};
    struct Case {
        const char* name;
        platform::ConnectStep waiting;
        std::function<void(WorkerRig&)> meanwhile;
    };
    const Case cases[] = {
        {"Connect written while connecting", connecting, [](WorkerRig& rig) { rig.hub.command = WorkerCommand::Connect; }},
        {"Connect written while handshaking", handshaking, [](WorkerRig& rig) { rig.hub.command = WorkerCommand::Connect; }},
        {"stop requested while connecting", connecting, [](WorkerRig& rig) { request_worker_stop(rig.hub); }},
        {"stop requested while handshaking", handshaking, [](WorkerRig& rig) { request_worker_stop(rig.hub); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        // Three waiting steps are more than the test uses up. The attempt is thus still unfinished
        // when the command or stop request arrives, and cannot end by itself.
        rig.network.connect_steps.assign(3, c.waiting);
        const WorkerPass first = rig.step();
        EXPECT_FALSE(first.ended);
        EXPECT_GT(first.wait.wait_ms, 0);
        // The wait has to watch the direction the attempt needs, or the worker would sleep through
        // the socket becoming ready.
        EXPECT_EQ(first.wait.for_writing, c.waiting.wait == ConnectWait::Writable);
        EXPECT_EQ(rig.hub.load_state(), hub_state::kConnecting);
        EXPECT_FALSE(rig.step().ended);  // the attempt goes on at the next pass
        EXPECT_EQ(rig.network.connect_continuations, 1u);
        c.meanwhile(rig);
        // The worker ends although the hub is checked: a Connect during an attempt cancels it,
        // just as it closes an open connection.
        EXPECT_TRUE(rig.step().ended);
        EXPECT_EQ(rig.network.connect_continuations, 1u) << "the attempt is not taken further";
        // The socket of an unfinished attempt is the worker's to close, as there is no established
        // connection whose end would do it.
        EXPECT_EQ(rig.network.closed, std::vector<int>{test::FakeNetwork::kSocket});
        EXPECT_EQ(rig.hub.load_state(), hub_state::kNotConnected);
        EXPECT_EQ(rig.statuses().back(), "Disconnected");
        EXPECT_FALSE(rig.hub.worker_running.load());
    }
}

// The look-up of a hub's name runs beside the worker: its passes look for the
// answer at most a step apart, and serve the mailbox and a stop request meanwhile.
TEST(HubWorker, ALookUpThatRunsLeavesTheWorkerFree) {
    const struct {
        const char* name;
        std::function<void(WorkerRig&)> meanwhile;
    } cases[] = {
        {"Connect written", [](WorkerRig& rig) { rig.hub.command = WorkerCommand::Connect; }},
        {"stop requested", [](WorkerRig& rig) { request_worker_stop(rig.hub); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig("hub.example:4111");
        // The look-up stays open until the test gives an answer, which it never does here.
        rig.network.answers_at_once = false;
        for (int pass = 0; pass < 3; ++pass) {
            const WorkerPass waiting = rig.step();
            EXPECT_FALSE(waiting.ended);
            // The look-up has no socket to wait on, so the wait is a plain step of 100 ms, and a
            // command is noticed after one step at the latest.
            EXPECT_EQ(waiting.wait.wait_ms, 100);
            EXPECT_FALSE(waiting.wait.for_writing);
            EXPECT_EQ(rig.hub.load_state(), hub_state::kResolving);
        }
        EXPECT_EQ(rig.network.resolved, std::vector<std::string>{"hub.example"}) << "looked up once";
        c.meanwhile(rig);
        EXPECT_TRUE(rig.step().ended);
        EXPECT_EQ(rig.hub.load_state(), hub_state::kNotConnected);
        // No "Connecting ..." may come between the two, as the worker must not go on to a connect
        // once it has been told to end.
        EXPECT_EQ(rig.statuses(), (std::vector<std::string>{"Resolving ...", "Disconnected"}));
        EXPECT_FALSE(rig.hub.worker_running.load());
        EXPECT_TRUE(rig.network.connects.empty());
    }
}

TEST(HubWorker, ALookUpEndsInAConnectOrGivesUpAfterThirtySeconds) {
    struct Case {
        const char* name;
        // An answer of 0 is a reply that says the name has no address, which is different from no
        // reply.
        std::optional<std::uint32_t> answer;  // none: the resolver never answers
        // For the resolver that never answers this is the worker's own deadline, so the same two
        // bounds below fit all rows.
        std::uint64_t answered_after_ms;
        std::uint32_t state;
        std::vector<std::string> statuses;
    };
    const Case cases[] = {
        {"answered late", 0x0A000005, 12'345, hub_state::kConnected, {"Resolving ...", "Connecting ...", "Connected"}},
        {"no address for the name", 0, 500, hub_state::kResolveError, {"Resolving ...", "Error resolving hostname"}},
        {"no answer", std::nullopt, 30'000, hub_state::kResolveError, {"Resolving ...", "Error resolving hostname"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig("hub.example:4111");
        rig.network.answers_at_once = false;
        const std::uint64_t start = rig.t.clock.monotonic_ms();
        std::uint64_t taken_at = start;
        do {
            // Taken before the step, because the step moves the clock on after the pass that ended
            // the look-up.
            taken_at = rig.t.clock.monotonic_ms();
            // The list of look-ups is empty until the first pass has started one. That is no
            // problem here because each row with an answer waits longer than 0 ms, so the first
            // round does not get this far.
            if (c.answer && taken_at - start >= c.answered_after_ms) rig.network.lookups[0]->give(*c.answer);
            rig.step();
        } while (rig.hub.load_state() == hub_state::kResolving);
        EXPECT_GE(taken_at - start, c.answered_after_ms);
        // An answer is noticed at the next step: one given after 12345 ms is first seen by the
        // pass at 12400 ms, 55 ms later.
        EXPECT_LT(taken_at - start, c.answered_after_ms + 100) << "looked at least once a step";
        EXPECT_EQ(rig.hub.load_state(), c.state);
        EXPECT_EQ(rig.statuses(), c.statuses);
        const bool told = rig.t.window.console().find(": The system's resolver gave no answer for hub.example within "
                                                      "30 seconds") != std::string::npos;
        // The console line is only for a resolver that kept silent. A name without an address
        // gives the same state and status text, so this line is what tells the two apart.
        EXPECT_EQ(told, !c.answer) << rig.t.window.console();
        if (c.state == hub_state::kConnected) {
            EXPECT_EQ(rig.network.connects, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{0x0A000005, 4111}}));
            continue;
        }
        EXPECT_EQ(status_line_of(rig.hub), "Error resolving hostname");
        EXPECT_EQ(rig.hub.command.load(), WorkerCommand::Wait);
        // After the reconnect wait, a look-up that still runs is taken on rather
        // than started again; an answered one is asked again.
        for (int pass = 0; pass < 1000 && rig.hub.load_state() != hub_state::kResolving; ++pass) rig.step();
        ASSERT_EQ(rig.hub.load_state(), hub_state::kResolving);
        // Asking again while the first question is still open would pile up look-ups with each
        // reconnect, so the silent resolver has been asked once and the one that answered twice.
        EXPECT_EQ(rig.network.resolved.size(), c.answer ? 2u : 1u);
        // The last entry is the look-up now running: the second one after an answer, or the first,
        // still open, when there was none. Its late answer is accepted in the new attempt.
        rig.network.lookups.back()->give(0x0A000005);
        rig.step();
        EXPECT_EQ(rig.hub.load_state(), hub_state::kConnected);
    }
}

TEST(HubWorker, AnAttemptThatWaitsEndsConnectedOrGivesUpAfterThirtySeconds) {
    using platform::ConnectWait;
    struct Case {
        const char* name;
        platform::ConnectStep waiting;
        // 100000 is more than the attempt can use up before its deadline, so those rows end by the
        // clock.
        std::size_t waits;  // then the attempt ends with the connect outcome
        std::uint32_t state;
        std::string status;
    };
    const Case cases[] = {
        {"connected after some waits", {ConnectWait::Writable, false, {test::FakeNetwork::kSocket}}, 5,
         hub_state::kConnected, "Connected"},
        {"no connection", {ConnectWait::Writable, false, {test::FakeNetwork::kSocket}}, 100000,
         hub_state::kSocketError, "Error, code:10060 (Connection timeout)"},
        {"no end of the handshake", {ConnectWait::Readable, true, {test::FakeNetwork::kSocket}}, 100000,
         hub_state::kSocketError, "Error, TLS handshake failed: no answer within 30 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        rig.network.connect_steps.assign(c.waits, c.waiting);
        const std::uint64_t start = rig.t.clock.monotonic_ms();
        std::uint64_t ended_at = start;
        do {
            // Holds the time of the pass that ended the attempt, before its wait was added.
            ended_at = rig.t.clock.monotonic_ms();
            rig.step();
        } while (rig.hub.load_state() == hub_state::kConnecting);
        EXPECT_EQ(rig.hub.load_state(), c.state);
        EXPECT_EQ(rig.statuses().back(), c.status);
        if (c.state == hub_state::kSocketError) {
            // Exactly 30000 ms: the waits must not reach past the deadline, or the pass that gives
            // up would come late.
            EXPECT_EQ(ended_at - start, 30'000u);
            EXPECT_EQ(rig.network.closed, std::vector<int>{test::FakeNetwork::kSocket});
            // The line shown when a hub is selected again is built from the stored state and
            // error. For a socket error it leaves out the number, while the TLS text is the same
            // in both places.
            EXPECT_EQ(status_line_of(rig.hub), c.status == "Error, code:10060 (Connection timeout)" ? "Error, code:Connection timeout"
                                                                                 : c.status);
        }
    }
}

// A redirect is followed at once, once per login, to an address of the same
// kind; the reconnect after it goes back to the configured address.
TEST(HubWorker, FollowsARedirectOnceAndThenReturnsToTheConfiguredAddress) {
    WorkerRig rig("dchub://10.0.0.5:4111");
    rig.network.addresses["other.example"] = 0x0A000006;
    rig.connect_and_log_in();
    // Handling the event does not close anything itself. It leaves Drop in the mailbox, and the
    // next pass closes the connection and the one after it opens the new one.
    take_hub_event(rig.t.bridge, rig.hub, RedirectEvent{"nmdcs://other.example:412", "full"});
    EXPECT_EQ(rig.hub.command.load(), WorkerCommand::Drop);
    rig.step();
    EXPECT_EQ(rig.statuses().back(), "Redirected to nmdcs://other.example:412");
    rig.step();
    ASSERT_EQ(rig.network.targets.size(), 2u);
    EXPECT_EQ(rig.network.targets[1].address, 0x0A000006u) << "no reconnect wait before it";
    EXPECT_EQ(rig.network.targets[1].port, 412);
    EXPECT_TRUE(rig.network.targets[1].tls) << "TLS as the redirect's address says";
    EXPECT_EQ(rig.network.targets[1].server_name, "other.example");
    // Only the flag is set, as the login would do it; the status line needs it for "normal user".
    rig.hub.state.fetch_or(hub_state::kNormalUser);
    EXPECT_EQ(status_line_of(rig.hub), "Connected, normal user, redirected to nmdcs://other.example:412");

    // The hub it led to redirects again: not followed.
    take_hub_event(rig.t.bridge, rig.hub, RedirectEvent{"dchub://third.example:5", ""});
    // The connection is still dropped although the redirect is not followed, since the hub has
    // sent the bot away. This keeps two hubs that point at each other from passing it back and
    // forth without a pause.
    rig.step();
    EXPECT_NE(rig.t.window.console().find("Not following the hub's redirect to dchub://third.example:5: one "
                                          "redirect is followed per login"),
              std::string::npos)
        << rig.t.window.console();
    // The full 301 with nothing added: the pass that drops a connection asks for no wait, whereas
    // a failed connect spends the first step in its own pass.
    EXPECT_EQ(rig.steps_until_attempt_or_end(), 301u) << "the usual reconnect wait";
    ASSERT_EQ(rig.network.targets.size(), 3u);
    EXPECT_EQ(rig.network.targets[2].address, 0x0A000005u);
    EXPECT_EQ(rig.network.targets[2].port, 4111);
    EXPECT_FALSE(rig.network.targets[2].tls);
    // Cleared with the return to the configured address, so the status line stops naming a hub the
    // bot is no longer on.
    EXPECT_EQ(rig.hub.redirected_to.str(), "");
}

TEST(HubWorker, RefusesARedirectItCannotTrust) {
    const std::string refused = "The address's host may hold only letters, digits, '.', '-' and '_'";
    const struct {
        const char* configured;
        std::string redirect;
        // Starts with " to" and the address where that can be shown, and with ":" where it can't,
        // because it holds a control byte or is too long. The long row has 1 + 300 + 8 = 309
        // bytes, above the limit of 255.
        std::string console;  // after "Not following the hub's redirect"
    } cases[] = {
        {"dchub://10.0.0.5:4111", "adc://other.example:5", " to adc://other.example:5: an NMDC hub may only "
                                                           "redirect to an NMDC hub"},
        {"adc://10.0.0.5:4111", "dchub://other.example:5", " to dchub://other.example:5: an ADC hub may only "
                                                           "redirect to an ADC hub"},
        {"adc://10.0.0.5:4111", "adc://other.example", " to adc://other.example: The address has no port: ADC hubs "
                                                       "have no default one"},
        {"10.0.0.5:4111", "evil\x1b[2J.example:411", ": the address holds a byte no address holds"},
        {"10.0.0.5:4111", "evil|$Lock.example:411", " to evil|$Lock.example:411: " + refused},
        {"10.0.0.5:4111", "", ""},  // a redirect to nowhere is a plain drop
        {"10.0.0.5:4111", "h" + std::string(300, 'x') + ".example", ": the address is longer than 255 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        WorkerRig rig(c.configured);
        rig.connect_and_log_in();
        take_hub_event(rig.t.bridge, rig.hub, RedirectEvent{c.redirect, ""});
        rig.step();
        const std::string console = rig.t.window.console();
        if (c.console.empty()) {
            // A redirect without an address is no refusal, so the console must not mention one.
            EXPECT_EQ(console.find("redirect"), std::string::npos) << console;
        } else {
            EXPECT_NE(console.find("Not following the hub's redirect" + c.console), std::string::npos) << console;
        }
        // An escape byte from a hub could steer a terminal that shows the console text, so it must
        // not get there by way of the message.
        EXPECT_EQ(console.find('\x1b'), std::string::npos);
        EXPECT_EQ(rig.hub.command.load(), WorkerCommand::Wait);
        EXPECT_EQ(rig.steps_until_attempt_or_end(), 301u);
        EXPECT_EQ(rig.network.targets.back().address, 0x0A000005u);
    }
}

TEST(HubWorker, EndsOfAConnection) {
    constexpr std::uint32_t kBan = hub_state::kBanSeen, kBadPassword = hub_state::kBadPasswordSeen;
    struct Case {
        const char* name;
        bool drop;           // the protocol handler's Drop; otherwise the hub closes the connection
        std::uint32_t seen;  // kBanSeen or kBadPasswordSeen, or 0
        bool logged_in;
        bool receive_fails;  // a loss by a failed receive rather than a close
        std::uint32_t state;
        std::string status;
    };
    const Case cases[] = {
        {"drop", true, 0, true, false, hub_state::kNotConnected, "Disconnected"},
        {"drop after a ban notice", true, kBan, true, false, hub_state::kBanned, "Banned"},
        {"hub closed the connection", false, 0, true, false, hub_state::kDroppedByHub, "Disconnected"},
        {"receive failed", false, 0, false, true, hub_state::kDroppedByHub, "Disconnected"},
        {"closed after a ban notice", false, kBan, false, false, hub_state::kBanned, "Banned"},
        {"closed after a refused password", false, kBadPassword, false, false, hub_state::kWrongPassword,
         "Disconnected by hub: wrong password"},
        {"drop after a refused password", true, kBadPassword, false, false, hub_state::kWrongPassword,
         "Disconnected by hub: wrong password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        // With no ban option set, a ban leads to the usual reconnect wait, so all rows can share
        // the checks below.
        rig.t.state.settings.ban_options = 0;
        rig.step();
        if (c.logged_in) {
            rig.hub.state.fetch_or(hub_state::kNormalUser);
            // Two, so that the expected 1 tells taking one hub off the count from setting it to 0.
            rig.t.state.logged_in_count = 2;
        }
        // These flags are notes taken while connected. When the connection ends they decide the
        // final state and override both kNotConnected and kDroppedByHub.
        rig.hub.state.fetch_or(c.seen);
        // One cause per row: the command, a close by the hub, or a failed receive. Two at once
        // would leave open which of them the worker acted on.
        if (c.drop) rig.hub.command = WorkerCommand::Drop;
        rig.network.peer_closed = !c.drop && !c.receive_fails;
        rig.network.receive_fails = c.receive_fails;
        EXPECT_FALSE(rig.step().ended);
        EXPECT_EQ(rig.hub.load_state(), c.state);
        EXPECT_EQ(rig.statuses().back(), c.status);
        EXPECT_EQ(rig.hub.command.load(), WorkerCommand::Wait);
        EXPECT_EQ(rig.network.closed.size(), 1u);
        EXPECT_TRUE(rig.t.window.hub_selector().empty());
        EXPECT_EQ(rig.t.state.logged_in_count.load(), c.logged_in ? 1u : 0u);
        // Shown and logged only for a hub that was logged in (or with "Sho&w everything").
        const std::string event = ": " + std::string(c.seen == kBan ? "Banned" : "Disconnected");
        EXPECT_EQ(rig.t.window.console().find(event) != std::string::npos, c.logged_in);
        EXPECT_EQ(rig.global_log().find(event) != std::string::npos, c.logged_in);

        rig.network.peer_closed = false;
        rig.network.receive_fails = false;
        // At least 301, because the ends differ by a step: a pass that drops on command asks for
        // no wait, so the count afterwards can come to 301 and the added one makes 302.
        EXPECT_GE(rig.steps_until_attempt_or_end() + 1, 301u);
        EXPECT_EQ(rig.network.connects.size(), 2u);
    }
}

// A hub that accepts the connection and never completes the login is dropped
// 60 s after the connect, with a status that says why, and tried again after
// the reconnect wait; a login completed in time is never dropped. The clock
// moves only by the waits the passes ask for, so the worker must ask to be
// woken by the deadline on a silent connection.
TEST(HubWorker, ALoginNotCompletedWithinSixtySecondsIsDroppedAndRetried) {
    struct Case {
        const char* name;
        // The flag is set before the first pass at or after this time. If that pass falls on 60000
        // ms, the login still counts, as the worker sees it before it can apply the deadline.
        std::uint64_t logged_in_after_ms;  // 0: never
        bool ban_seen;
        std::string status;
    };
    const Case cases[] = {
        {"no login", 0, false, "Login timed out"},
        {"a ban notice, no login", 0, true, "Banned"},
        {"logged in just in time", 59'999, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        rig.t.state.settings.reconnect_seconds = 30;
        rig.t.state.settings.ban_options = 0;
        rig.step();
        ASSERT_EQ(rig.hub.load_state(), hub_state::kConnected);
        if (c.ban_seen) rig.hub.state.fetch_or(hub_state::kBanSeen);
        const std::uint64_t connected_at = rig.t.clock.monotonic_ms();
        std::uint64_t ended_at = 0;
        // Ten times the deadline, long enough to show that a connection logged in on time is left
        // alone afterwards.
        while (rig.t.clock.monotonic_ms() - connected_at < 600'000) {
            const std::uint64_t now = rig.t.clock.monotonic_ms();
            if (c.logged_in_after_ms != 0 && now - connected_at >= c.logged_in_after_ms) {
                rig.hub.state.fetch_or(hub_state::kNormalUser);
            }
            const WorkerPass done = rig.step();
            ASSERT_FALSE(done.ended);
            // The clock moves only by these waits, so a pass that asked for 0 ms over and over
            // would keep this loop from ever ending.
            ASSERT_GT(done.wait.wait_ms, 0);
            // Tests the one bit, since the state of an open connection may hold further flags such
            // as kBanSeen or kNormalUser.
            if ((rig.hub.load_state() & hub_state::kConnected) == 0) {
                ended_at = now;
                break;
            }
        }
        if (c.status.empty()) {
            EXPECT_EQ(ended_at, 0u) << "dropped after " << ended_at - connected_at << " ms";
            EXPECT_TRUE(rig.network.closed.empty());
            continue;
        }
        // Dropped on the deadline itself, which needs the wait before it to be cut to the time
        // that is left.
        EXPECT_EQ(ended_at - connected_at, 60'000u);
        EXPECT_EQ(rig.statuses().back(), c.status);
        // A ban notice outweighs the timeout, because it explains why the login never came.
        EXPECT_EQ(rig.hub.load_state(), c.ban_seen ? hub_state::kBanned : hub_state::kNotConnected);
        EXPECT_EQ(rig.network.closed, std::vector<int>{test::FakeNetwork::kSocket});
        EXPECT_TRUE(rig.t.window.hub_selector().empty());
        EXPECT_EQ(rig.hub.command.load(), WorkerCommand::Wait);
        EXPECT_EQ(rig.steps_until_attempt_or_end() + 1, 301u);
        EXPECT_EQ(rig.network.connects.size(), 2u);
    }
}

TEST(HubWorker, SkipIfBannedEndsTheWorkerAfterABan) {
    for (const bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skip if banned" : "reconnect after a ban");
        WorkerRig rig;
        // The option is tested after a ban only; the other value of the loop shows that the same
        // ban is otherwise followed by a reconnect.
        rig.t.state.settings.ban_options = skip ? ban_option::kSkipIfBanned : 0;
        rig.step();
        // The notice by itself changes nothing yet. It takes the close that follows for the hub to
        // count as banned.
        rig.hub.state.fetch_or(hub_state::kBanSeen);
        rig.network.peer_closed = true;
        EXPECT_EQ(rig.step().ended, skip);
        EXPECT_EQ(rig.hub.load_state(), hub_state::kBanned);
        EXPECT_EQ(rig.hub.worker_running.load(), !skip);
    }
}

TEST(HubWorker, LoggedInCountNeverGoesBelowZero) {
    WorkerRig rig;
    rig.step();
    // Marks the hub as logged in without raising the count, so taking it off would go below zero.
    rig.hub.state.fetch_or(hub_state::kOperator);
    rig.hub.command = WorkerCommand::Connect;
    rig.step();
    EXPECT_EQ(rig.t.state.logged_in_count.load(), 0u);
    // The title shows the count, so a count that did not change must not cause an update.
    EXPECT_TRUE(rig.t.window.texts(Kind::UpdateTitle).empty());
}

TEST(HubWorker, StartClearsTheEchoFieldsAndTheState) {
    test::DefaultBridge t;
    test::FakeNetwork network;
    Hub& hub = add_checked_hub(t, "10.0.0.5");
    // Values left by an earlier worker, set before the new one is built. The test needs no rig
    // because nothing is run: the constructor alone has to do the clearing.
    hub.state = hub_state::kBanned;
    hub.echo_depth = 3;
    hub.echo_strikes = 2;
    hub.relay_sum = 9;
    HubWorker worker(t.bridge, hub, network);
    EXPECT_EQ(hub.load_state(), hub_state::kNotConnected);
    // The three fields are checked as one sum, which would be 14 if none of them had been cleared.
    EXPECT_EQ(hub.echo_depth.load() + hub.echo_strikes.load() + hub.relay_sum.load(), 0);
    EXPECT_EQ(hub.log_path.str(), "2012-03-09/10.0.0.5.log");
}

// A stop request (a deleted hub, `hubs disconnect`) ends the worker wherever it
// stands: connected, waiting to reconnect, or with a Connect from the wait's
// end still in the mailbox; no connect attempt follows.
TEST(HubWorker, StopRequestEndsTheWorkerWhereverItStands) {
    enum class Where { LoggedIn, Waiting, ConnectPending };
    for (const Where where : {Where::LoggedIn, Where::Waiting, Where::ConnectPending}) {
        SCOPED_TRACE(static_cast<int>(where));
        WorkerRig rig;
        if (where == Where::LoggedIn) {
            rig.connect_and_log_in();
        } else {
            rig.network.connect_outcome = {-1, platform::winsock::kConnectionRefused};
            rig.step();  // refused: the reconnect wait starts
            ASSERT_EQ(rig.hub.command.load(), WorkerCommand::Wait);
            // On its own this command would start an attempt at the next pass, so it shows that
            // the stop request is looked at first.
            if (where == Where::ConnectPending) rig.hub.command = WorkerCommand::Connect;
        }
        const std::size_t attempts = rig.network.connects.size();
        // A flag of its own rather than a mailbox command, so a Connect written at the same time
        // can't overwrite it.
        rig.hub.stop_requested = true;
        EXPECT_TRUE(rig.step().ended);
        EXPECT_FALSE(rig.hub.worker_running.load());
        EXPECT_EQ(rig.network.connects.size(), attempts);
        // Also after a refused connect, whose error would stay on show if the hub had merely been
        // unticked during the wait.
        EXPECT_EQ(rig.hub.load_state(), hub_state::kNotConnected);
        EXPECT_EQ(rig.hub.command.load(), WorkerCommand::Run);
        EXPECT_EQ(rig.t.state.logged_in_count.load(), 0u);
        EXPECT_EQ(rig.statuses().back(), "Disconnected");
        // The request is used up by the worker that served it; left set, it would end the hub's
        // next worker as soon as it started.
        EXPECT_FALSE(rig.hub.stop_requested.load());
    }
}

}  // namespace
}  // namespace hw

