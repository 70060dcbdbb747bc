#include "hubs/hub_worker.h"

#include <algorithm>
#include <string>

#include "console/console_lines.h"
#include "console/day_logs.h"
#include "console/window_operations.h"
#include "core/global_state.h"
#include "core/hub_encoding.h"
#include "core/text_helpers.h"
#include "hubs/adc_identities.h"
#include "hubs/compose_chat.h"
#include "hubs/flood_limit.h"
#include "hubs/hub_address.h"
#include "hubs/key_print.h"
#include "hubs/status_line.h"
#include "platform/clock.h"
#include "platform/network.h"
#include "platform/socket_errors.h"
#include "core/bridge.h"
#include "protocol/hub_login.h"
#include "protocol/share_size.h"
#include "relay/text_conversion.h"

namespace hw {
namespace {

constexpr std::string_view kDisconnected = "Disconnected";
constexpr std::string_view kBanned = "Banned";
constexpr std::string_view kWrongPassword = "Disconnected by hub: wrong password";
constexpr std::string_view kConnected = "Connected";
constexpr std::string_view kLoginTimedOut = "Login timed out";
constexpr std::string_view kResolveFailed = "Error resolving hostname";

// A hub that accepts the connection but does not complete the login within
// this time is dropped, and tried again after the reconnect wait.
constexpr std::uint64_t kLoginTimeoutMs = 60'000;
// A look-up of the hub's name, and a connect with its TLS handshake, that has
// not finished within this time is given up.
constexpr std::uint64_t kConnectTimeoutMs = 30'000;

}  // namespace

HubWorker::HubWorker(Bridge& bridge, Hub& hub, platform::Network& network)
    : bridge_(bridge), hub_(hub), network_(network), pump_(bridge, hub, network) {
    bridge_.logs.build_log_path(hub_);
    hub_.state.store(hub_state::kNotConnected);
    hub_.echo_depth.store(0);
    hub_.echo_strikes.store(0);
    hub_.relay_sum.store(0);
    for (std::size_t reason = 0; reason < lost_told_.size(); ++reason)
        lost_told_[reason] = hub_.lines_lost[reason].load();
    hub_.redirected_to.assign({});
    hub_.redirect_request.assign({});
}

WorkerPass HubWorker::pass(const std::optional<platform::Readiness>& seen) {
    if (hub_.stop_requested.exchange(false)) return stop();
    switch (hub_.command.load()) {
        case WorkerCommand::Connect: {
            // Taken with one exchange, so a Connect written meanwhile is not lost.
            WorkerCommand expected = WorkerCommand::Connect;
            if (!hub_.command.compare_exchange_strong(expected, WorkerCommand::Run)) return WorkerPass{};
            if (has_open_connection(hub_.load_state()) || attempting()) return user_disconnect();
            return connect_attempt();
        }
        case WorkerCommand::Drop: {
            const std::string redirect = redirect_to_follow();
            end_connection(hub_state::kNotConnected, kDisconnected);
            if (!redirect.empty()) follow_redirect(redirect);
            return WorkerPass{};
        }
        case WorkerCommand::Wait:
            return wait_step();
        case WorkerCommand::Run:
            break;
    }
    if (looking_up_) return take_lookup_answer();
    if (attempt_socket_ >= 0) return take_connect_step(network_.continue_connect(attempt_socket_));
    if ((hub_.load_state() & hub_state::kConnected) == 0) return WorkerPass{false, {static_cast<int>(kStepMs), false}};
    const DataPump::Pass pumped = pump_.pass(seen);
    if (pumped.lost) {
        end_connection(hub_state::kDroppedByHub, kDisconnected);
        return wait_step();
    }
    const bool logged_in = is_logged_in(hub_.load_state());
    const bool login_lost = was_logged_in_ && !logged_in;
    was_logged_in_ = logged_in;
    if (logged_in) {
        tell_lost_lines();
        return WorkerPass{false, pumped.wait};
    }
    const std::uint64_t now = bridge_.clock.monotonic_ms();
    if (login_lost) {
        // The session logs in again after the reconnect wait: the timeout counts from then.
        login_deadline_ms_ =
            now + std::uint64_t{bridge_.state.settings.reconnect_seconds.load()} * 1000 + kLoginTimeoutMs;
    }
    if (now >= login_deadline_ms_) {
        end_connection(hub_state::kNotConnected, kLoginTimedOut);
        return wait_step();
    }
    // The worker wakes by the deadline even on a silent connection.
    PassWait wait = pumped.wait;
    wait.wait_ms = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(wait.wait_ms),
                                                            login_deadline_ms_ - now));
    return WorkerPass{false, wait};
}

void HubWorker::run() {
    std::optional<platform::Readiness> seen;
    while (true) {
        const WorkerPass next = pass(seen);
        if (next.ended) return;
        seen.reset();
        if (next.wait.wait_ms <= 0) continue;
        // The next pass goes by what this wait saw instead of looking again.
        const int socket = attempt_socket_ >= 0 ? attempt_socket_ : pump_.socket();
        seen = network_.wait(socket, next.wait.for_writing, hub_.wake, next.wait.wait_ms);
        if (seen->woken) hub_.wake.clear();
    }
}

std::uint32_t HubWorker::reconnect_countdown() const {
    const std::uint64_t now = bridge_.clock.monotonic_ms();
    return now >= reconnect_at_ms_ ? 0 : static_cast<std::uint32_t>((reconnect_at_ms_ - now + kStepMs - 1) / kStepMs);
}

WorkerPass HubWorker::connect_attempt() {
    const HubAddress address =
        parse_hub_address(redirect_address_.empty() ? hub_.settings.address.str() : redirect_address_);
    if (!address.error.empty()) return fail_attempt(hub_state::kResolveError, address.error);
    // An ADC hub's text is UTF-8, whatever a settings file edited by hand says.
    if (address.protocol == HubProtocol::Adc) set_hub_encoding(hub_.settings, HubEncoding::Utf8);
    hub_.state.store(hub_state::kResolving);
    show_status("Resolving ...");
    attempt_address_ = address;
    attempt_deadline_ms_ = bridge_.clock.monotonic_ms() + kConnectTimeoutMs;
    if (!lookup_ || lookup_host_ != address.host || lookup_->read()) {
        lookup_ = network_.start_resolve(address.host);
        lookup_host_ = address.host;
    }
    looking_up_ = true;
    return take_lookup_answer();
}

WorkerPass HubWorker::take_lookup_answer() {
    const std::optional<std::uint32_t> ip = lookup_->read();
    const std::uint64_t now = bridge_.clock.monotonic_ms();
    if (!ip && now < attempt_deadline_ms_) {
        // The worker serves its mailbox while the look-up runs, and looks again
        // at each step; the wake signal ends a step at once.
        return WorkerPass{false, {static_cast<int>(std::min<std::uint64_t>(kStepMs, attempt_deadline_ms_ - now)), false}};
    }
    looking_up_ = false;
    if (!ip) {
        console_plain(bridge_, hub_,
                      "The system's resolver gave no answer for " + attempt_address_.host + " within " +
                          decimal_text(static_cast<std::uint32_t>(kConnectTimeoutMs / 1000)) + " seconds");
        return fail_attempt(hub_state::kResolveError, kResolveFailed);
    }
    lookup_.reset();
    if (*ip == 0) return fail_attempt(hub_state::kResolveError, kResolveFailed);
    return start_connect(*ip);
}

WorkerPass HubWorker::start_connect(std::uint32_t ip) {
    hub_.state.store(hub_state::kConnecting);
    show_status("Connecting ...");
    const HubAddress& address = attempt_address_;
    std::optional<platform::CertificateDigest> pinned;
    if (!address.key_print.empty()) {
        // A key print that names no SHA-256 digest matches no certificate: the
        // hub is refused, and the print it shows is reported.
        pinned = parse_key_print(address.key_print).value_or(platform::CertificateDigest{});
    }
    attempt_pinned_ = pinned.has_value();
    attempt_deadline_ms_ = bridge_.clock.monotonic_ms() + kConnectTimeoutMs;
    return take_connect_step(
        network_.start_connect(platform::ConnectTarget{ip, address.port, address.tls, address.host, pinned}));
}

WorkerPass HubWorker::take_connect_step(const platform::ConnectStep& step) {
    attempt_socket_ = -1;
    const platform::ConnectOutcome& outcome = step.outcome;
    if (step.wait == platform::ConnectWait::None) return finish_attempt(outcome);
    const std::uint64_t now = bridge_.clock.monotonic_ms();
    if (now >= attempt_deadline_ms_) {
        network_.close(outcome.socket);
        const std::string waited = "no answer within " + decimal_text(static_cast<std::uint32_t>(kConnectTimeoutMs / 1000)) + " seconds";
        return finish_attempt(step.handshaking
                                  ? platform::ConnectOutcome{-1, platform::tls_failure::kHandshakeFailed, {}, waited}
                                  : platform::ConnectOutcome{-1, platform::winsock::kTimedOut});
    }
    // The worker serves its mailbox while the attempt waits; the socket or the
    // wake signal ends the wait at once.
    attempt_socket_ = outcome.socket;
    const auto wait_ms = std::min<std::uint64_t>(kIdleWaitMs, attempt_deadline_ms_ - now);
    return WorkerPass{false, {static_cast<int>(wait_ms), step.wait == platform::ConnectWait::Writable}};
}

WorkerPass HubWorker::finish_attempt(const platform::ConnectOutcome& outcome) {
    const std::string seen = outcome.certificate ? key_print_text(*outcome.certificate) : std::string();
    if (outcome.socket < 0) {
        hub_.last_error.store(outcome.error);
        std::string reason = outcome.reason;
        if (outcome.error == platform::tls_failure::kKeyPrintMismatch) {
            console_plain(bridge_, hub_, "The hub's TLS key print is " + seen + ", not the one its address pins");
            reason = "the hub's is " + seen;
        }
        hub_.connect_failure.assign(reason);
        return fail_attempt(hub_state::kSocketError, connect_failure_text(outcome.error, reason));
    }
    open_connection(outcome.socket, attempt_address_, seen, attempt_pinned_);
    return WorkerPass{};
}

std::string HubWorker::login_nick() const {
    std::string nick = hub_.settings.nick.str();
    return nick.empty() ? std::string(kDefaultNick) : nick;
}

adc::ClientIdentity HubWorker::adc_identity(const HubAddress& address) {
    if (bridge_.adc_identities == nullptr) return adc::ClientIdentity::random();
    std::string problem;
    const adc::ClientIdentity identity = bridge_.adc_identities->identity_for(
        adc_identity_key(address.host, address.port, login_nick()), problem);
    if (!problem.empty())
        console_plain(bridge_, hub_, "The ADC identity is new for this connection: " + problem);
    return identity;
}

adc::LoginSettings HubWorker::adc_login() {
    // The settings hold Windows-1252 text, as the window typed it; ADC speaks UTF-8.
    const std::array<char, 12> share = share_digits(hub_.share_words, bridge_.clock);
    return adc::LoginSettings{
        bridge_.conversion.convert(HubEncoding::Windows1252, HubEncoding::Utf8, login_nick()),
        bridge_.conversion.convert(HubEncoding::Windows1252, HubEncoding::Utf8, hub_.settings.password.str()),
        std::string(kBotDescription), std::string(share.data(), share.size())};
}

irc::LoginSettings HubWorker::irc_login(const HubAddress& address) {
    // Nick and password as the hub's encoding writes them, as the channel's text.
    const HubEncoding encoding = hub_encoding(hub_.settings);
    const auto in_hub_encoding = [&](std::string_view text) {
        return bridge_.conversion.convert(HubEncoding::Windows1252, encoding, text);
    };
    return irc::LoginSettings{in_hub_encoding(login_nick()), in_hub_encoding(hub_.settings.password.str()),
                              address.channel, address.channel_key, std::string(kBotDescription),
                              encoding == HubEncoding::Utf8};
}

WorkerPass HubWorker::fail_attempt(std::uint32_t new_state, std::string_view status) {
    hub_.state.store(new_state);
    show_status(status);
    start_reconnect_wait();
    return wait_step();
}

void HubWorker::open_connection(int socket, const HubAddress& address, const std::string& tls_key_print,
                                bool key_print_pinned) {
    switch (address.protocol) {
        case HubProtocol::Adc:
            pump_.start_adc(socket, adc_login(), adc_identity(address));
            break;
        case HubProtocol::Irc:
            pump_.start_irc(socket, irc_login(address));
            break;
        case HubProtocol::Nmdc:
            pump_.start(socket);
            break;
    }
    was_logged_in_ = false;
    hub_.tls_key_print.assign(tls_key_print);
    hub_.login_note.assign({});
    hub_.redirect_request.assign({});  // one the user's disconnect left behind
    hub_.state.store(hub_state::kConnected);  // clears every login bit of an earlier connection
    login_deadline_ms_ = bridge_.clock.monotonic_ms() + kLoginTimeoutMs;
    pump_.greet_hub();  // an NMDC hub speaks first
    if (tls_key_print.empty()) {
        show_status(kConnected);
    } else {
        // Shown whatever the options, so the user can pin the key print he sees.
        const std::string connected = std::string(kConnected) + over_tls_text(tls_key_print);
        show_status(connected);
        console_plain(bridge_, hub_,
                      key_print_pinned ? connected + ", as the address pins it"
                                       : connected + ", not pinned: add " +
                                             key_print_parameter(hub_.settings.address.str(), tls_key_print) +
                                             " to the address to pin it");
    }
    if (bridge_.state.settings.has_option(option::kShowEverything)) bridge_.logs.log_write(hub_, kConnected);
    console_verbose(bridge_, hub_, kConnected);
    bridge_.window.add_to_hub_selector(hub_, hub_.settings.address.str());
}

WorkerPass HubWorker::user_disconnect() {
    redirect_address_.clear();
    hub_.redirected_to.assign({});
    uncount_login(bridge_, hub_);
    close_socket();
    report_event(kDisconnected);
    hub_.state.store(hub_state::kNotConnected);
    show_status(kDisconnected);
    bridge_.window.remove_from_hub_selector(hub_);
    return end_worker();
}

WorkerPass HubWorker::stop() {
    // A Connect written before the stop request (a reconnect wait that just ran
    // out) would keep the worker going: the stop wins over it.
    hub_.command.store(WorkerCommand::Run);
    if (has_open_connection(hub_.load_state()) || attempting()) return user_disconnect();
    hub_.state.store(hub_state::kNotConnected);
    show_status(kDisconnected);
    return end_worker();
}

void HubWorker::end_connection(std::uint32_t unbanned_state, std::string_view unbanned_event) {
    close_socket();
    const std::uint32_t state = hub_.load_state();
    if ((state & hub_state::kConnected) != 0) bridge_.window.remove_from_hub_selector(hub_);
    uncount_login(bridge_, hub_);
    if ((state & hub_state::kBanSeen) != 0) {
        report_event(kBanned);
        hub_.state.store(hub_state::kBanned);
        show_status(kBanned);
    } else if ((state & hub_state::kBadPasswordSeen) != 0) {
        report_event(kWrongPassword);
        hub_.state.store(hub_state::kWrongPassword);
        show_status(kWrongPassword);
    } else {
        report_event(unbanned_event);
        hub_.state.store(unbanned_state);
        show_status(unbanned_event);
    }
    start_reconnect_wait();
}

std::string HubWorker::redirect_to_follow() {
    std::string address = hub_.redirect_request.str();
    if (address.empty()) return address;
    hub_.redirect_request.assign({});
    std::string problem;
    const bool printable =
        std::all_of(address.begin(), address.end(), [](char c) { return c > ' ' && c < '\x7F'; });
    if (!redirect_address_.empty()) {
        problem = "one redirect is followed per login, and this connection came from one";
    } else if (!printable) {
        problem = "the address holds a byte no address holds";
    } else if (address.size() > decltype(hub_.settings.address)::max_length) {
        problem = "the address is longer than " +
                  decimal_text(static_cast<std::uint32_t>(decltype(hub_.settings.address)::max_length)) + " bytes";
    } else if (std::string typed = address_problem(address); !typed.empty()) {
        problem = std::move(typed);
    } else if (const HubProtocol own = parse_hub_address(hub_.settings.address.str()).protocol;
               parse_hub_address(address).protocol != own) {
        const std::string kind(protocol_name(own));
        problem = "an " + kind + " hub may only redirect to an " + kind + " hub";
    }
    if (problem.empty()) return address;
    const bool shown = printable && address.size() <= decltype(hub_.settings.address)::max_length;
    console_plain(bridge_, hub_, "Not following the hub's redirect" + (shown ? " to " + address : "") + ": " + problem);
    return {};
}

void HubWorker::follow_redirect(const std::string& address) {
    redirect_address_ = address;
    hub_.redirected_to.assign(address);
    const std::string redirected = "Redirected to " + address;
    show_status(redirected);
    console_plain(bridge_, hub_, redirected + "; the next reconnect goes back to " + hub_.settings.address.str());
    // At once, instead of the reconnect wait; a command the user wrote meanwhile wins.
    WorkerCommand expected = WorkerCommand::Wait;
    hub_.command.compare_exchange_strong(expected, WorkerCommand::Connect);
}

void HubWorker::start_reconnect_wait() {
    // The reconnect after a redirect goes back to the configured address.
    redirect_address_.clear();
    hub_.redirected_to.assign({});
    // N seconds are N x 10 steps of the countdown and the step that finds it at 0.
    const std::uint64_t steps = std::uint64_t{bridge_.state.settings.reconnect_seconds.load()} * 10 + 1;
    reconnect_at_ms_ = bridge_.clock.monotonic_ms() + steps * kStepMs;
    hub_.command.store(WorkerCommand::Wait);
}

WorkerPass HubWorker::wait_step() {
    const bool skip_if_banned =
        (bridge_.state.settings.ban_options.load() & ban_option::kSkipIfBanned) != 0;
    if (hub_.load_state() == hub_state::kBanned && skip_if_banned) return end_worker();
    if (!hub_.settings.has_flag(hub_flag::kChecked)) return end_worker();
    const std::uint64_t now = bridge_.clock.monotonic_ms();
    if (now >= reconnect_at_ms_) {
        // A Connect written by the user meanwhile is kept; so is anything newer.
        WorkerCommand expected = WorkerCommand::Wait;
        hub_.command.compare_exchange_strong(expected, WorkerCommand::Connect);
        return WorkerPass{};
    }
    return WorkerPass{false, {static_cast<int>(std::min<std::uint64_t>(kStepMs, reconnect_at_ms_ - now)), false}};
}

WorkerPass HubWorker::end_worker() {
    // The mailbox is left idle, unless the user wrote Connect meanwhile: that is served.
    WorkerCommand seen = hub_.command.load();
    while (seen != WorkerCommand::Connect && !hub_.command.compare_exchange_weak(seen, WorkerCommand::Run)) {
    }
    if (seen == WorkerCommand::Connect) return WorkerPass{};
    hub_.worker_running.store(false);
    // A Connect written before the flag was cleared found this worker still
    // running and started none: this worker takes it on, unless one was started.
    if (hub_.command.load() == WorkerCommand::Connect && !hub_.worker_running.exchange(true)) return WorkerPass{};
    return WorkerPass{true, {}};
}

void HubWorker::show_status(std::string_view text) {
    bridge_.window.set_status_text(hub_, text);
}

void HubWorker::report_event(std::string_view event) {
    if (is_logged_in(hub_.load_state()) || bridge_.state.settings.has_option(option::kShowEverything)) {
        bridge_.logs.log_write(hub_, event);
    }
    console_status(bridge_, hub_, event);
}

void HubWorker::tell_lost_lines() {
    const std::uint64_t now = bridge_.clock.monotonic_ms();
    if (now < next_loss_notice_ms_) return;
    std::string name;  // the hub as the console names it: its prefix without padding
    bool told = false;
    for (std::size_t reason = 0; reason < lost_told_.size(); ++reason) {
        const std::uint32_t total = hub_.lines_lost[reason].load(std::memory_order_relaxed);
        const std::uint32_t count = total - lost_told_[reason];
        if (count == 0) continue;
        lost_told_[reason] = total;
        if (name.empty()) {
            const std::string prefix = hub_.prefix.str();
            const std::size_t first = prefix.find_first_not_of(' ');
            name = first == std::string::npos ? prefix
                                              : prefix.substr(first, prefix.find_last_not_of(' ') + 1 - first);
            name = in_hub_encoding(bridge_.conversion, hub_, name);
        }
        console_plain(bridge_, hub_,
                      std::to_string(count) + (count == 1 ? " line" : " lines") + " not relayed to " + name +
                          ": " + std::string(kLossReasonTexts[reason]));
        told = true;
    }
    const std::uint32_t interval_steps = std::max(flood_interval_steps(bridge_.state.settings), 1u);
    if (told) next_loss_notice_ms_ = now + std::uint64_t{interval_steps} * kStepMs;
}

void HubWorker::close_socket() {
    looking_up_ = false;  // the look-up goes on alone; `lookup_` keeps it for the next attempt
    if (attempt_socket_ >= 0) network_.close(attempt_socket_);
    attempt_socket_ = -1;
    pump_.close();
    hub_.tls_key_print.assign({});
    hub_.login_note.assign({});
}

}  // namespace hw
