#pragma once
// The bridge with the Windows window: the window opens over the loaded
// settings, starts and stops the hub workers, and the workers report to it
// through posted window operations; control commands reach it through the
// control channel and run on the window's thread. The caller saves the settings
// when the window has been left and ends the process without waiting for any
// worker, so this object is never destroyed while workers use it.

#include <filesystem>

#include "console/day_logs.h"
#include "control/console_feed.h"
#include "control/control_server.h"
#include "control/request_handler.h"
#include "control/settings_view.h"
#include "core/bridge.h"
#include "hubs/adc_identities.h"
#include "hubs/hub_workers.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "relay/text_conversion.h"
#include "relay/word_list.h"
#include "ui_win32/main_dialog.h"
#include "ui_win32/win32_window_operations.h"

namespace hw {
struct GlobalState;
}

namespace hw::ui_win32 {

// The window's side of the control channel: requests run on the window's
// thread (the one thread that edits settings), and their changes show in it.
class WindowControl final : public RequestRunner, public SettingsView {
public:
    explicit WindowControl(MainDialog& dialog) : dialog_(dialog) {}
    // Waits while the window's thread carries out the work (a box open over the window still serves it).
    Reply run(const std::function<Reply()>& work) override;
    void hubs_changed() override { dialog_.hubs_page().show_hub_list(); }
    void options_changed() override { dialog_.options_page().show_settings(); }

private:
    MainDialog& dialog_;
};

class WindowBridge {
public:
    // `folder` holds the settings file and the day logs.
    WindowBridge(GlobalState& state, const std::filesystem::path& folder);
    WindowBridge(const WindowBridge&) = delete;
    WindowBridge& operator=(const WindowBridge&) = delete;

    // Shows the window and serves it, and the control channel, until the user
    // leaves it, or a stop request (Ctrl+C, a stop over the control channel)
    // leaves it as "E&xit" does, closing any box open over it. False when the
    // window could not be made.
    bool run_until_window_left();

    MainDialog& dialog() { return dialog_; }

private:
    void stop_control();

    platform::SystemClock clock_;
    DayLogs logs_;
    WordListCache word_lists_;
    TextConversion conversion_;
    AdcIdentities adc_identities_;
    MainDialog dialog_;
    Win32WindowOperations operations_;
    ConsoleFeed feed_;
    Bridge bridge_;
    platform::SystemNetwork network_;
    HubWorkers hub_workers_;
    std::filesystem::path folder_;
    WindowControl control_;
    RequestHandler handler_;
    ControlServer control_server_;
};

}  // namespace hw::ui_win32
