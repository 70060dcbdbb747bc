/*
 * Builds the main window with everything it depends on, and answers modal message boxes from a
 * timer while the test's own action is still running.
 */
#include "test_window.h"

#include <QMessageBox>
#include <QTimer>

#include "core/settings_file.h"

namespace hw::test {

TestWindow::TestWindow(const std::function<void(GlobalState&)>& prepare, bool tray_available)
    : state_(std::make_unique<GlobalState>()) {
    load_settings(*state_, settings_path());
    if (prepare) prepare(*state_);
    logs_ = std::make_unique<DayLogs>(state_->settings, conversion_, folder_.path(), clock_.local_time());
    window_ = std::make_unique<ui::MainWindow>(
        ui::WindowSetup{*state_, *logs_, clock_, conversion_, settings_path(), tray_available});
}

// Members are destroyed in reverse order of declaration, so the window goes before the logs, clock
// and state it was given.
TestWindow::~TestWindow() = default;

MessageBoxSeen answer_message_box(const std::function<void()>& action) {
    auto seen = std::make_shared<MessageBoxSeen>();
    // Looks until the box is there: the action may open it only after events of its own.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || seen->shown) return;
        *seen = {box->windowTitle(), box->text(), true};
        box->accept();
    });
    // An interval of 0 fires on each pass of the event loop, including the one a modal box runs
    // inside action().
    look.start(0);
    action();
    QCoreApplication::processEvents();
    return *seen;
}

}  // namespace hw::test
