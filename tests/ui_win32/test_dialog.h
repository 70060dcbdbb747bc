#pragma once
// The Windows window over its own settings folder, fake clock and day logs,
// opened for real (under Wine on a virtual display), with helpers that serve
// its messages and answer the boxes it opens.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/day_logs.h"
#include "core/global_state.h"
#include "relay/text_conversion.h"
#include "support/fake_clock.h"
#include "support/listed_hub.h"
#include "support/temp_folder.h"
#include "ui_win32/main_dialog.h"

namespace hw::test {

class TestDialog {
public:
    // `prepare` runs after the settings (defaults) are loaded and before the window opens;
    // `toggle`, when given, carries out "C&onnect / Disconnect" besides recording it.
    explicit TestDialog(const std::function<void(GlobalState&)>& prepare = {},
                        std::function<void(Hub&)> toggle = {});
    ~TestDialog();

    GlobalState& state() { return *state_; }
    ui_win32::MainDialog& dialog() { return *dialog_; }
    HWND handle() { return dialog_->handle(); }
    DayLogs& logs() { return *logs_; }
    const TextConversion& conversion() const { return conversion_; }
    HWND control(int id) { return ::GetDlgItem(handle(), id); }
    std::string settings_path() const { return folder_.file("Hubweaver.dat"); }
    // The hubs "C&onnect / Disconnect" and "&Connect to all checked" asked for.
    const std::vector<Hub*>& toggled() const { return toggled_; }
    int connect_all_calls() const { return connect_all_calls_; }

    // Carries out every message waiting for the window, as its loop would.
    void serve();
    // Serves the window until `done` holds (true) or 10 seconds have passed (false).
    bool serve_until(const std::function<bool()>& done);
    // A click on a button, a notification from a control: as the control sends them.
    void click(int id);
    void command(int id, int code);
    // The control's text (UTF-8); an edit's new text, as typed (EN_CHANGE follows).
    std::string text(int id);
    void set_text(int id, const std::string& utf8);
    bool visible(int id) { return ::IsWindowVisible(control(id)) != FALSE; }
    bool checked(int id) { return ::IsDlgButtonChecked(handle(), id) == BST_CHECKED; }
    // Selects the item of a list view (201 or 200), as a click does.
    void select_item(int list, int row);

private:
    TempFolder folder_;
    std::unique_ptr<GlobalState> state_;
    FakeClock clock_;
    TextConversion conversion_;
    std::unique_ptr<DayLogs> logs_;
    std::unique_ptr<ui_win32::MainDialog> dialog_;
    std::function<void(Hub&)> toggle_;
    std::vector<Hub*> toggled_;
    int connect_all_calls_ = 0;
};

struct BoxSeen {
    std::string caption;
    std::string text;
    bool shown = false;
};

// Runs `action`, answering the first box it opens over `owner` with `answer`
// (IDOK: a box's OK or a dialog's default button), and tells what it showed.
BoxSeen answer_box(HWND owner, const std::function<void()>& action, int answer = IDOK);

}  // namespace hw::test
