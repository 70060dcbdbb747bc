/*
 * Wires the console outputs, logs, hub workers and control socket around one shared bridge record,
 * then runs them until a stop signal. The calling thread only does periodic upkeep. Freeing hubs
 * goes through the same runner that the control server was given, which keeps it apart from the
 * commands.
 */
#include "app/headless_bridge.h"

#include "core/global_state.h"
#include "core/settings_file.h"
#include "platform/stop_signal.h"
#include "relay/hub_prefix.h"

namespace hw {
namespace {

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

}  // namespace

HeadlessBridge::HeadlessBridge(GlobalState& state, const std::filesystem::path& folder)
    : console_output_(kStandardOutput),
      events_output_(kStandardError),
      window_(console_output_, events_output_),
      feed_(window_),
      logs_(state.settings, conversion_, folder, clock_.local_time()),
      adc_identities_((folder / kAdcIdentitiesFileName).string()),
      bridge_{state, feed_, clock_, logs_, word_lists_, conversion_, &adc_identities_},
      workers_(bridge_, network_),
      folder_(folder),
      handler_(state, (folder / kSettingsFileName).string(), &workers_, nullptr),
      control_(handler_, runner_, feed_) {}

void HeadlessBridge::run_until_stop_signal() {
    // Prefixes are filled in before any worker is started to connect a hub.
    compute_all_hub_prefixes(bridge_.state);
    workers_.connect_all_checked();
    // A failed start is only reported; the bridge keeps relaying without commands.
    if (const std::string problem = control_.start((folder_ / kControlSocketName).string()); !problem.empty())
        std::fprintf(stderr, "hubweaver: %s; commands cannot reach this bridge\n", problem.c_str());
    while (!platform::wait_for_stop_signal(1000)) {
        logs_.refresh_date_strings(clock_.local_time());
        // Deleted hubs are freed between requests, once their workers have ended.
        runner_.run([this] {
            bridge_.state.hubs.reclaim();
            return Reply{};
        });
    }
    // No request changes the settings while the caller saves them.
    control_.stop();
}

// The queues are drained in turn, so each gets half: 500 ms becomes 250 ms each. Time the first
// leaves unused is not passed on.
void HeadlessBridge::drain_output(int timeout_ms) {
    console_output_.drain(timeout_ms / 2);
    events_output_.drain(timeout_ms / 2);
}

}  // namespace hw
