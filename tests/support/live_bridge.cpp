/*
 * Wires a whole bridge to real sockets and the system clock, puts hub records into its list, and
 * polls the hubs' shared atomics to see workers reach a state or end. A hub is linked only once
 * its settings and prefix are set. Shutdown unchecks the hubs and changes their commands, then
 * waits for the threads.
 */
#include "support/live_bridge.h"

#include "core/defaults.h"
#include "relay/hub_prefix.h"
#include "support/wait_until.h"

namespace hw::test {

LiveBridge::LiveBridge(WindowOperations* other_window)
    : window(state.logged_in_count),
      logs(state.settings, conversion, folder.path(), clock.local_time()),
      bridge{state, other_window != nullptr ? *other_window : window, clock, logs, word_lists, conversion},
      workers(bridge, network) {
    apply_defaults(state);
}

// The body runs before any member is destroyed, so the workers end while the state, logs and
// network still exist.
LiveBridge::~LiveBridge() { stop_workers(); }

Hub& LiveBridge::add_hub(const std::string& address, std::uint32_t flags, const std::string& nick) {
    Hub& hub = *state.hubs.create();
    hub.settings.address.assign(address);
    hub.settings.alias.assign(address.substr(0, 16));
    hub.settings.nick.assign(nick);
    hub.settings.flags.store(flags);
    compute_hub_prefix(state.settings, hub);
    state.hubs.link_at_tail(hub);
    return hub;
}

Hub& LiveBridge::add_aliased_hub(const std::string& address, std::uint32_t flags, const std::string& alias) {
    Hub& hub = add_hub(address, flags);
    hub.settings.alias.assign(alias);
    // The prefix add_hub computed came from the shortened address, so it is computed again.
    compute_hub_prefix(state.settings, hub);
    return hub;
}

bool LiveBridge::wait_for_state(const Hub& hub, std::uint32_t all_of_these, std::chrono::milliseconds timeout) {
    return wait_until([&] { return (hub.load_state() & all_of_these) == all_of_these; }, timeout);
}

bool LiveBridge::stop_workers(std::chrono::milliseconds timeout) {
    return wait_until(
        [this] {
            bool running = false;
            state.hubs.for_each([&](Hub& hub) {
                hub.settings.flags.fetch_and(~hub_flag::kChecked);  // a waiting worker ends at its next step
                if (!hub.worker_running.load()) return;
                running = true;
                // Only Run is replaced, so another command already given to the worker stays.
                if (has_open_connection(hub.load_state()) && hub.command.load() == WorkerCommand::Run) {
                    hub.command.store(WorkerCommand::Connect);  // a connected worker disconnects and ends
                    hub.wake.notify();
                }
            });
            return !running && workers.running_threads() == 0;
        },
        timeout);
}

}  // namespace hw::test
