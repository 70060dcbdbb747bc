#include "ui/window_bridge.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMetaObject>
#include <QSystemTrayIcon>
#include <cstdio>
#include <system_error>
#include <thread>

#include "core/global_state.h"
#include "core/settings_file.h"
#include "platform/stop_signal.h"

namespace hw::ui {

namespace {

// Leaves the window as "E&xit" does, whatever box or dialog is open over it:
// each open one is rejected first, so the loop it runs ends and the window's
// own loop can end too.
void leave_window(MainWindow& window) {
    while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        dialog->reject();
        if (QApplication::activeModalWidget() == dialog) break;  // it would not close
    }
    window.reject();
}

}  // namespace

WindowBridge::WindowBridge(GlobalState& state, const std::filesystem::path& folder)
    : logs_(state.settings, conversion_, folder, clock_.local_time()),
      adc_identities_((folder / kAdcIdentitiesFileName).string()),
      window_(WindowSetup{state, logs_, clock_, conversion_, (folder / kSettingsFileName).string(),
                          QSystemTrayIcon::isSystemTrayAvailable()}),
      operations_(window_),
      feed_(operations_),
      bridge_{state, feed_, clock_, logs_, word_lists_, conversion_, &adc_identities_},
      workers_(bridge_, network_),
      folder_(folder),
      control_(window_),
      handler_(state, (folder / kSettingsFileName).string(), &workers_, &control_),
      control_server_(handler_, control_, feed_) {
    QObject::connect(&window_, &MainWindow::toggle_connection_requested,
                     [this](Hub* hub) { workers_.toggle_connection(*hub); });
    QObject::connect(&window_, &MainWindow::connect_all_checked_requested,
                     [this] { workers_.connect_all_checked(); });
}

void WindowBridge::run_until_window_left() {
    QEventLoop loop;
    QObject::connect(&window_, &QDialog::finished, &loop, &QEventLoop::quit);
    // SIGINT and SIGTERM are blocked for every thread; they leave the window as
    // "E&xit" does, even with a box or dialog open, so the settings are still saved.
    try {
        std::thread([this] {
            platform::wait_for_stop_signal();
            QMetaObject::invokeMethod(&window_, [this] { leave_window(window_); }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the signals then wait unanswered, and only the window ends the program.
    }
    if (const std::string problem = control_server_.start((folder_ / kControlSocketName).string());
        !problem.empty())
        std::fprintf(stderr, "hubweaver: %s; commands cannot reach this bridge\n", problem.c_str());
    window_.show();
    loop.exec();
    // The control thread may wait for the window thread; it ends before the caller saves.
    stop_control();
}

void WindowBridge::stop_control() {
    control_server_.request_stop();
    // A request waiting for the window thread is carried out meanwhile.
    while (!control_server_.stopped()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    control_server_.stop();
}

}  // namespace hw::ui
