#include "ui_win32/window_bridge.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "core/global_state.h"
#include "core/settings_file.h"
#include "platform/stop_signal.h"
#include "ui_win32/control_ids.h"

namespace hw::ui_win32 {

Reply WindowControl::run(const std::function<Reply()>& work) {
    Reply reply;
    std::function<void()> carried = [&] { reply = work(); };
    // A sent message is carried out by the window's thread while it waits for
    // any message, also inside a box's own loop.
    ::SendMessageW(dialog_.handle(), message::kRunRequest, 0, reinterpret_cast<LPARAM>(&carried));
    return reply;
}

WindowBridge::WindowBridge(GlobalState& state, const std::filesystem::path& folder)
    : logs_(state.settings, conversion_, folder, clock_.local_time()),
      adc_identities_((folder / kAdcIdentitiesFileName).string()),
      dialog_(DialogSetup{state, logs_, clock_, conversion_, (folder / kSettingsFileName).string(),
                          [this](Hub& hub) { hub_workers_.toggle_connection(hub); },
                          [this] { hub_workers_.connect_all_checked(); }}),
      operations_(dialog_),
      feed_(operations_),
      bridge_{state, feed_, clock_, logs_, word_lists_, conversion_, &adc_identities_},
      hub_workers_(bridge_, network_),
      folder_(folder),
      control_(dialog_),
      handler_(state, (folder / kSettingsFileName).string(), &hub_workers_, &control_),
      control_server_(handler_, control_, feed_) {}

bool WindowBridge::run_until_window_left() {
    if (!dialog_.create()) return false;
    // A stop request (Ctrl+C, a stop over the control channel) leaves the window
    // as "E&xit" does, even with a box open over it, so the settings are still saved.
    try {
        std::thread([window = dialog_.handle()] {
            platform::wait_for_stop_signal();
            ::PostMessageW(window, message::kLeave, 0, 0);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: stop requests wait unanswered, and only the window ends the program.
    }
    if (const std::string problem = control_server_.start((folder_ / kControlSocketName).string());
        !problem.empty())
        std::fprintf(stderr, "hubweaver: %s; commands cannot reach this bridge\n", problem.c_str());
    dialog_.run_until_left();
    // The control thread may wait for the window's thread; it ends before the caller saves.
    stop_control();
    return true;
}

void WindowBridge::stop_control() {
    control_server_.request_stop();
    // A request waiting for the window's thread is carried out meanwhile.
    while (!control_server_.stopped()) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    control_server_.stop();
}

}  // namespace hw::ui_win32
