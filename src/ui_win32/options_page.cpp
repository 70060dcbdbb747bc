/*
 * Keeps the Options page and the global settings in step: it fills the controls from the settings
 * and stores each edit as soon as it is made, with no separate apply step. Three tables tie
 * control ids to option names, and both directions walk them, so a plain number, choice or switch
 * needs just a table entry. The word lists, message format, padding side and buttons are handled
 * one by one. While the page fills itself a flag silences its own notifications, which would
 * otherwise be stored as edits.
 */
#include "ui_win32/options_page.h"

#include <cstdlib>
#include <string_view>

#include "control/dialog_number.h"
#include "control/global_options.h"
#include "control/window_controls.h"
#include "core/global_state.h"
#include "platform/utf16_windows.h"
#include "relay/hub_prefix.h"
#include "ui_win32/control_ids.h"
#include "ui_win32/wide_text.h"

namespace hw::ui_win32 {

namespace {

using namespace window_controls;

// Each control and the option it stores, by the option's name.
struct Binding {
    // Also the key on_command() searches for, so an id may stand in one table only.
    int id;
    std::string_view option;
};
// These options must have their number member set, as the filling reads the value through it.
constexpr Binding kNumbers[] = {{id::kReconnectSeconds, "reconnect-seconds"}, {id::kPrefixSize, "prefix-size"},
                                {id::kMessageLength, "message-length"},       {id::kFloodCount, "flood-count"},
                                {id::kFloodPeriod, "flood-period"},           {id::kMaxLines, "lines"}};
// The row in the combo box is the stored value: row 0 stands for the option's first word and row 1
// for its second.
constexpr Binding kChoices[] = {{id::kPrefixUnit, "prefix-size-unit"},
                                {id::kLengthUnit, "message-length-unit"},
                                {id::kFloodUnit, "flood-period-unit"}};
// Stored as 1 when checked and 0 when not; the option's second word is the one that means checked.
constexpr Binding kSwitches[] = {{id::kIgnoreHubSecurity, "ignore-hub-security"},
                                 {id::kFilterKicks, "filter-kicks"},
                                 {id::kSkipIfBanned, "skip-if-banned"},
                                 {id::kFixedPrefix, "prefix-fixed"}};

// The page's controls name options that exist; a misspelt name fails at once.
const GlobalOption& option_named(std::string_view name) {
    const GlobalOption* option = find_global_option(name);
    // Callers use the result without a test, so a null must not get out. The names in the three
    // tables are all looked up when the page is first filled.
    if (option == nullptr) std::abort();
    return *option;
}

// The texts must keep the order given, because the row is taken as the value. In a sorting combo
// box "minutes" would come before "seconds" and the two would change places.
void add_units(HWND dialog, int id, const wchar_t* zero, const wchar_t* one) {
    for (const wchar_t* unit : {zero, one}) {
        const auto index = ::SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit));
        ::SendDlgItemMessageW(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(index), index);
    }
}

}  // namespace

// dialog_ must be set before show_settings(), which reaches the controls through it. The text
// limits bind what the user types or pastes, not text the program sets.
void OptionsPage::set_up(HWND dialog) {
    dialog_ = dialog;
    add_units(dialog, id::kPrefixUnit, L"bytes", L"pixels");
    add_units(dialog, id::kLengthUnit, L"bytes", L"pixels");
    add_units(dialog, id::kFloodUnit, L"seconds", L"minutes");
    ::SendDlgItemMessageW(dialog, id::kIgnoredNicksAll, EM_LIMITTEXT, kWordListLimit, 0);
    ::SendDlgItemMessageW(dialog, id::kForbiddenWordsAll, EM_LIMITTEXT, kWordListLimit, 0);
    ::SendDlgItemMessageW(dialog, id::kMessageFormat, EM_LIMITTEXT, kMessageFormatLimit, 0);
    font_chooser_.set_up(dialog);
    show_settings();
}

void OptionsPage::show_settings() {
    // Setting an edit's text sends EN_CHANGE before the call returns, so on_command() runs in the
    // middle of the filling. Without the flag it would write the controls' text back into the
    // settings.
    filling_ = true;
    fill_from_settings();
    filling_ = false;
}

void OptionsPage::fill_from_settings() {
    const GlobalSettings& s = state_.settings;
    for (const Binding& binding : kSwitches) {
        const std::string value = option_value_text(s, option_named(binding.option));
        // A value text other than the second word leaves the box unchecked.
        set_checked(dialog_, binding.id, value == option_named(binding.option).words[1]);
    }
    for (const Binding& binding : kChoices) {
        const GlobalOption& option = option_named(binding.option);
        const bool second = option_value_text(s, option) == option.words[1];
        ::SendDlgItemMessageW(dialog_, binding.id, CB_SETCURSEL, second ? 1 : 0, 0);
    }
    // Read from the check box, so this must come after the loop that sets the switches. The
    // padding side can be chosen only while the prefix has a fixed size.
    const bool fixed = is_checked(dialog_, id::kFixedPrefix);
    ::EnableWindow(::GetDlgItem(dialog_, id::kLeftPadding), fixed);
    ::EnableWindow(::GetDlgItem(dialog_, id::kRightPadding), fixed);
    // The side is one bit of measure_flags: set means left, clear means right, so one of the two
    // buttons is always checked.
    const bool left = (s.measure_flags.load() & measure::kLeftPadding) != 0;
    ::CheckRadioButton(dialog_, id::kLeftPadding, id::kRightPadding, left ? id::kLeftPadding : id::kRightPadding);

    // The settings hold these texts as bytes; wide_from_bytes() here and bytes_from_wide() in
    // on_command() must stay a pair, or an edit would change characters the user never touched.
    set_control_text(dialog_, id::kIgnoredNicksAll, wide_from_bytes(s.ignored_nicks_all.str()));
    set_control_text(dialog_, id::kForbiddenWordsAll, wide_from_bytes(s.forbidden_words_all.str()));
    set_control_text(dialog_, id::kMessageFormat, wide_from_bytes(s.message_format.str()));
    // number points to a member of the settings, and the atomic value found there is shown as
    // unsigned.
    for (const Binding& binding : kNumbers)
        ::SetDlgItemInt(dialog_, binding.id, (s.*option_named(binding.option).number).load(), FALSE);
}

// True means the control belongs to this page, even when the notification code asks for nothing.
bool OptionsPage::on_command(int id, int code) {
    if (filling_) return false;
    GlobalSettings& s = state_.settings;
    switch (id) {
        case id::kIgnoredNicksAll:
            // This list and the next are assigned straight to the settings, while the other edits
            // go through store_option().
            if (code == EN_CHANGE) s.ignored_nicks_all.assign(bytes_from_wide(control_text(dialog_, id)));
            return true;
        case id::kForbiddenWordsAll:
            if (code == EN_CHANGE) s.forbidden_words_all.assign(bytes_from_wide(control_text(dialog_, id)));
            return true;
        case id::kMessageFormat:
            if (code == EN_CHANGE)
                store_option(state_, option_named("message-format"),
                             OptionValue{0, bytes_from_wide(control_text(dialog_, id))});
            return true;
        case id::kLeftPadding:
        // Left is stored as 1 and right as 0. A notification from a button that is not checked
        // stores nothing and only computes the prefixes anew.
        case id::kRightPadding:
            // Only the button the user clicked sets the side.
            if (is_checked(dialog_, id))
                store_option(state_, option_named("prefix-padding"), OptionValue{id == id::kLeftPadding ? 1u : 0u, {}});
            else
                compute_all_hub_prefixes(state_);
            return true;
        case id::kFormatHelp:
            if (code == BN_CLICKED) show_help();
            return true;
        case id::kChooseFont:
            if (code == BN_CLICKED) font_chooser_.choose();
            return true;
        default:
            break;
    }
    for (const Binding& binding : kNumbers) {
        if (binding.id != id) continue;
        // Each change of the text is stored at once: typing 120 stores the numbers read from "1",
        // "12" and "120" in turn.
        if (code == EN_CHANGE)
            store_option(state_, option_named(binding.option),
                         OptionValue{dialog_number(platform::to_utf8(control_text(dialog_, id))), {}});
        return true;
    }
    for (const Binding& binding : kChoices) {
        if (binding.id != id) continue;
        if (code == CBN_SELCHANGE) {
            // With nothing selected CB_GETCURSEL gives -1, which counts as the first row.
            const bool second = ::SendDlgItemMessageW(dialog_, id, CB_GETCURSEL, 0, 0) > 0;
            store_option(state_, option_named(binding.option), OptionValue{second ? 1u : 0u, {}});
        }
        return true;
    }
    for (const Binding& binding : kSwitches) {
        if (binding.id != id) continue;
        const bool checked = is_checked(dialog_, id);
        store_option(state_, option_named(binding.option), OptionValue{checked ? 1u : 0u, {}});
        // Keeps the two padding buttons enabled exactly while the box is checked, as
        // fill_from_settings() does.
        if (id == id::kFixedPrefix) {
            ::EnableWindow(::GetDlgItem(dialog_, id::kLeftPadding), checked);
            ::EnableWindow(::GetDlgItem(dialog_, id::kRightPadding), checked);
        }
        return true;
    }
    return false;
}

// The box is owned by the dialog, so the main window can find and cancel it when it has to close.
void OptionsPage::show_help() {
    ::MessageBoxW(dialog_, platform::to_utf16(kMessageFormatHelpText).c_str(),
                  platform::to_utf16(kMessageFormatHelpCaption).c_str(), MB_OK);
}

}  // namespace hw::ui_win32
