#include "ui/options_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <cstdlib>
#include <memory>
#include <vector>

#include "control/dialog_number.h"
#include "control/global_options.h"
#include "control/window_controls.h"
#include "core/global_state.h"
#include "relay/hub_prefix.h"
#include "ui/control_placer.h"
#include "ui/font_metrics.h"
#include "ui/multi_line_edit.h"
#include "ui/windows1252.h"

namespace hw::ui {

namespace {

using namespace window_controls;
constexpr Qt::Alignment kRight = Qt::AlignRight;
constexpr Qt::Alignment kLeft = Qt::AlignLeft;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter;

// The page's controls name options that exist; a misspelt name fails at once.
const GlobalOption& option_named(std::string_view name) {
    // Handlers keep the returned reference for as long as they are connected, so the option must
    // outlive the page.
    const GlobalOption* option = find_global_option(name);
    if (option == nullptr) std::abort();
    return *option;
}

// The item order carries the meaning: filling and storing both use the index, so the first text
// must be the one for a cleared flag.
void add_units(QComboBox& combo, const char* zero, const char* one) {
    combo.addItem(QString::fromLatin1(zero), 0);
    combo.addItem(QString::fromLatin1(one), 1);
}

}  // namespace

OptionsPage::OptionsPage(ControlPlacer& placer, QWidget& window, GlobalState& state)
    : QObject(&window), window_(window), state_(state) {
    ControlPlacer& p = placer;
    p.group_box(2050, QStringLiteral("Ignored nicks (all hubs)"), units(72, 2, 136, 96));
    ignored_nicks_ = p.multi_line_edit(2100, kWordListLimit, true, units(77, 15, 125, 58));
    ignore_security_ = p.check_box(2405, QStringLiteral("Automatically ignore Hub-Security"), units(78, 76, 124, 8));
    p.group_box(2051, QStringLiteral("Forbidden words (all hubs)"), units(214, 2, 136, 96));
    forbidden_words_ = p.multi_line_edit(2101, kWordListLimit, true, units(219, 15, 125, 58));
    filter_kicks_ = p.check_box(2400, QStringLiteral("Filter kicks"), units(221, 76, 124, 8));
    p.label(2016, QStringLiteral("Auto-reconnect every"), kRight, units(70, 104, 76, 9));
    reconnect_ = p.line_edit(2108, 32767, units(149, 104, 38, 12));
    p.label(2017, QStringLiteral("seconds"), kLeft, units(194, 104, 37, 9));
    skip_if_banned_ = p.check_box(2404, QStringLiteral("Skip if banned"), units(237, 104, 112, 11));
    p.label(2010, QStringLiteral("Message format:"), kRight, units(70, 118, 76, 9));
    message_format_ = p.line_edit(2102, kMessageFormatLimit, units(149, 118, 183, 12));
    help_ = p.button(2000, QStringLiteral("?"), units(338, 118, 11, 14));
    p.label(2011, QStringLiteral("Hub prefix size:"), kRight, units(70, 134, 76, 8));
    prefix_size_ = p.line_edit(2103, 32767, units(149, 134, 38, 12));
    prefix_unit_ = p.combo_box(2300, units(191, 134, 51, 40));
    fixed_ = p.check_box(2403, QStringLiteral("Fixed"), units(247, 134, 34, 11));
    left_padding_ = p.radio_button(2500, QStringLiteral("Left padding"), units(288, 134, 60, 9));
    right_padding_ = p.radio_button(2501, QStringLiteral("Right padding"), units(288, 150, 60, 8));
    p.label(2012, QStringLiteral("Message length:"), kRight, units(70, 161, 76, 9));
    message_length_ = p.line_edit(2104, 32767, units(149, 161, 38, 12));
    length_unit_ = p.combo_box(2301, units(191, 161, 51, 41));
    p.label(2018, QStringLiteral("Lines:"), kRight, units(250, 161, 40, 9));
    max_lines_ = p.line_edit(2110, 32767, units(311, 161, 38, 12));
    p.label(2013, QStringLiteral("Don't send more than"), kRight, units(70, 178, 76, 9));
    flood_count_ = p.line_edit(2105, 32767, units(149, 178, 38, 12));
    p.label(2014, QStringLiteral("messages in"), kCentre, units(193, 178, 52, 9));
    flood_period_ = p.line_edit(2106, 32767, units(250, 178, 39, 12));
    flood_unit_ = p.combo_box(2302, units(293, 178, 56, 40));
    p.label(2015, QStringLiteral("Pixels are counted relative to this font:"), kRight, units(73, 202, 142, 9));
    font_face_ = p.line_edit(2107, 32767, units(218, 202, 102, 12));
    font_face_->setReadOnly(true);
    choose_font_ = p.button(2001, QStringLiteral("..."), units(326, 202, 24, 14));

    // The group makes these two exclusive between themselves, whatever other radio buttons share
    // their parent widget.
    auto* padding = new QButtonGroup(this);
    padding->addButton(left_padding_);
    padding->addButton(right_padding_);
    // The items must exist before the fill, since setCurrentIndex selects nothing in an empty
    // combo box.
    add_units(*prefix_unit_, "bytes", "pixels");
    add_units(*length_unit_, "bytes", "pixels");
    add_units(*flood_unit_, "seconds", "minutes");
    font_chooser_ = new FontChooser(window_, state_, *font_face_);

    fill_from_settings();
    connect_controls();
}

void OptionsPage::show_settings() {
    QWidget* const controls[] = {
        ignored_nicks_,  ignore_security_, forbidden_words_, filter_kicks_, reconnect_,    skip_if_banned_,
        message_format_, prefix_size_,     prefix_unit_,     fixed_,        left_padding_, right_padding_,
        message_length_, length_unit_,     max_lines_,       flood_count_,  flood_period_, flood_unit_};
    // The blockers live until the function returns, after the fill, and then restore the signals.
    // Without them the refill would store changed values back, and a number would pass through
    // dialog_number again. Only signals sent by the controls are held; a MultiLineEdit's document
    // is a separate object, so its length limit still works.
    std::vector<std::unique_ptr<QSignalBlocker>> quiet;
    for (QWidget* control : controls) quiet.push_back(std::make_unique<QSignalBlocker>(control));
    fill_from_settings();
}

void OptionsPage::fill_from_settings() {
    const GlobalSettings& s = state_.settings;
    ignore_security_->setChecked(s.has_option(option::kIgnoreHubSecurity));
    filter_kicks_->setChecked(s.has_option(option::kFilterKicks));
    skip_if_banned_->setChecked((s.ban_options.load() & ban_option::kSkipIfBanned) != 0);

    // Loaded once, so the units, the fixed flag and the padding side all come from the same value
    // even if another thread stores new flags meanwhile.
    const std::uint16_t measure_flags = s.measure_flags.load();
    prefix_unit_->setCurrentIndex((measure_flags & measure::kPrefixInPixels) ? 1 : 0);
    fixed_->setChecked((measure_flags & measure::kFixedPrefix) != 0);
    // Set by hand because the toggled handler cannot be counted on here: it is not connected
    // during the first fill, is blocked in show_settings, and toggled is not sent when the state
    // stays the same.
    left_padding_->setEnabled(fixed_->isChecked());
    right_padding_->setEnabled(fixed_->isChecked());
    ((measure_flags & measure::kLeftPadding) ? left_padding_ : right_padding_)->setChecked(true);
    length_unit_->setCurrentIndex((measure_flags & measure::kMessageInPixels) ? 1 : 0);
    flood_unit_->setCurrentIndex((measure_flags & measure::kFloodInMinutes) ? 1 : 0);

    ignored_nicks_->set_bytes(s.ignored_nicks_all.str());
    forbidden_words_->set_bytes(s.forbidden_words_all.str());
    message_format_->setText(text_from_bytes(s.message_format.str()));

    reconnect_->setText(QString::number(s.reconnect_seconds.load()));
    prefix_size_->setText(QString::number(s.prefix_size.load()));
    message_length_->setText(QString::number(s.message_length.load()));
    flood_count_->setText(QString::number(s.flood_count.load()));
    flood_period_->setText(QString::number(s.flood_period.load()));
    max_lines_->setText(QString::number(s.max_lines.load()));
}

void OptionsPage::connect_controls() {
    GlobalSettings& s = state_.settings;
    // These two bypass store_option: the whole text is written to its field on each change, with
    // no prefix recomputation from here.
    bind_text(*ignored_nicks_, s.ignored_nicks_all);
    bind_text(*forbidden_words_, s.forbidden_words_all);
    connect(message_format_, &QLineEdit::textChanged, this, [this](const QString& text) {
        store_option(state_, option_named("message-format"), OptionValue{0, bytes_from_text(text)});
    });

    // Each keystroke stores: typing 120 into an empty edit hands over 1, 12 and then 120, so
    // partial values reach store_option too.
    bind_number(*reconnect_, "reconnect-seconds");
    bind_number(*prefix_size_, "prefix-size");
    bind_number(*message_length_, "message-length");
    bind_number(*flood_count_, "flood-count");
    bind_number(*flood_period_, "flood-period");
    bind_number(*max_lines_, "lines");

    bind_choice(*prefix_unit_, "prefix-size-unit");
    bind_choice(*length_unit_, "message-length-unit");
    bind_choice(*flood_unit_, "flood-period-unit");

    bind_switch(*ignore_security_, "ignore-hub-security");
    bind_switch(*filter_kicks_, "filter-kicks");
    bind_switch(*skip_if_banned_, "skip-if-banned");
    bind_switch(*fixed_, "prefix-fixed");
    // A second handler on the same signal; Qt runs slots in connection order, so the option is
    // stored before the padding buttons follow.
    connect(fixed_, &QCheckBox::toggled, this, [this](bool checked) {
        left_padding_->setEnabled(checked);
        right_padding_->setEnabled(checked);
    });
    // Only the button the user clicked sets the side; the other's unchecking says nothing.
    const GlobalOption& padding = option_named("prefix-padding");
    // clicked comes from the user and not from setChecked, so filling the page never stores a
    // side. Capturing padding by reference binds the option it refers to, not the local name, so
    // the handler stays valid after this function returns. If the button is left unchecked,
    // nothing is stored and the prefixes are only recomputed.
    connect(left_padding_, &QRadioButton::clicked, this, [this, &padding] {
        if (left_padding_->isChecked())
            store_option(state_, padding, OptionValue{1, {}});
        else
            compute_all_hub_prefixes(state_);
    });
    // Mirror of the left button: 0 stores right padding, matching the fill, which picks right when
    // kLeftPadding is clear.
    connect(right_padding_, &QRadioButton::clicked, this, [this, &padding] {
        if (right_padding_->isChecked())
            store_option(state_, padding, OptionValue{0, {}});
        else
            compute_all_hub_prefixes(state_);
    });

    connect(help_, &QPushButton::clicked, this, &OptionsPage::show_help);
    connect(choose_font_, &QPushButton::clicked, font_chooser_, &FontChooser::choose);
}

void OptionsPage::bind_switch(QAbstractButton& box, std::string_view name) {
    const GlobalOption& option = option_named(name);
    connect(&box, &QAbstractButton::toggled, this, [this, &option](bool checked) {
        store_option(state_, option, OptionValue{checked ? 1u : 0u, {}});
    });
}

void OptionsPage::bind_number(QLineEdit& edit, std::string_view name) {
    const GlobalOption& option = option_named(name);
    connect(&edit, &QLineEdit::textChanged, this, [this, &option](const QString& text) {
        store_option(state_, option, OptionValue{dialog_number(text.toUtf8().toStdString()), {}});
    });
}

// Can be defined here rather than in the header because only connect_controls instantiates it. The
// handler holds both arguments by reference, so the field must live as long as the edit.
template <std::size_t Capacity>
void OptionsPage::bind_text(MultiLineEdit& edit, FixedText<Capacity>& field) {
    connect(&edit, &MultiLineEdit::textChanged, this, [&edit, &field] { field.assign(edit.bytes()); });
}

void OptionsPage::bind_choice(QComboBox& combo, std::string_view name) {
    const GlobalOption& option = option_named(name);
    // Index 0 stores 0 and any other stores 1, the reverse of how fill_from_settings picks the
    // index.
    connect(&combo, &QComboBox::currentIndexChanged, this, [this, &option](int index) {
        store_option(state_, option, OptionValue{index != 0 ? 1u : 0u, {}});
    });
}

void OptionsPage::show_help() {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kMessageFormatHelpCaption),
                    QString::fromLatin1(kMessageFormatHelpText), QMessageBox::Ok, &window_);
    // exec runs its own event loop, so queued window calls still arrive while the box is open, and
    // leave_window can reject it.
    box.exec();
}

}  // namespace hw::ui
