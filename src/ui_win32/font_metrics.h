#pragma once
// The pixel widths the relay counts with: the "..." button opens the system's
// font chooser at a height of 11, and each byte value is measured in the
// chosen font (GetTextExtentPoint32A) into the width table. Edit 2107 shows
// the chosen face name.

#include <windows.h>

namespace hw {
struct GlobalSettings;
struct GlobalState;
}  // namespace hw

namespace hw::ui_win32 {

// Stores the width of each byte value 0..255, drawn in `font` on `window`'s
// device context, as entry c of the width table.
void measure_width_table(HWND window, const LOGFONTW& font, GlobalSettings& settings);

class FontChooser {
public:
    explicit FontChooser(GlobalState& state) : state_(state) {}

    // The face name the chooser starts from (from the settings' state) into edit 2107.
    void set_up(HWND dialog);
    // Opens the chooser; a choice is measured and the prefixes recomputed.
    // False when the user cancelled.
    bool choose();

private:
    GlobalState& state_;
    HWND dialog_ = nullptr;
    // The last choice, kept in memory only: the chooser starts from it.
    LOGFONTW chosen_{};
};

}  // namespace hw::ui_win32
