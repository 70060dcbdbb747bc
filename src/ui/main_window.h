#pragma once
// The one main window: the page selector on the left (list 200: "Hubs", "Chat",
// "Options"), the three pages over the same area, and the five buttons along
// the bottom. Its one-second timer refreshes the date texts; its title counts
// the hubs the bot is logged in to. Leaving it ("E&xit", Esc or the close box)
// ends the program, which then saves the settings.

#include <QDialog>
#include <QTimer>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog_units.h"

class QListWidget;

namespace hw {
class DayLogs;
class TextConversion;
struct GlobalState;
struct Hub;
namespace platform {
class Clock;
}
}  // namespace hw

namespace hw::ui {

class ChatPage;
class HubsPage;
class OptionsPage;
class TrayIcon;

inline constexpr char kAboutCaption[] = "DirectConnect Hubweaver 1.02";
inline constexpr char kAboutText[] = "Hubweaver joins the main chats of several Direct Connect hubs.";

enum class Page : std::uint8_t { Hubs = 0, Chat = 1, Options = 2 };

struct WindowSetup {
    GlobalState& state;
    DayLogs& logs;
    const platform::Clock& clock;
    // Typed text is Windows-1252; a hub of another encoding is sent it in its own.
    const TextConversion& conversion;
    std::string settings_path;
    // False where the desktop offers no system tray: "Tra&y" then minimizes.
    bool tray_available = false;
};

class MainWindow : public QDialog {
    Q_OBJECT
public:
    explicit MainWindow(const WindowSetup& setup);
    ~MainWindow() override;

    Page current_page() const { return current_page_; }
    HubsPage& hubs_page() { return *hubs_page_; }
    OptionsPage& options_page() { return *options_page_; }
    ChatPage& chat_page() { return *chat_page_; }
    TrayIcon& tray() { return *tray_; }

    // "[ ", the count, " ] ", then the title without its old count part.
    void update_title(std::uint32_t logged_in_count);
    // The same with the logged-in count as it is now.
    void refresh_title();

    // Ends the program: the timer stops and the window closes (result 0).
    void reject() override;

signals:
    // The hub's worker is to connect it, or disconnect it when connected.
    void toggle_connection_requested(hw::Hub* hub);
    // "&Connect to all checked": every checked hub not connected yet is to connect.
    void connect_all_checked_requested();

private:
    void make_page_selector();
    void make_bottom_buttons();
    void show_page();
    void save_settings_now();
    void show_about();
    void refresh_date_texts();

    GlobalState& state_;
    DayLogs& logs_;
    const platform::Clock& clock_;
    std::string settings_path_;
    DialogUnits units_;
    Page current_page_ = Page::Chat;
    std::array<std::vector<QWidget*>, 3> page_controls_;
    QListWidget* page_selector_ = nullptr;  // 200
    HubsPage* hubs_page_ = nullptr;
    ChatPage* chat_page_ = nullptr;
    OptionsPage* options_page_ = nullptr;
    TrayIcon* tray_ = nullptr;
    QTimer timer_;
};

}  // namespace hw::ui
