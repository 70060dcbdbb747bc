#pragma once
// The Windows window: the main dialog (resource 1000) with the page selector on
// the left (list 200: "Hubs", "Chat", "Options"), the three pages over the same
// area, and the five buttons along the bottom. It draws and forwards: every edit
// goes through the hub and option operations the Qt window and the commands use.
// Leaving it ("E&xit", Esc, the close box, a stop request, the end of the
// session) ends its message loop; the caller then saves the settings.

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "ui_win32/chat_page.h"
#include "ui_win32/hubs_page.h"
#include "ui_win32/options_page.h"

namespace hw {
class DayLogs;
class TextConversion;
struct GlobalState;
struct Hub;
namespace platform {
class Clock;
}
}  // namespace hw

namespace hw::ui_win32 {

enum class Page : std::uint8_t { Hubs = 0, Chat = 1, Options = 2 };

struct DialogSetup {
    GlobalState& state;
    DayLogs& logs;
    const platform::Clock& clock;
    const TextConversion& conversion;
    std::string settings_path;
    // The hub's worker is to connect it, or disconnect it when connected.
    std::function<void(Hub&)> toggle_connection;
    // "&Connect to all checked".
    std::function<void()> connect_all_checked;
};

class MainDialog {
public:
    explicit MainDialog(const DialogSetup& setup);
    ~MainDialog();
    MainDialog(const MainDialog&) = delete;
    MainDialog& operator=(const MainDialog&) = delete;

    // Makes the dialog from its template and shows it; false when the system refused.
    bool create();
    // Serves the window's messages (and the boxes opened over it) until it is left.
    void run_until_left();
    bool left() const { return left_; }
    // The dialog's handle: null before create().
    HWND handle() const { return handle_.load(); }

    // Carries out `call` on the window's thread and returns at once; from any
    // thread. A call that cannot be posted (the window is gone) is dropped.
    void post(std::function<void(MainDialog&)> call);

    Page current_page() const { return current_page_; }
    HubsPage& hubs_page() { return hubs_; }
    ChatPage& chat_page() { return chat_; }
    OptionsPage& options_page() { return options_; }
    bool in_tray() const { return in_tray_; }
    // The tray icon's tip (set also where the system has no tray to show it).
    std::wstring tray_tip() const { return tray_.szTip; }

    // The title with the number of hubs the bot is logged in to now (and the tray's tip).
    void refresh_title();

private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    INT_PTR handle_message(UINT message, WPARAM wparam, LPARAM lparam);
    void initialise();
    void make_page_selector();
    void on_command(int id, int code);
    INT_PTR on_notify(const NMHDR& header);
    void show_page();
    void save_settings_now();
    void hide_to_tray();
    void restore_from_tray();
    void leave();
    void leave_closing_boxes();

    GlobalState& state_;
    DayLogs& logs_;
    const platform::Clock& clock_;
    std::string settings_path_;
    std::function<void()> connect_all_checked_;
    HubsPage hubs_;
    ChatPage chat_;
    OptionsPage options_;
    std::atomic<HWND> handle_{nullptr};
    HICON icon_ = nullptr;
    Page current_page_ = Page::Chat;
    NOTIFYICONDATAW tray_{};
    bool in_tray_ = false;
    bool left_ = false;
};

}  // namespace hw::ui_win32
