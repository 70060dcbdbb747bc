#pragma once
// The bridge with the window: the window opens over the loaded settings, starts
// and stops the hub workers, and the workers report to it through the queued
// window operations; control commands reach it through the control socket. The caller
// saves the settings when the window has been left and ends the process without
// waiting for any worker, so this object is never destroyed while workers use it.

#include <filesystem>

#include "console/day_logs.h"
#include "control/console_feed.h"
#include "control/control_server.h"
#include "control/request_handler.h"
#include "core/bridge.h"
#include "hubs/hub_workers.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "relay/text_conversion.h"
#include "relay/word_list.h"
#include "ui/main_window.h"
#include "ui/qt_window_operations.h"
#include "ui/window_control.h"

namespace hw {
struct GlobalState;
}

namespace hw::ui {

class WindowBridge {
public:
    // Needs the application object; `folder` holds the settings file and the day logs.
    WindowBridge(GlobalState& state, const std::filesystem::path& folder);
    WindowBridge(const WindowBridge&) = delete;
    WindowBridge& operator=(const WindowBridge&) = delete;

    // Shows the window and serves it, and the control socket, until the user
    // leaves it (or SIGINT or SIGTERM arrives, which leave it as "E&xit" does,
    // closing any box or dialog open over it).
    void run_until_window_left();

    MainWindow& window() { return window_; }
    const HubWorkers& workers() const { return workers_; }

private:
    void stop_control();

    platform::SystemClock clock_;
    DayLogs logs_;
    WordListCache word_lists_;
    TextConversion conversion_;
    MainWindow window_;
    QtWindowOperations operations_;
    ConsoleFeed feed_;
    Bridge bridge_;
    platform::SystemNetwork network_;
    HubWorkers workers_;
    std::filesystem::path folder_;
    WindowControl control_;
    RequestHandler handler_;
    ControlServer control_server_;
};

}  // namespace hw::ui
