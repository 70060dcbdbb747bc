#include "hubs/headless_bridge.h"

#include <cstdio>

#include "console/window_title.h"
#include "core/global_state.h"
#include "platform/stop_signal.h"
#include "relay/hub_prefix.h"

namespace hw {

HeadlessBridge::HeadlessBridge(GlobalState& state, const std::filesystem::path& folder)
    : window_(stdout, stderr, std::string(kWindowCaption)),
      logs_(state.settings, folder, clock_.local_time()),
      bridge_{state, window_, clock_, logs_, word_lists_},
      workers_(bridge_, network_) {}

void HeadlessBridge::run_until_stop_signal() {
    compute_all_hub_prefixes(bridge_.state);
    workers_.connect_all_checked();
    while (!platform::wait_for_stop_signal(1000)) logs_.refresh_date_strings(clock_.local_time());
}

}  // namespace hw
