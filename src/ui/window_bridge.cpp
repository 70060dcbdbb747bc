#include "ui/window_bridge.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSystemTrayIcon>
#include <system_error>
#include <thread>

#include "core/global_state.h"
#include "core/settings_file.h"
#include "platform/stop_signal.h"

namespace hw::ui {

WindowBridge::WindowBridge(GlobalState& state, const std::filesystem::path& folder)
    : logs_(state.settings, folder, clock_.local_time()),
      window_(WindowSetup{state, logs_, clock_, (folder / kSettingsFileName).string(),
                          QSystemTrayIcon::isSystemTrayAvailable()}),
      operations_(window_),
      bridge_{state, operations_, clock_, logs_, word_lists_, conversion_},
      workers_(bridge_, network_) {
    QObject::connect(&window_, &MainWindow::toggle_connection_requested,
                     [this](Hub* hub) { workers_.toggle_connection(*hub); });
    QObject::connect(&window_, &MainWindow::connect_all_checked_requested,
                     [this] { workers_.connect_all_checked(); });
}

void WindowBridge::run_until_window_left() {
    QEventLoop loop;
    QObject::connect(&window_, &QDialog::finished, &loop, &QEventLoop::quit);
    // SIGINT and SIGTERM are blocked for every thread; they leave the window as
    // "E&xit" does, so the settings are still saved.
    try {
        std::thread([this] {
            platform::wait_for_stop_signal();
            QMetaObject::invokeMethod(&window_, &MainWindow::reject, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the signals then wait unanswered, and only the window ends the program.
    }
    window_.show();
    loop.exec();
}

}  // namespace hw::ui
