#include "hubs/data_pump.h"

#include <algorithm>
#include <cstring>

#include "console/console_lines.h"
#include "console/day_logs.h"
#include "core/global_state.h"
#include "hubs/flood_limit.h"
#include "core/send_buffer.h"
#include "platform/clock.h"
#include "platform/network.h"
#include "core/bridge.h"
#include "nmdc/command_dispatch.h"

namespace hw {

DataPump::~DataPump() {
    SendLockGuard guard(hub_);
    if (guard.buffer().sender == this) guard.buffer().sender = nullptr;
}

void DataPump::start(int socket) {
    link_.reset();
    open(socket);
}

void DataPump::start_adc(int socket, adc::LoginSettings login, const adc::ClientIdentity& identity) {
    link_.emplace(std::make_unique<adc::Session>(std::move(login), identity));
    open(socket);
}

void DataPump::start_irc(int socket, irc::LoginSettings login) {
    link_.emplace(std::make_unique<irc::Session>(std::move(login)));
    open(socket);
}

void DataPump::open(int socket) {
    socket_ = socket;
    received_.clear();
    users_ = ListedUsers{};
    session_sender_offered_ = false;
    SendLockGuard guard(hub_);
    clear_queue(guard.buffer());
    // A session's queue may leave from other threads once its wire form is settled.
    guard.buffer().sender = !link_ && network_.sends_from_any_thread(socket) ? this : nullptr;
}

void DataPump::close() {
    {
        SendLockGuard guard(hub_);
        guard.buffer().sender = nullptr;
    }
    network_.close(socket_);
    socket_ = -1;
    link_.reset();
}

DataPump::Pass DataPump::pass(const std::optional<platform::Readiness>& seen) {
    if (link_) {
        link_->tick(bridge_, hub_, bridge_.clock.monotonic_ms());
        if (hub_.command.load() != WorkerCommand::Run) return Pass{false, {}};
    }
    const bool readable = seen ? seen->readable : network_.wait(socket_, false, hub_.wake, 0).readable;
    if (readable) {
        if (!receive()) return Pass{true, {}};
        if (hub_.command.load() != WorkerCommand::Run) return Pass{false, {}};
    }
    return Pass{false, send()};
}

bool DataPump::receive() {
    const GlobalSettings& settings = bridge_.state.settings;
    while (true) {
        const auto room = link_ ? link_->room() : received_.room();
        const long n = network_.receive(socket_, room.data(), room.size());
        if (n == platform::Network::kWouldBlock) return true;
        if (n <= 0) return false;
        const std::string_view data(room.data(), static_cast<std::size_t>(n));
        if (settings.has_option(option::kShowEverything)) {
            console_verbose(bridge_, hub_, data);
            bridge_.logs.log_received(hub_, data);
        }
        // A command set by the handler or the user (Drop, Connect) is acted on at
        // once: no later command, not even of the same chunk, is handled.
        if (link_) {
            link_->take_received(bridge_, hub_, data.size(), bridge_.clock.monotonic_ms());
            offer_session_sending();
        } else {
            received_.add(data.size(), [&](std::string_view command) {
                handle_command(bridge_, hub_, users_, command);
                return hub_.command.load() == WorkerCommand::Run;
            });
        }
        if (hub_.command.load() != WorkerCommand::Run) return true;
        // Only a read that filled its room may have left more behind, or one under TLS.
        if (data.size() < room.size() && !network_.more_after_short_read(socket_)) return true;
    }
}

PassWait DataPump::send() {
    const std::uint64_t now = bridge_.clock.monotonic_ms();
    SendLockGuard guard(hub_);
    SendBuffer& queue = guard.buffer();
    if (link_ && link_->has_unsent()) return send_session_bytes(now);
    if (const std::optional<PassWait> held = held_back(queue, now)) return *held;
    return link_ ? send_queue_in_session_form(queue, now) : send_queued(queue, now);
}

std::optional<PassWait> DataPump::held_back(const SendBuffer& queue, std::uint64_t now) const {
    if (queue.length == 0) return PassWait{kIdleWaitMs, false};
    const bool chat_first = queue.bytes[0] == '<';
    if (chat_first && now < chat_allowed_at_ms_ && !hub_.settings.has_flag(hub_flag::kCanFlood)) {
        return PassWait{static_cast<int>(std::min<std::uint64_t>(kIdleWaitMs, chat_allowed_at_ms_ - now)),
                        false};
    }
    return std::nullopt;
}

PassWait DataPump::send_queued(SendBuffer& queue, std::uint64_t now) {
    // A socket that takes nothing now gives 0: the rest waits for it to be writable.
    const long sent = network_.send(socket_, queue.bytes.data(), queue.length);
    if (sent < 0) {
        clear_queue(queue);  // a send error drops the whole queue; the next receive notices the loss
    } else {
        drop_sent(queue, static_cast<std::uint32_t>(sent));
    }
    if (queue.length != 0) return PassWait{static_cast<int>(kStepMs), true};
    return after_emptying_send(now);
}

bool DataPump::send_queue_now(SendBuffer& queue) {
    // A connection the worker is about to end gets nothing more, as from the worker.
    if (hub_.command.load() != WorkerCommand::Run || hub_.stop_requested.load()) return false;
    // Session bytes the socket did not take yet go first; the worker sends them.
    if (link_ && link_->has_unsent()) return false;
    const std::uint64_t now = bridge_.clock.monotonic_ms();
    if (held_back(queue, now)) return false;
    if (link_) {
        send_queue_in_session_form(queue, now);
        return !link_->has_unsent();
    }
    send_queued(queue, now);
    return queue.length == 0;
}

PassWait DataPump::send_queue_in_session_form(SendBuffer& queue, std::uint64_t now) {
    // The whole queue takes the session's form; what arrives meanwhile waits in the queue.
    link_->take_queued(std::string_view(queue.bytes.data(), queue.length));
    drop_sent(queue, queue.length);
    return send_session_bytes(now);
}

PassWait DataPump::send_session_bytes(std::uint64_t now) {
    const std::uint64_t next_release = link_->release(now, hub_.settings.has_flag(hub_flag::kCanFlood));
    const std::string_view unsent = link_->unsent();
    if (unsent.empty()) {
        // Every released line left: the rest waits for the pacing.
        return PassWait{static_cast<int>(std::min<std::uint64_t>(kIdleWaitMs, next_release - now)), false};
    }
    const long sent = network_.send(socket_, unsent.data(), unsent.size());
    if (sent < 0) {
        link_->forget_unsent();  // as a send error drops an NMDC hub's queue
    } else {
        link_->mark_sent(static_cast<std::size_t>(sent));
    }
    if (!link_->unsent().empty()) return PassWait{static_cast<int>(kStepMs), true};
    if (link_->has_unsent()) return PassWait{static_cast<int>(std::min<std::uint64_t>(kIdleWaitMs, next_release - now)), false};
    return after_emptying_send(now);
}

void DataPump::offer_session_sending() {
    // What the session's form names (the ADC SID) is set once, before the login
    // completes: published under the lock, other threads read it safely.
    if (session_sender_offered_ || !link_->session().wire_form_is_settled() || !network_.sends_from_any_thread(socket_))
        return;
    SendLockGuard guard(hub_);
    guard.buffer().sender = this;
    session_sender_offered_ = true;
}

PassWait DataPump::after_emptying_send(std::uint64_t now) {
    chat_allowed_at_ms_ = now + std::uint64_t{flood_interval_steps(bridge_.state.settings)} * kStepMs;
    return PassWait{kIdleWaitMs, false};
}

std::uint32_t DataPump::send_delay() const {
    const std::uint64_t now = bridge_.clock.monotonic_ms();
    SendLockGuard guard(hub_);
    if (now >= chat_allowed_at_ms_) return 0;
    return static_cast<std::uint32_t>((chat_allowed_at_ms_ - now + kStepMs - 1) / kStepMs);
}

}  // namespace hw
