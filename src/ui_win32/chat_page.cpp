/*
 * Drives the chat controls of the main dialog through window messages, keeping no copy of their
 * contents. Each item of the hub selector carries its target as item data: null for "<< ALL >>",
 * otherwise the address of the hub's record, which send() passes on and remove_hub() searches for.
 * Console text is added at the end while the oldest is cut from the front to make room. set_up()
 * must run first, since the other methods reach the controls through the dialog handle it stores.
 */
#include "ui_win32/chat_page.h"

#include "console/console_trim.h"
#include "core/global_state.h"
#include "hubs/compose_chat.h"
#include "platform/utf16_windows.h"
#include "ui_win32/control_ids.h"
#include "ui_win32/wide_text.h"

namespace hw::ui_win32 {

namespace {

// Counted in UTF-16 units; set_up() gives it to the edit control and send() applies it again to
// what it reads.
constexpr int kChatInputLimit = 16382;

// Pairs each check box with its option bit, so that set_up() and on_command() work from the same
// table.
const struct {
    int id;
    std::uint32_t bit;
} kToggles[] = {{id::kUpdateWindow, option::kUpdateWindow},
                {id::kShowEverything, option::kShowEverything},
                {id::kSaveGlobalLog, option::kSaveGlobalLog},
                {id::kRaw, option::kRaw}};

// True for the second half of a surrogate pair; text cut just before such a unit would split one
// character.
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void ChatPage::set_up(HWND dialog) {
    dialog_ = dialog;
    // The first item added, so it gets index 0, which remove_hub() relies on when it starts its
    // search at 1.
    const auto all = ::SendDlgItemMessageW(dialog, id::kHubSelector, CB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(L"<< ALL >>"));
    ::SendDlgItemMessageW(dialog, id::kHubSelector, CB_SETITEMDATA, static_cast<WPARAM>(all), 0);
    ::SendDlgItemMessageW(dialog, id::kHubSelector, CB_SETCURSEL, 0, 0);
    for (const auto& [toggle, bit] : kToggles) set_checked(dialog, toggle, state_.settings.has_option(bit));
    ::SendDlgItemMessageW(dialog, id::kConsole, EM_LIMITTEXT, kConsoleTextLimit, 0);
    ::SendDlgItemMessageW(dialog, id::kChatInput, EM_LIMITTEXT, kChatInputLimit, 0);
}

bool ChatPage::on_command(int id, int) {
    for (const auto& [toggle, bit] : kToggles) {
        if (toggle != id) continue;
        // One bit is set or cleared atomically, so a change another thread makes to a different
        // option is not lost.
        if (is_checked(dialog_, toggle))
            state_.settings.options.fetch_or(bit);
        else
            state_.settings.options.fetch_and(~bit);
        return true;
    }
    if (id != id::kClean) return false;
    set_control_text(dialog_, id::kConsole, L"");
    return true;
}

void ChatPage::send() {
    std::wstring typed = control_text(dialog_, id::kChatInput);
    // EM_LIMITTEXT restricts what the user enters, not text set by a program, so the length is
    // held here too.
    if (typed.size() > static_cast<std::size_t>(kChatInputLimit)) typed.resize(kChatInputLimit);
    set_control_text(dialog_, id::kChatInput, L"");
    const auto index = ::SendDlgItemMessageW(dialog_, id::kHubSelector, CB_GETCURSEL, 0, 0);
    if (index != CB_ERR) {
        const auto data = ::SendDlgItemMessageW(dialog_, id::kHubSelector, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
        // Null item data is a valid target, "<< ALL >>"; CB_ERR alone means there is none.
        if (data != CB_ERR)
            send_typed_text(state_, conversion_, reinterpret_cast<Hub*>(data), platform::to_utf8(typed),
                            HubEncoding::Utf8);
    }
    ::SetFocus(::GetDlgItem(dialog_, id::kChatInput));
}

// Makes room first, then moves the caret to the end and replaces the empty selection there, which
// inserts the text.
void ChatPage::append_console_text(std::string_view utf8) {
    const HWND console = ::GetDlgItem(dialog_, id::kConsole);
    const std::wstring text = platform::to_utf16(utf8);
    const auto length = static_cast<std::size_t>(::GetWindowTextLengthW(console));
    std::size_t cut = console_trim_length(length, text.size());
    if (cut > 0) {
        // The oldest text goes in whole characters: never half a surrogate pair.
        std::wstring old(length + 1, L'\0');
        // Shrinks to the count really copied, which drops the end mark and any excess, as the
        // reported length may be larger than the text. If the cut is 5 and unit 5 is a low
        // surrogate, the next line moves the cut to 6.
        old.resize(static_cast<std::size_t>(::GetWindowTextW(console, old.data(), static_cast<int>(old.size()))));
        while (cut < old.size() && is_low_surrogate(old[cut])) ++cut;
        ::SendMessageW(console, EM_SETSEL, 0, static_cast<LPARAM>(cut));
        ::SendMessageW(console, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    // Asked again because the cut above has shortened the text.
    const auto end = ::GetWindowTextLengthW(console);
    ::SendMessageW(console, EM_SETSEL, static_cast<WPARAM>(end), end);
    ::SendMessageW(console, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(console, EM_SCROLLCARET, 0, 0);
}

void ChatPage::scroll_console_to_caret() { ::SendDlgItemMessageW(dialog_, id::kConsole, EM_SCROLLCARET, 0, 0); }

void ChatPage::add_hub(Hub& hub, const std::wstring& address) {
    // A hub deleted while the call waited gets no item, so none can be chosen once it is freed.
    if (state_.hubs.position_of(hub) < 0) return;
    const auto index =
        ::SendDlgItemMessageW(dialog_, id::kHubSelector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(address.c_str()));
    // Failure codes are negative, so a failed insertion never has its code used as an index.
    if (index >= 0)
        ::SendDlgItemMessageW(dialog_, id::kHubSelector, CB_SETITEMDATA, static_cast<WPARAM>(index),
                              reinterpret_cast<LPARAM>(&hub));
}

void ChatPage::remove_hub(const Hub& hub) {
    const auto count = ::SendDlgItemMessageW(dialog_, id::kHubSelector, CB_GETCOUNT, 0, 0);
    // Hubs are matched by address, not by the text shown, so two items with equal texts are not
    // confused.
    for (LRESULT index = 1; index < count; ++index) {
        const auto data = ::SendDlgItemMessageW(dialog_, id::kHubSelector, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
        if (data != reinterpret_cast<LRESULT>(&hub)) continue;
        // Read before the deletion, after which this index no longer stands for the hub. If the
        // hub was chosen, the choice falls back to "<< ALL >>".
        const bool was_chosen = ::SendDlgItemMessageW(dialog_, id::kHubSelector, CB_GETCURSEL, 0, 0) == index;
        ::SendDlgItemMessageW(dialog_, id::kHubSelector, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
        if (was_chosen) ::SendDlgItemMessageW(dialog_, id::kHubSelector, CB_SETCURSEL, 0, 0);
        return;
    }
}

}  // namespace hw::ui_win32
