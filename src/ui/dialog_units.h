#pragma once
// Positions and sizes of the window are given in dialog units of the window's
// font, converted as the original platform converts them: a horizontal unit is
// a quarter of the font's average character width, a vertical unit an eighth
// of its character height.

#include <QFont>
#include <QRect>
#include <QSize>

namespace hw::ui {

// "MS Sans Serif" 8 pt bold where that font is installed, else the system's
// sans-serif at 8 pt bold.
QFont dialog_font();

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    // The average character width and the character height in pixels.
    DialogUnits(int average_char_width, int char_height)
        : base_x_(average_char_width), base_y_(char_height) {}

    int x(int units) const { return scale(units, base_x_, 4); }
    int y(int units) const { return scale(units, base_y_, 8); }
    QRect rect(int left, int top, int width, int height) const {
        return {x(left), y(top), x(width), y(height)};
    }
    QSize size(int width, int height) const { return {x(width), y(height)}; }

private:
    // value * base / divisor, rounded to the nearest pixel.
    static int scale(int value, int base, int divisor) { return (value * base + divisor / 2) / divisor; }

    int base_x_;
    int base_y_;
};

}  // namespace hw::ui
