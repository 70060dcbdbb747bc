#pragma once
// The bridge without a window: console lines to standard output, status texts
// and titles to standard error (each through its output queue), every checked
// hub connected at start, the date texts refreshed once a second until SIGINT
// or SIGTERM, and the control socket open for the commands meanwhile (the
// caller holds the folder's lock). The caller then saves
// the settings and ends the process without waiting for any worker, so this
// object is never destroyed while workers use it.

#include <filesystem>

#include "console/day_logs.h"
#include "console/headless_window.h"
#include "console/output_queue.h"
#include "control/console_feed.h"
#include "control/control_server.h"
#include "control/request_handler.h"
#include "control/serial_runner.h"
#include "core/bridge.h"
#include "hubs/hub_workers.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "relay/text_conversion.h"
#include "relay/word_list.h"

namespace hw {

struct GlobalState;

class HeadlessBridge {
public:
    // `folder` holds the day logs (the settings folder).
    HeadlessBridge(GlobalState& state, const std::filesystem::path& folder);
    HeadlessBridge(const HeadlessBridge&) = delete;
    HeadlessBridge& operator=(const HeadlessBridge&) = delete;

    // Opens the control socket, computes the prefixes, connects every checked
    // hub, then refreshes the date texts once a second until a stop signal
    // arrives (blocked by the caller).
    void run_until_stop_signal();
    // Gives the output queues at most `timeout_ms` to write what waits.
    void drain_output(int timeout_ms);

private:
    platform::SystemClock clock_;
    OutputQueue console_output_;
    OutputQueue events_output_;
    HeadlessWindow window_;
    ConsoleFeed feed_;
    DayLogs logs_;
    WordListCache word_lists_;
    TextConversion conversion_;
    Bridge bridge_;
    platform::SystemNetwork network_;
    HubWorkers workers_;
    std::filesystem::path folder_;
    RequestHandler handler_;
    SerialRunner runner_;
    ControlServer control_;
};

}  // namespace hw
