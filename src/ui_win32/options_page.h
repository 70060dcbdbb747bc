#pragma once
// The Options page of the Windows window: the global relay settings. Every
// control stores its option the moment it changes, by name through
// control/global_options.h, as the Qt window and the commands do.

#include <windows.h>

#include "ui_win32/font_metrics.h"

namespace hw {
struct GlobalState;
}

namespace hw::ui_win32 {

class OptionsPage {
public:
    explicit OptionsPage(GlobalState& state) : state_(state), font_chooser_(state) {}

    // The unit lists, the limits, every control from the settings, the font's face.
    void set_up(HWND dialog);
    // Shows the settings again after a change made outside the window.
    void show_settings();
    bool on_command(int id, int code);

private:
    void fill_from_settings();
    void show_help();

    GlobalState& state_;
    HWND dialog_ = nullptr;
    FontChooser font_chooser_;
    // Set while the window fills the controls: their notifications store nothing.
    bool filling_ = false;
};

}  // namespace hw::ui_win32
