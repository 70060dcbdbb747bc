#include "ui/font_metrics.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QFontMetrics>
#include <QLineEdit>

#include "core/global_state.h"
#include "relay/hub_prefix.h"
#include "ui/windows1252.h"

namespace hw::ui {

namespace {
constexpr int kChooserPixelSize = 11;
}

void measure_width_table(const QFont& font, GlobalSettings& settings) {
    const QFontMetrics metrics(font);
    for (int byte = 0; byte < 256; ++byte) {
        const char one[1] = {static_cast<char>(byte)};
        // The advance of the glyph the font shows for the character, not of a text
        // laid out: a tab is its glyph (or the font's box for a missing one), never
        // a tab stop, and a line end or soft hyphen is not zero.
        const int width = metrics.horizontalAdvance(text_from_bytes(std::string_view(one, 1)).at(0));
        settings.width_table[static_cast<std::size_t>(byte)].store(static_cast<std::uint16_t>(width),
                                                                   std::memory_order_relaxed);
    }
}

FontChooser::FontChooser(QWidget& window, GlobalState& state, QLineEdit& face_edit)
    : QObject(&window), window_(window), state_(state), face_edit_(face_edit) {
    chosen_font_.setFamily(text_from_bytes(state_.font_face_name.str()));
    face_edit_.setText(text_from_bytes(state_.font_face_name.str()));
}

void FontChooser::choose() {
    chosen_font_.setPixelSize(kChooserPixelSize);
    bool chosen = false;
    const QFont font = QFontDialog::getFont(&chosen, chosen_font_, &window_);
    if (!chosen) return;
    chosen_font_ = font;
    state_.font_face_name.assign(bytes_from_text(font.family()));
    state_.settings.font_style.assign(bytes_from_text(QFontDatabase::styleString(font)));
    face_edit_.setText(text_from_bytes(state_.font_face_name.str()));
    measure_width_table(font, state_.settings);
    compute_all_hub_prefixes(state_);
}

}  // namespace hw::ui
