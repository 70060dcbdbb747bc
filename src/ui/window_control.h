#pragma once
// The window's side of the control socket: requests run on the window thread
// (the one thread that edits settings), and changes they make show in the hub
// list, the hub editor and the options page.

#include "control/control_server.h"
#include "control/settings_view.h"

namespace hw::ui {

class MainWindow;

class WindowControl final : public RequestRunner, public SettingsView {
public:
    explicit WindowControl(MainWindow& window) : window_(window) {}

    // Waits while the window thread carries out the work (a modal box open meanwhile still serves it).
    Reply run(const std::function<Reply()>& work) override;
    void hubs_changed() override;
    void options_changed() override;

private:
    MainWindow& window_;
};

}  // namespace hw::ui
