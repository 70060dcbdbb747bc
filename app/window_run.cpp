#include "app/window_run.h"

#include <QApplication>

#include "ui/window_bridge.h"

namespace hw {

bool has_window() { return true; }

void run_window(int& argc, char** argv, GlobalState& state) {
    // Never destroyed: workers may still queue calls to the window while it saves.
    new QApplication(argc, argv);
    // Hiding the window to the tray must not end the program; only leaving the window does.
    QApplication::setQuitOnLastWindowClosed(false);
    auto* bridge = new ui::WindowBridge(state, ".");
    bridge->run_until_window_left();
}

}  // namespace hw
