#pragma once
// The Options page: the global relay settings. Every control writes its field
// the moment it changes; changes that shape the hub prefixes recompute them.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "core/fixed_text.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace hw {
struct GlobalState;
}

namespace hw::ui {

class ControlPlacer;
class FontChooser;
class MultiLineEdit;

class OptionsPage : public QObject {
    Q_OBJECT
public:
    // Makes the page's controls in their tab order and fills them from the settings.
    OptionsPage(ControlPlacer& placer, QWidget& window, GlobalState& state);

    // Shows the settings again after a change made outside the window; the
    // controls' own handlers stay quiet meanwhile.
    void show_settings();

private:
    void fill_from_settings();
    void connect_controls();
    void show_help();

    // Each control stores its option by name (control/global_options.h), which
    // recomputes the prefixes where the option feeds them.
    void bind_switch(QAbstractButton& box, std::string_view name);
    void bind_number(QLineEdit& edit, std::string_view name);
    template <std::size_t Capacity>
    void bind_text(MultiLineEdit& edit, FixedText<Capacity>& field);
    void bind_choice(QComboBox& combo, std::string_view name);

    QWidget& window_;
    GlobalState& state_;

    MultiLineEdit* ignored_nicks_ = nullptr;    // 2100
    QCheckBox* ignore_security_ = nullptr;      // 2405
    MultiLineEdit* forbidden_words_ = nullptr;  // 2101
    QCheckBox* filter_kicks_ = nullptr;         // 2400
    QLineEdit* reconnect_ = nullptr;            // 2108
    QCheckBox* skip_if_banned_ = nullptr;       // 2404
    QLineEdit* message_format_ = nullptr;       // 2102
    QPushButton* help_ = nullptr;               // 2000
    QLineEdit* prefix_size_ = nullptr;          // 2103
    QComboBox* prefix_unit_ = nullptr;          // 2300
    QCheckBox* fixed_ = nullptr;                // 2403
    QRadioButton* left_padding_ = nullptr;      // 2500
    QRadioButton* right_padding_ = nullptr;     // 2501
    QLineEdit* message_length_ = nullptr;       // 2104
    QComboBox* length_unit_ = nullptr;          // 2301
    QLineEdit* max_lines_ = nullptr;            // 2110
    QLineEdit* flood_count_ = nullptr;          // 2105
    QLineEdit* flood_period_ = nullptr;         // 2106
    QComboBox* flood_unit_ = nullptr;           // 2302
    QLineEdit* font_face_ = nullptr;            // 2107
    QPushButton* choose_font_ = nullptr;        // 2001
    FontChooser* font_chooser_ = nullptr;
};

}  // namespace hw::ui
