/*
 * Builds the state a harness runs on: global defaults first, then hubs filled in and linked one at
 * a time, with no day log enabled.
 */
#include "support/fuzz_bridge.h"

#include "console/console_lines.h"
#include "core/defaults.h"
#include "relay/hub_prefix.h"
#include "support/fuzz_check.h"

namespace hw::fuzz {

void ConsoleLineCheck::append_console_text(std::string_view text) {
    require(text.size() <= kConsoleLineCapacity, "a console line fits its area");
}

FuzzBridge::FuzzBridge() : logs(state.settings, conversion, "/nonexistent/hubweaver-fuzz-logs", clock.local_time()) {
    apply_defaults(state);
    // Follows apply_defaults, so the bit ends up clear whatever the defaults chose.
    state.settings.options = state.settings.options.load() & ~option::kSaveGlobalLog;
}

Hub& FuzzBridge::add_hub(std::string_view address, std::string_view alias, std::uint32_t flags,
                         std::uint32_t hub_state) {
    Hub& hub = *state.hubs.create();
    hub.settings.address.assign(address);
    hub.settings.alias.assign(alias);
    hub.settings.flags = flags & ~hub_flag::kSaveLog;
    hub.state = hub_state;
    hub.current_nick.assign("bot");
    // Needs the settings above, and comes before linking so that a hub found through the list
    // already has its prefix.
    compute_hub_prefix(state.settings, hub);
    state.hubs.link_at_tail(hub);
    return hub;
}

}  // namespace hw::fuzz
