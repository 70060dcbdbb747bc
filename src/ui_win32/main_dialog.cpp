/*
 * Runs the program's main window: creates the dialog, lays out its three pages and pumps messages
 * until the user or the system ends it. Messages enter through the static procedure, which finds
 * the object again and passes them on; commands that are not the window's own go to the pages in
 * turn. Other threads reach the window by posting a call, which the message loop later runs on the
 * window's thread. Leaving only sets a flag and wakes the loop; the window itself lives until the
 * destructor. The tray state and the current page have no lock and belong to the window's thread.
 */
#include "ui_win32/main_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <memory>
#include <span>

#include "console/day_logs.h"
#include "console/window_title.h"
#include "core/global_state.h"
#include "core/settings_file.h"
#include "platform/clock.h"
#include "platform/utf16_windows.h"
#include "relay/hub_prefix.h"
#include "ui_win32/control_ids.h"
#include "ui_win32/wide_text.h"

namespace hw::ui_win32 {

namespace {

// Sets how late a change of date can be noticed and how often deleted hubs are freed, since both
// hang on this timer.
constexpr UINT kTimerPeriodMs = 1000;
constexpr int kPageSelectorWidth = 90;
// How much of the title the tray's tip shows.
constexpr std::size_t kTipLength = 63;
constexpr wchar_t kAboutCaption[] = L"DirectConnect Hubweaver 1.02";
constexpr wchar_t kAboutText[] = L"Hubweaver joins the main chats of several Direct Connect hubs.";
constexpr wchar_t kSaveCaption[] = L"Save settings";

// The tray's tip: the start of the title, and on a line of its own where the
// settings file and the day logs are; the title gives way to the folder.
void set_tray_tip(NOTIFYICONDATAW& tray, std::wstring_view title) {
    const std::wstring folder = platform::to_utf16(settings_folder_text());
    // One place of the buffer is kept for the closing null. szTip holds 128 characters, so room is
    // 127: a folder of 40 leaves 86 for the title, which kTipLength then cuts to 63, while a
    // folder of 100 leaves 26.
    const std::size_t room = std::size(tray.szTip) - 1;
    const std::size_t title_room = folder.size() + 1 < room ? room - folder.size() - 1 : 0;
    const std::wstring tip = std::wstring(title.substr(0, std::min(kTipLength, title_room))) + L"\n" + folder;
    // A folder longer than the buffer is cut at its end; the title has then already shrunk to
    // nothing and the tip starts with the line break.
    const std::size_t length = std::min(tip.size(), room);
    tip.copy(tray.szTip, length);
    tray.szTip[length] = L'\0';
}

// The controls of each page, in the order they are shown and hidden.
constexpr int kHubsControls[] = {201, 20,  10,  100, 11,  101, 12,  102, 400, 401, 402, 403, 404, 405,
                                 103, 15,  106, 50,  104, 51,  105, 13,  14,  500, 501, 502};
constexpr int kChatControls[] = {1000, 1001, 1300, 1400, 1401, 1402, 1403, 1404, 1900};
constexpr int kOptionsControls[] = {2050, 2100, 2051, 2101, 2400, 2405, 2016, 2108, 2017, 2404, 2010,
                                    2102, 2000, 2011, 2103, 2300, 2403, 2500, 2501, 2012, 2104, 2302,
                                    2013, 2105, 2014, 2106, 2301, 2015, 2107, 2001, 2018, 2110};

// Only the listed controls are touched, so a new control must be entered in its page's table or it
// stays as it is whichever page is chosen.
void show_controls(HWND dialog, std::span<const int> controls, bool shown) {
    for (const int control : controls) ::ShowWindow(::GetDlgItem(dialog, control), shown ? SW_SHOWNORMAL : SW_HIDE);
}

using WindowCall = std::function<void(MainDialog&)>;

}  // namespace

MainDialog::MainDialog(const DialogSetup& setup)
    : state_(setup.state),
      logs_(setup.logs),
      clock_(setup.clock),
      settings_path_(setup.settings_path),
      connect_all_checked_(setup.connect_all_checked),
      hubs_(setup.state, setup.toggle_connection),
      chat_(setup.state, setup.conversion),
      options_(setup.state) {}

MainDialog::~MainDialog() {
    if (in_tray_) ::Shell_NotifyIconW(NIM_DELETE, &tray_);
    // The handle is cleared before the window goes, so a later post() finds null and drops its
    // call. Messages sent while the window is being destroyed still find the pages alive, because
    // members are destroyed only after this body.
    if (const HWND window = handle_.exchange(nullptr)) ::DestroyWindow(window);
}

// WM_INITDIALOG arrives while CreateDialogParamW is still running, so handle_ is stored and the
// pages are set up by the time this returns true.
bool MainDialog::create() {
    // The list view class must be registered before the template is loaded, or the dialog with its
    // lists cannot be created.
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&classes);
    const HWND window = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id::kMainDialog), nullptr,
                                             &MainDialog::procedure, reinterpret_cast<LPARAM>(this));
    return window != nullptr;
}

void MainDialog::run_until_left() {
    MSG message;
    // left_ is tested before each wait, as GetMessageW would otherwise block after leave(). A
    // result of 0 (WM_QUIT) or -1 (an error) also ends the loop.
    while (!left_ && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        const HWND window = handle();
        // IsDialogMessageW turns Tab, Enter and Esc into dialog actions; a message it has handled
        // must not be dispatched a second time.
        if (window != nullptr && ::IsDialogMessageW(window, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void MainDialog::post(std::function<void(MainDialog&)> call) {
    // The call is moved to the heap because it has to outlive this function. If posting fails,
    // held still owns it and frees it here.
    auto held = std::make_unique<WindowCall>(std::move(call));
    const HWND window = handle();
    if (window != nullptr && ::PostMessageW(window, message::kPostedCall, 0, reinterpret_cast<LPARAM>(held.get())))
        held.release();  // the window thread deletes it
}

INT_PTR CALLBACK MainDialog::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<MainDialog*>(lparam);
        ::SetWindowLongPtrW(window, DWLP_USER, lparam);
        // Stored before initialise(), which works through handle(), and after the user data, since
        // the set-up already causes notifications that come back through this procedure.
        self->handle_.store(window);
        self->initialise();
        return FALSE;  // the focus is placed already
    }
    // Some messages, WM_SETFONT for one, arrive before WM_INITDIALOG; the user data is still null
    // then and the dialog's default handling takes them.
    auto* self = reinterpret_cast<MainDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->handle_message(message, wparam, lparam) : FALSE;
}

// The order of the steps matters: the selector's first selection chooses the
// Chat page before the pages are shown, and the prefixes are computed last.
void MainDialog::initialise() {
    const HWND window = handle();
    icon_ = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id::kProgramIcon));
    ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    ::SetTimer(window, id::kTimer, kTimerPeriodMs, nullptr);
    // The first timer tick comes a second later, so the date strings are brought up to date here.
    logs_.refresh_date_strings(clock_.local_time());
    ::SetFocus(::GetDlgItem(window, id::kPageSelector));
    chat_.set_up(window);
    options_.set_up(window);
    // Selecting the Chat row sends its notification during this call, so show_page() already runs
    // once here, after the Chat page was set up.
    make_page_selector();
    hubs_.set_up(window);
    compute_all_hub_prefixes(state_);
    current_page_ = Page::Chat;
    show_page();
}

void MainDialog::make_page_selector() {
    const HWND selector = ::GetDlgItem(handle(), id::kPageSelector);
    ListView_SetExtendedListViewStyleEx(selector, LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE,
                                        LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
    insert_only_column(selector, L"Options", kPageSelectorWidth);
    const std::array<const wchar_t*, 3> names = {L"Hubs", L"Chat", L"Options"};
    // The row number is used as the Page value in on_notify(), so the names must stand in the
    // order of that enumeration.
    for (int page = 0; page < 3; ++page) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = page;
        item.pszText = const_cast<wchar_t*>(names[static_cast<std::size_t>(page)]);
        item.lParam = page;
        ListView_InsertItem(selector, &item);
    }
    ListView_SetItemState(selector, static_cast<int>(Page::Chat), LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
}

// FALSE leaves a message to the dialog's default handling. A message that needs an answer puts it
// in DWLP_MSGRESULT and returns TRUE.
INT_PTR MainDialog::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND:
            on_command(LOWORD(wparam), HIWORD(wparam));
            return FALSE;
        case WM_NOTIFY:
            return on_notify(*reinterpret_cast<const NMHDR*>(lparam));
        case WM_TIMER:
            if (wparam == id::kTimer) {
                logs_.refresh_date_strings(clock_.local_time());
                // Deleted hubs are freed here, between the window's operations, once their workers and calls are done.
                state_.hubs.reclaim();
            }
            return FALSE;
        case message::kTray:
            // For this icon wparam carries its id and lparam the mouse message. A double click
            // also brings button-up messages, so a restore can be asked for more than once;
            // deleting an icon that is already gone merely fails.
            if (wparam == id::kTrayIcon &&
                (lparam == WM_LBUTTONUP || lparam == WM_RBUTTONUP || lparam == WM_LBUTTONDBLCLK))
                restore_from_tray();
            return FALSE;
        case message::kPostedCall: {
            // Takes over the ownership post() released, so the call is deleted once it has run.
            const std::unique_ptr<WindowCall> call(reinterpret_cast<WindowCall*>(lparam));
            (*call)(*this);
            return FALSE;
        }
        // Unlike a posted call, this function is not deleted here: it stays the sender's, who must
        // keep it alive until it has run.
        case message::kRunRequest:
            (*reinterpret_cast<std::function<void()>*>(lparam))();
            return FALSE;
        case message::kLeave:
            leave_closing_boxes();
            return FALSE;
        case WM_QUERYENDSESSION:
            ::SetWindowLongPtrW(handle(), DWLP_MSGRESULT, TRUE);
            // Agrees to the end of the session; the saving waits for WM_ENDSESSION, whose wparam
            // is FALSE if the session goes on after all.
            return TRUE;
        case WM_ENDSESSION:
            // The process may end as soon as this returns: the settings are saved now.
            if (wparam != FALSE) {
                save_settings(state_, settings_path_);
                leave_closing_boxes();
            }
            return FALSE;
        default:
            return FALSE;
    }
}

void MainDialog::on_command(int id, int code) {
    const bool clicked = code == BN_CLICKED;
    switch (id) {
        case id::kConnectAllChecked:
            if (clicked) connect_all_checked_();
            return;
        case id::kExit:  // also Esc and the close box
            if (clicked) leave();
            return;
        case id::kSaveSettings:
            if (clicked) save_settings_now();
            return;
        case id::kTray:
            if (clicked) hide_to_tray();
            return;
        case id::kAbout:
            if (clicked) ::MessageBoxW(handle(), kAboutText, kAboutCaption, MB_OK);
            return;
        case id::kSend:
            // Enter reaches the default button on every page; it sends only from the Chat page.
            if (clicked && current_page_ == Page::Chat) chat_.send();
            return;
        default:
            break;
    }
    // The pages are asked in turn and the first to return true ends the search, so a control id
    // must belong to one page only.
    if (!hubs_.on_command(id, code) && !chat_.on_command(id, code)) options_.on_command(id, code);
}

INT_PTR MainDialog::on_notify(const NMHDR& header) {
    if (header.idFrom == static_cast<UINT_PTR>(id::kPageSelector)) {
        if (header.code != LVN_ITEMCHANGED) return FALSE;
        // The cast holds because NMHDR is the first member of NMLISTVIEW and LVN_ITEMCHANGED
        // carries that structure.
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        // Only a newly selected item chooses a page; losing the selection keeps it.
        if ((change.uChanged & LVIF_STATE) == 0 || change.iItem < 0 || change.iItem > 2) return FALSE;
        // Going from Chat to Hubs reports row 1 losing the selection, which is ignored, and row 0
        // gaining it, which sets Page::Hubs.
        if ((change.uNewState & LVIS_SELECTED) == 0 || (change.uOldState & LVIS_SELECTED) != 0) return FALSE;
        current_page_ = static_cast<Page>(change.iItem);
        show_page();
        return FALSE;
    }
    // The page's answer cannot be the return value, which only says whether the message was
    // handled.
    LRESULT result = 0;
    if (!hubs_.on_notify(header, result)) return FALSE;
    ::SetWindowLongPtrW(handle(), DWLP_MSGRESULT, result);
    return TRUE;
}

void MainDialog::show_page() {
    const HWND window = handle();
    show_controls(window, kHubsControls, current_page_ == Page::Hubs);
    show_controls(window, kChatControls, current_page_ == Page::Chat);
    show_controls(window, kOptionsControls, current_page_ == Page::Options);
    if (current_page_ == Page::Chat) chat_.scroll_console_to_caret();
}

// The title is read back from the window, given the new count and set again, so the window's own
// text is the only copy. Call it on the window's thread, from a worker through post(), as it also
// changes tray_.
void MainDialog::refresh_title() {
    const HWND window = handle();
    wchar_t now[kTitleReadLimit + 1] = {};
    ::GetWindowTextW(window, now, static_cast<int>(std::size(now)));
    const std::wstring title =
        platform::to_utf16(title_with_count(state_.logged_in_count.load(), platform::to_utf8(now)));
    ::SetWindowTextW(window, title.c_str());
    if (!in_tray_) return;
    // Only the tip is marked as changed; the window and id filled in by hide_to_tray() still name
    // the icon.
    tray_.uFlags = NIF_TIP;
    set_tray_tip(tray_, title);
    ::Shell_NotifyIconW(NIM_MODIFY, &tray_);
}

// The box runs its own message loop, so timer ticks and posted calls are still served while it is
// open.
void MainDialog::save_settings_now() {
    const bool saved = save_settings(state_, settings_path_);
    ::MessageBoxW(handle(), saved ? L"Settings saved successfully" : L"Error saving settings", kSaveCaption, MB_OK);
}

// Where the system has no tray to take the icon, the window is minimized
// instead: a hidden window without an icon could never come back.
void MainDialog::hide_to_tray() {
    const HWND window = handle();
    // Starts from zeros, so nothing of an earlier stay in the tray is left in the structure.
    tray_ = NOTIFYICONDATAW{};
    tray_.cbSize = sizeof(tray_);
    tray_.hWnd = window;
    tray_.uID = id::kTrayIcon;
    tray_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    tray_.uCallbackMessage = message::kTray;
    tray_.hIcon = icon_;
    wchar_t title[kTipLength + 1] = {};
    ::GetWindowTextW(window, title, static_cast<int>(std::size(title)));
    set_tray_tip(tray_, title);
    // On failure in_tray_ stays false, so no later step tries to change or delete an icon, but
    // tray_ keeps the tip for tray_tip().
    if (!::Shell_NotifyIconW(NIM_ADD, &tray_)) {
        ::ShowWindow(window, SW_MINIMIZE);
        return;
    }
    in_tray_ = true;
    ::ShowWindow(window, SW_HIDE);
}

void MainDialog::restore_from_tray() {
    ::Shell_NotifyIconW(NIM_DELETE, &tray_);
    in_tray_ = false;
    ::ShowWindow(handle(), SW_SHOW);
    ::BringWindowToTop(handle());
    if (current_page_ == Page::Chat) chat_.scroll_console_to_caret();
}

void MainDialog::leave() {
    // Several causes can ask to leave, such as Exit and then the end of the session; the first one
    // does the work.
    if (left_) return;
    left_ = true;
    ::KillTimer(handle(), id::kTimer);
    if (in_tray_) {
        ::Shell_NotifyIconW(NIM_DELETE, &tray_);
        in_tray_ = false;
    }
    // Wakes the message loop, which then sees that the window was left.
    ::PostMessageW(handle(), WM_NULL, 0, 0);
}

// A message box or the font chooser open over the window runs a loop of its
// own: each is cancelled, so its loop ends and the window's loop can end too.
void MainDialog::leave_closing_boxes() {
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND other, LPARAM own) -> BOOL {
            // Only windows owned by this dialog are cancelled. The command is posted, not sent, so
            // each box handles it in its own loop after the enumeration.
            if (other != reinterpret_cast<HWND>(own) && ::GetWindow(other, GW_OWNER) == reinterpret_cast<HWND>(own))
                ::PostMessageW(other, WM_COMMAND, IDCANCEL, 0);
            // TRUE goes on to the next window, as more than one box may be open.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(handle()));
    leave();
}

}  // namespace hw::ui_win32
