/*
 * Wires the bridge's parts together for a run without a graphical window, with standard output and
 * standard error as its two outputs, and keeps the day logs' date current while the hub workers
 * run.
 */
#include "hubs/headless_bridge.h"

#include <unistd.h>

#include "console/window_title.h"
#include "core/global_state.h"
#include "platform/stop_signal.h"
#include "relay/hub_prefix.h"

namespace hw {

HeadlessBridge::HeadlessBridge(GlobalState& state, const std::filesystem::path& folder)
    : console_output_(STDOUT_FILENO),
      events_output_(STDERR_FILENO),
      window_(console_output_, events_output_, std::string(kWindowCaption), state.logged_in_count),
      logs_(state.settings, folder, clock_.local_time()),
      bridge_{state, window_, clock_, logs_, word_lists_, conversion_},
      workers_(bridge_, network_) {}

void HeadlessBridge::run_until_stop_signal() {
    // The prefixes are computed before the first worker is started.
    compute_all_hub_prefixes(bridge_.state);
    workers_.connect_all_checked();
    while (!platform::wait_for_stop_signal(1000)) logs_.refresh_date_strings(clock_.local_time());
}

void HeadlessBridge::drain_output(int timeout_ms) {
    // Each output gets half of the time, so a stalled standard output cannot use up the share of
    // standard error.
    console_output_.drain(timeout_ms / 2);
    events_output_.drain(timeout_ms / 2);
}

}  // namespace hw
