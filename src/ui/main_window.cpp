#include "ui/main_window.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "console/day_logs.h"
#include "console/window_title.h"
#include "core/global_state.h"
#include "core/settings_file.h"
#include "platform/clock.h"
#include "relay/hub_prefix.h"
#include "ui/chat_console.h"
#include "ui/chat_page.h"
#include "ui/control_placer.h"
#include "ui/hubs_page.h"
#include "ui/options_page.h"
#include "ui/program_icon.h"
#include "ui/tray_icon.h"
#include "ui/windows1252.h"

namespace hw::ui {

namespace {
constexpr int kTimerPeriodMs = 1000;
constexpr int kWidthUnits = 352;
constexpr int kHeightUnits = 252;

void message_box(QWidget& owner, const char* caption, const char* text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(caption), QString::fromLatin1(text),
                    QMessageBox::Ok, &owner);
    // Blocks the caller until the box is dismissed, while its own event loop keeps timers and
    // other events running.
    box.exec();
}
}  // namespace

MainWindow::MainWindow(const WindowSetup& setup)
    : state_(setup.state),
      logs_(setup.logs),
      clock_(setup.clock),
      settings_path_(setup.settings_path),
      units_(dialog_font()) {
    setFont(dialog_font());
    setWindowTitle(text_from_bytes(kWindowCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(units_.size(kWidthUnits, kHeightUnits));
    const QIcon icon = program_icon();
    setWindowIcon(icon);
    tray_ = new TrayIcon(*this, icon, setup.tray_available);

    connect(&timer_, &QTimer::timeout, this, &MainWindow::refresh_date_texts);
    // Deleted hubs are freed here, between the window's operations, once their workers and calls are done.
    connect(&timer_, &QTimer::timeout, this, [this] { state_.hubs.reclaim(); });
    timer_.start(kTimerPeriodMs);
    refresh_date_texts();

    // Controls are made in tab order: the page selector, the three pages, the buttons.
    make_page_selector();
    ControlPlacer hubs_placer(*this, units_, &page_controls_[0]);
    hubs_page_ = new HubsPage(hubs_placer, *this, state_);
    ControlPlacer chat_placer(*this, units_, &page_controls_[1]);
    chat_page_ = new ChatPage(chat_placer, *this, state_, setup.conversion);
    ControlPlacer options_placer(*this, units_, &page_controls_[2]);
    options_page_ = new OptionsPage(options_placer, *this, state_);
    make_bottom_buttons();

    connect(hubs_page_, &HubsPage::toggle_connection_requested, this, &MainWindow::toggle_connection_requested);
    connect(&chat_page_->send_button(), &QPushButton::clicked, this, [this] {
        if (current_page_ == Page::Chat) chat_page_->send();
    });
    connect(tray_, &TrayIcon::restored, this, [this] {
        if (current_page_ == Page::Chat) chat_page_->console().scroll_to_caret();
    });

    hubs_page_->fill_list();
    compute_all_hub_prefixes(state_);
    page_selector_->setCurrentRow(static_cast<int>(Page::Chat));
    page_selector_->setFocus();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow() = default;

void MainWindow::make_page_selector() {
    ControlPlacer placer(*this, units_);
    page_selector_ = placer.place(new QListWidget, 200, units(2, 1, 64, 214));
    page_selector_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const char* name : {"Hubs", "Chat", "Options"}) page_selector_->addItem(QString::fromLatin1(name));
    // A page is chosen when its item becomes selected; losing the selection keeps the page.
    connect(page_selector_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                // Rows map straight to Page values: Hubs is 0, Chat 1 and Options 2.
                if (selected.indexes().isEmpty()) return;
                current_page_ = static_cast<Page>(selected.indexes().first().row());
                show_page();
            });
}

void MainWindow::make_bottom_buttons() {
    ControlPlacer placer(*this, units_);
    auto* connect_all = placer.button(1, QStringLiteral("&Connect to all checked"), units(11, 231, 92, 15));
    auto* save = placer.button(3, QStringLiteral("&Save settings"), units(111, 231, 70, 15));
    auto* exit = placer.button(2, QStringLiteral("E&xit"), units(188, 231, 49, 15));
    auto* tray = placer.button(4, QStringLiteral("Tra&y"), units(244, 231, 44, 15));
    auto* about = placer.button(5, QStringLiteral("A&bout"), units(295, 231, 46, 15));
    connect(connect_all, &QPushButton::clicked, this, &MainWindow::connect_all_checked_requested);
    connect(save, &QPushButton::clicked, this, &MainWindow::save_settings_now);
    connect(exit, &QPushButton::clicked, this, &MainWindow::reject);
    connect(tray, &QPushButton::clicked, tray_, &TrayIcon::hide_window);
    connect(about, &QPushButton::clicked, this, &MainWindow::show_about);
}

void MainWindow::show_page() {
    const auto shown = static_cast<std::size_t>(current_page_);
    // Touches only controls listed for a page; the selector and the bottom buttons are placed
    // without a list and stay visible.
    for (std::size_t page = 0; page < page_controls_.size(); ++page)
        for (QWidget* control : page_controls_[page]) control->setVisible(page == shown);
    // Brings the caret back into view whenever the chat page is shown.
    if (current_page_ == Page::Chat) chat_page_->console().scroll_to_caret();
}

void MainWindow::update_title(std::uint32_t logged_in_count) {
    // The new title is derived from the present one, so the window title itself carries the text
    // from one update to the next.
    const QString title =
        text_from_bytes(title_with_count(logged_in_count, bytes_from_text(windowTitle())));
    setWindowTitle(title);
    tray_->follow_title(title);
}

// Takes the count from the shared state, for callers that have none at hand.
void MainWindow::refresh_title() { update_title(state_.logged_in_count.load()); }

void MainWindow::save_settings_now() {
    if (save_settings(state_, settings_path_))
        message_box(*this, "Save settings", "Settings saved successfully");
    else
        message_box(*this, "Save settings", "Error saving settings");
}

void MainWindow::show_about() { message_box(*this, kAboutCaption, kAboutText); }

// Called each second, so the strings follow a change of day while the program runs.
void MainWindow::refresh_date_texts() { logs_.refresh_date_strings(clock_.local_time()); }

// The Exit button ends here, as does Escape in a dialog. The timer stops before the dialog
// finishes with result 0; settings are not written on this path, only by save_settings_now.
void MainWindow::reject() {
    timer_.stop();
    done(0);
}

}  // namespace hw::ui
