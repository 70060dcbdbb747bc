/*
 * Each chat line is reduced to a byte sum and a count of bracket pairs, and that count is compared
 * with the depth stored on the hub. A rise adds a strike, and enough strikes start a search of the
 * other hubs for one whose relay sum and nick match. Depth and strikes live in the hub records, so
 * they carry over from line to line.
 */
#include "protocol/echo_loop.h"

#include <array>
#include <cstdint>
#include <mutex>

#include "core/global_state.h"

namespace hw {

namespace {

struct LineShape {
    std::uint8_t sum = 0;
    unsigned pairs = 0;
};

// A '>' counts only after an open '<', and repeated openings count once: "<a> <<b>> hi" has two
// pairs. The sum wraps at 256, so equal sums do not prove equal lines.
LineShape shape_of(std::string_view line) {
    LineShape shape;
    bool open = false;
    for (char byte : line.substr(0, kEchoLoopScanBytes)) {
        shape.sum = static_cast<std::uint8_t>(shape.sum + static_cast<std::uint8_t>(byte));
        if (byte == '<') {
            open = true;
        } else if (byte == '>' && open) {
            ++shape.pairs;
            open = false;
        }
    }
    return shape;
}

// A plain cast would turn 256 into 0 and make a deep line look shallow.
std::uint8_t saturated(unsigned value) {
    return static_cast<std::uint8_t>(value < 255 ? value : 255);
}

bool has_twin(const GlobalState& state, const Hub& hub, std::uint8_t sum, std::string_view sender) {
    bool found = false;
    state.hubs.for_each([&](Hub& other) {
        // Testing found first keeps a later hub from overwriting a match.
        if (found || &other == &hub) return;
        if (other.relay_sum.load(std::memory_order_relaxed) != sum) return;
        found = other.current_nick.read([sender](std::string_view nick) { return nick == sender; });
    });
    return found;
}

}  // namespace

bool echo_loop_found(GlobalState& state, Hub& hub, std::string_view line,
                     std::optional<std::string_view> sender) {
    const LineShape shape = shape_of(line);
    // With depth 0, "<a> hi" has one pair and scores a strike; "<b> hi" then has one against one
    // and clears both counters. Counts of 1 to 6 in a row reach the sixth strike.
    if (shape.pairs <= hub.echo_depth.load(std::memory_order_relaxed)) {
        hub.echo_depth.store(0, std::memory_order_relaxed);
        hub.echo_strikes.store(0, std::memory_order_relaxed);
        return false;
    }
    // Both records of a doubled hub see the loop at about the same line; the
    // first to decide clears the other's counters before the other counts on.
    const std::lock_guard decision(state.echo_loop_lock);
    hub.echo_depth.store(saturated(shape.pairs), std::memory_order_relaxed);
    const unsigned strikes = hub.echo_strikes.load(std::memory_order_relaxed) + 1u;
    hub.echo_strikes.store(saturated(strikes), std::memory_order_relaxed);
    if (strikes <= kEchoLoopStrikeLimit || !sender || !has_twin(state, hub, shape.sum, *sender)) return false;
    hub.settings.flags.fetch_and(~hub_flag::kChecked, std::memory_order_acq_rel);
    state.hubs.for_each([](Hub& each) {
        each.echo_depth.store(0, std::memory_order_relaxed);
        each.echo_strikes.store(0, std::memory_order_relaxed);
    });
    return true;
}

}  // namespace hw
