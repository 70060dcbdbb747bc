#pragma once
// The side of a connected hub's data pump that belongs to a session of its own
// (an ADC or IRC hub): the session, the received bytes it turns into replies and
// events, and the bytes that left the send queue in the session's form but did
// not leave the socket yet. A session that paces its lines (IRC) has them
// released a few at a time; the rest wait here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "protocol/line_session.h"

namespace hw {

struct Bridge;
struct Hub;

class SessionLink {
public:
    explicit SessionLink(std::unique_ptr<LineSession> session) : session_(std::move(session)) {}

    // Queues the session's first message of the connection, or drops the
    // connection when it does not fit.
    void greet(Hub& hub);

    // Where received bytes go before take_received().
    std::span<char> room() { return received_; }
    // Handles `count` bytes just received into room() at `now_ms`: the session's
    // replies are queued, then its events go to the intake in order, until one
    // asks the worker to drop the connection.
    void take_received(Bridge& bridge, Hub& hub, std::size_t count, std::uint64_t now_ms);
    // Runs the session's timers, as take_received() handles what they produce.
    void tick(Bridge& bridge, Hub& hub, std::uint64_t now_ms);

    // Bytes on their way to the hub; `queued` are taken from the send queue
    // when none are left. All of them sent, the buffer is empty again.
    bool has_unsent() const { return sent_ < unsent_.size(); }
    void take_queued(std::string_view queued);
    // Releases whole lines for sending as the session's pacing allows at `now_ms`
    // (all of them when `unpaced`); returns when the next may be released, or 0
    // when none waits.
    std::uint64_t release(std::uint64_t now_ms, bool unpaced);
    // The released bytes not sent yet.
    std::string_view unsent() const { return std::string_view(unsent_).substr(sent_, released_ - sent_); }
    void mark_sent(std::size_t count);
    void forget_unsent();

    const LineSession& session() const { return *session_; }

private:
    void deliver(Bridge& bridge, Hub& hub);

    std::unique_ptr<LineSession> session_;
    std::array<char, 4096> received_{};
    std::string unsent_;
    std::size_t sent_ = 0;      // bytes of unsent_ that left already
    std::size_t released_ = 0;  // bytes of unsent_ that may leave
    // The pacing's clock: lines released so far are paid for up to this moment.
    std::uint64_t paced_until_ms_ = 0;
    std::uint64_t last_received_ms_ = 0;
    bool heard_ = false;  // last_received_ms_ is set
    SessionOutput output_;
};

}  // namespace hw
