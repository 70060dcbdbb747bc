#pragma once
// A main window over its own settings folder, fake clock and day logs, with
// helpers to find controls by number and to answer message boxes.

#include <QApplication>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "console/day_logs.h"
#include "core/global_state.h"
#include "relay/text_conversion.h"
#include "support/fake_clock.h"
#include "support/listed_hub.h"
#include "support/temp_folder.h"
#include "ui/main_window.h"

namespace hw::test {

class TestWindow {
public:
    // `prepare` runs after the settings (defaults) are loaded and before the window opens.
    explicit TestWindow(const std::function<void(GlobalState&)>& prepare = {}, bool tray_available = false);
    ~TestWindow();

    GlobalState& state() { return *state_; }
    ui::MainWindow& window() { return *window_; }
    const TempFolder& folder() const { return folder_; }
    FakeClock& clock() { return clock_; }
    DayLogs& logs() { return *logs_; }
    std::string settings_path() const { return folder_.file("Hubweaver.dat"); }

    // The control named "c<id>".
    template <class Widget>
    Widget* control(int id) const {
        return window_->findChild<Widget*>(QStringLiteral("c%1").arg(id));
    }

private:
    TempFolder folder_;
    std::unique_ptr<GlobalState> state_;
    FakeClock clock_;
    TextConversion conversion_;
    std::unique_ptr<DayLogs> logs_;
    std::unique_ptr<ui::MainWindow> window_;
};

struct MessageBoxSeen {
    QString caption;
    QString text;
    bool shown = false;
};

// Runs `action`, answering with OK the message box it opens, and tells what it showed.
MessageBoxSeen answer_message_box(const std::function<void()>& action);

}  // namespace hw::test
