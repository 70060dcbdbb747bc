#pragma once
// The worker of one started hub: it connects to the hub's address, pumps data
// while connected, reports every change (status text, console, day logs, the
// chat page's hub selector, the title), and after a failure, a drop or a loss
// waits and connects again while the hub stays checked.
//
// A stop request (request_worker_stop, hubs/hub_workers.h) comes before the
// mailbox at every pass and ends the worker.
//
// The state machine is the hub's own `state` (what the connection is) and
// `command` (the one-byte mailbox that the window, the protocol handler and the
// worker write; the last write wins). The worker reads `command` at every pass:
//   Connect  connect, or disconnect and end when a connection is open or
//            an attempt (the look-up of the name, the connect) runs;
//   Drop     close the connection, then wait and reconnect;
//   Wait     one step of the reconnect wait;
//   Run      one pass of the data pump while connected.
// A pass never waits itself: it says how long the worker may wait before the
// next one (one step of 100 ms while it waits to reconnect, longer on an idle
// connection, which data and the wake signal end at once), so tests drive
// passes with a fake clock and a fake network, and run() waits on the socket and
// the hub's wake signal.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "hubs/data_pump.h"
#include "hubs/hub_address.h"
#include "platform/network.h"

namespace hw {

struct Bridge;
struct Hub;

struct WorkerPass {
    bool ended = false;  // the worker has ended: the hub has no worker any more
    PassWait wait;
};

class HubWorker {
public:
    // The start of the worker: the hub's log path, state "Not connected", the
    // echo-loop fields cleared. The starter has set `command` to Connect.
    HubWorker(Bridge& bridge, Hub& hub, platform::Network& network);
    HubWorker(const HubWorker&) = delete;
    HubWorker& operator=(const HubWorker&) = delete;

    // `seen` is what the wait right before the pass saw; none when the pass
    // follows another at once.
    WorkerPass pass(const std::optional<platform::Readiness>& seen = std::nullopt);
    // Passes until the worker ends, waiting between them.
    void run();

    // Steps of 100 ms left in the reconnect wait; valid while `command` is Wait.
    std::uint32_t reconnect_countdown() const;
    const DataPump& pump() const { return pump_; }

private:
    WorkerPass connect_attempt();
    // Where the look-up of the attempt's name stands: running (within the
    // connect timeout), failed, or answered, when the connect starts.
    WorkerPass take_lookup_answer();
    WorkerPass start_connect(std::uint32_t ip);
    // A look-up or a connect that has not finished yet.
    bool attempting() const { return looking_up_ || attempt_socket_ >= 0; }
    // Where the connect attempt stands after a step: waiting (within the
    // connect timeout), connected, or failed.
    WorkerPass take_connect_step(const platform::ConnectStep& step);
    WorkerPass finish_attempt(const platform::ConnectOutcome& outcome);
    WorkerPass fail_attempt(std::uint32_t new_state, std::string_view status);
    // `tls_key_print` is empty for a plain connection.
    void open_connection(int socket, const HubAddress& address, const std::string& tls_key_print,
                         bool key_print_pinned);
    // The bot's login nick as the settings hold it (Windows-1252), or the default one.
    std::string login_nick() const;
    // What the bot tells an ADC hub of itself.
    adc::LoginSettings adc_login();
    // How the bot logs in to an IRC server and which channel it joins.
    irc::LoginSettings irc_login(const HubAddress& address);
    // The record's kept ADC identity (a new one when none is kept or the bridge keeps none).
    adc::ClientIdentity adc_identity(const HubAddress& address);
    WorkerPass user_disconnect();
    // A stop request: the user disconnect when a connection is open, else the
    // worker ends where it stands ("Disconnected", no reconnect).
    WorkerPass stop();
    // The drop (Drop), the loss (the hub closed the connection) and the login
    // timeout: the state and event after the end are Banned after a ban notice,
    // else `unbanned_state` and `unbanned_event`.
    void end_connection(std::uint32_t unbanned_state, std::string_view unbanned_event);
    // The address a hub's redirect names when it is to be followed: printable,
    // an address the bridge can connect to, of the configured address's kind,
    // and the first redirect since the configured address was connected;
    // otherwise empty, and the console says why not.
    std::string redirect_to_follow();
    // Connects to the redirect's address at once, instead of the reconnect wait.
    void follow_redirect(const std::string& address);
    void start_reconnect_wait();
    WorkerPass wait_step();
    WorkerPass end_worker();

    void show_status(std::string_view text);
    void report_event(std::string_view event);
    // Tells the console of lines the relay could not queue for this hub: one
    // notice a reason, at most once per flood interval.
    void tell_lost_lines();
    void close_socket();

    Bridge& bridge_;
    Hub& hub_;
    platform::Network& network_;
    DataPump pump_;
    // When the next connect attempt is due on the clock; valid while `command` is Wait.
    std::uint64_t reconnect_at_ms_ = 0;
    // When a connection whose login has not completed is dropped; valid while
    // the state is Connected without a login bit.
    std::uint64_t login_deadline_ms_ = 0;
    // The hub's lines_lost when the console was last told, and when it may be told again.
    std::array<std::uint32_t, kLossReasonTexts.size()> lost_told_{};
    std::uint64_t next_loss_notice_ms_ = 0;
    // The address of a redirect being followed; empty: the configured address.
    std::string redirect_address_;
    // The look-up of the last name this worker looked up. A look-up given up
    // is kept while it runs, and the next attempt for the same name takes it
    // on instead of starting another: a resolver that never answers holds one
    // look-up per worker, not one per attempt.
    std::shared_ptr<const platform::LookupAnswer> lookup_;
    std::string lookup_host_;
    bool looking_up_ = false;  // the attempt waits for `lookup_`
    // The connect attempt that has not finished yet: its handle (-1: none), what
    // it connects to, and when it is given up (the look-up of its name too).
    int attempt_socket_ = -1;
    HubAddress attempt_address_;
    bool attempt_pinned_ = false;
    std::uint64_t attempt_deadline_ms_ = 0;
    // The hub counted as logged in at the last pass: a login lost while the
    // connection stays (an IRC kick) starts the login timeout again.
    bool was_logged_in_ = false;
};

}  // namespace hw
