#pragma once
// A hub session that speaks a line protocol of its own (ADC, IRC): received
// bytes in, protocol-neutral events (protocol/hub_events.h) and the bot's
// replies out. Its chat commands are queued as every hub's are
// (protocol/queued_form.h) and take the session's own form only as they leave.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/hub_events.h"

namespace hw {

// What one call of a session produced.
struct SessionOutput {
    std::vector<HubEvent> events;
    std::string replies;  // whole messages for the hub, in order
};

// What a session's timers go by, given at every pass of the connection.
struct SessionClock {
    std::uint64_t now_ms = 0;
    std::uint64_t silent_ms = 0;          // since the hub last sent anything
    std::uint64_t reconnect_wait_ms = 0;  // the options' reconnect wait
};

// How fast lines may leave for a hub that drops clients sending too fast: up to
// `burst` lines at once, then one every `interval_ms`.
struct LinePacing {
    std::uint32_t burst = 0;
    std::uint32_t interval_ms = 0;
};

class LineSession {
public:
    virtual ~LineSession() = default;

    // The bot's first message of the connection.
    virtual std::string first_message() const = 0;
    // Takes bytes as received; every whole line is handled in order.
    virtual void receive(std::string_view bytes, SessionOutput& out) = 0;
    // The session's timers; called at every pass of the connection.
    virtual void tick(const SessionClock& clock, SessionOutput& out) {
        static_cast<void>(clock);
        static_cast<void>(out);
    }
    // Whether another thread may now put the queue into the session's form:
    // what append_wire_form() reads is set for good.
    virtual bool wire_form_is_settled() const = 0;
    // Appends what leaves for the hub for `queued` bytes of the send queue.
    virtual void append_wire_form(std::string& wire, std::string_view queued) const = 0;
    // How fast lines may leave; none: as fast as the socket takes them.
    virtual std::optional<LinePacing> pacing() const { return std::nullopt; }
};

}  // namespace hw
