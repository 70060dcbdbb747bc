#include "protocol/hub_login.h"

#include "console/console_lines.h"
#include "console/day_logs.h"
#include "console/window_operations.h"
#include "core/bridge.h"
#include "core/global_state.h"
#include "core/hub_encoding.h"
#include "core/records.h"
#include "relay/hub_prefix.h"
#include "relay/text_conversion.h"

namespace hw {
namespace {

// Counts the hub as logged in unless it already was, then refreshes the title.
void count_login(Bridge& bridge, std::uint32_t state_before) {
    if (!is_logged_in(state_before)) bridge.state.logged_in_count.fetch_add(1);
    bridge.window.update_title();
}

void clear_echo_fields(GlobalState& state) {
    state.hubs.for_each([](Hub& each) {
        each.echo_depth.store(0, std::memory_order_relaxed);
        each.echo_strikes.store(0, std::memory_order_relaxed);
        each.relay_sum.store(0, std::memory_order_relaxed);
    });
}

// "as NICK" when the bot is logged in with another nick than the one asked for
// (an IRC server had it in use); empty otherwise. Both nicks compared in the
// hub's encoding.
std::string taken_nick_note(const Bridge& bridge, const Hub& hub) {
    const HubEncoding encoding = hub_encoding(hub.settings);
    std::string asked = hub.settings.nick.str();
    if (asked.empty()) asked = kDefaultNick;
    const std::string taken = hub.current_nick.str();
    if (taken.empty() || taken == bridge.conversion.convert(HubEncoding::Windows1252, encoding, asked)) return {};
    return "as " + bridge.conversion.convert(encoding, HubEncoding::Windows1252, taken);
}

}  // namespace

// A failed exchange reloads before, so the new value is always computed from the current bits and
// changes by other threads survive. Bits are removed before others are added, so a bit named in
// both ends up set.
std::uint32_t change_state(Hub& hub, std::uint32_t add, std::uint32_t remove) {
    std::uint32_t before = hub.state.load(std::memory_order_relaxed);
    while (!hub.state.compare_exchange_weak(before, (before & ~remove) | add, std::memory_order_acq_rel)) {
    }
    return before;
}

void complete_login(Bridge& bridge, Hub& hub) {
    const std::uint32_t before = change_state(hub, hub_state::kNormalUser, 0);
    hub.login_note.assign(taken_nick_note(bridge, hub));
    bridge.window.set_status_text(hub, with_login_note("Connected, normal user", hub));
    count_login(bridge, before);
    if (!bridge.state.settings.has_option(option::kShowEverything)) {
        bridge.logs.log_write(hub, "Connected");
        console_plain(bridge, hub, "Connected");
    }
    clear_echo_fields(bridge.state);
}

void uncount_login(Bridge& bridge, const Hub& hub) {
    if (!is_logged_in(hub.load_state())) return;
    std::uint32_t count = bridge.state.logged_in_count.load();
    while (count > 0 && !bridge.state.logged_in_count.compare_exchange_weak(count, count - 1)) {
    }
    if (count > 0) bridge.window.update_title();
}

void end_login(Bridge& bridge, Hub& hub) {
    uncount_login(bridge, hub);
    change_state(hub, 0, hub_state::kLoggedInMask);
}

void set_operator(Bridge& bridge, Hub& hub, bool is_operator) {
    const std::uint32_t before = is_operator
                                     ? change_state(hub, hub_state::kOperator, hub_state::kNormalUser)
                                     : change_state(hub, hub_state::kNormalUser, hub_state::kOperator);
    count_login(bridge, before);
    bridge.window.set_status_text(hub, with_login_note(is_operator ? "Connected, operator" : "Connected, normal user", hub));
}

std::string with_login_note(std::string_view status, const Hub& hub) {
    std::string text(status);
    const std::string note = hub.login_note.str();
    if (!note.empty()) text += ", " + note;
    return text;
}

void note_login_wait(Bridge& bridge, Hub& hub, std::string_view text) {
    hub.login_note.assign(bridge.conversion.convert(hub_encoding(hub.settings), HubEncoding::Windows1252, text));
    bridge.window.set_status_text(hub, with_login_note("Connected", hub));
    console_plain(bridge, hub, text);
}

void set_hub_name(Bridge& bridge, Hub& hub, std::string_view name) {
    // Converted once, into the settings' Windows-1252, before the field's cut,
    // so the prefix, the relay and the window read it alike and whole.
    hub.settings.hub_name.assign(
        bridge.conversion.convert(hub_encoding(hub.settings), HubEncoding::Windows1252, name));
    // The prefix may show the hub's name.
    compute_hub_prefix(bridge.state.settings, hub);
}

}  // namespace hw
