#pragma once
// The pixel widths the relay counts with: the "..." button opens the font
// chooser at 11 pixels, and every byte value is measured in the chosen font
// into the width table. Edit 2107 shows the chosen face name.

#include <QFont>
#include <QObject>

class QLineEdit;
class QWidget;

namespace hw {
struct GlobalSettings;
struct GlobalState;
}  // namespace hw

namespace hw::ui {

// Stores the width of each byte value 0..255 (decoded from Windows-1252) in
// `font`: the advance of the glyph the font shows for it, control bytes included.
void measure_width_table(const QFont& font, GlobalSettings& settings);

class FontChooser : public QObject {
    Q_OBJECT
public:
    // `face_edit` shows the face name; it gets the current one now.
    FontChooser(QWidget& window, GlobalState& state, QLineEdit& face_edit);

    // Opens the chooser; on a choice measures the table and recomputes the prefixes.
    void choose();

private:
    QWidget& window_;
    GlobalState& state_;
    QLineEdit& face_edit_;
    // The last choice, kept in memory only: the chooser starts from it.
    QFont chosen_font_;
};

}  // namespace hw::ui
