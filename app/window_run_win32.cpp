// The program with the Windows window (src/ui_win32/).

#include <cstdio>

#include "app/window_run.h"
#include "ui_win32/window_bridge.h"

namespace hw {

bool has_window() { return true; }

void run_window(int&, char**, GlobalState& state) {
    // Never destroyed: workers may still post calls to the window while it saves.
    auto* bridge = new ui_win32::WindowBridge(state, ".");
    if (!bridge->run_until_window_left()) std::fputs("hubweaver: the window could not be opened\n", stderr);
}

}  // namespace hw
