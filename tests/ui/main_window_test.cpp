// The main window: start-up, pages, the bottom buttons, the title and the tray.

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <filesystem>

#include "core/settings_file.h"
#include "test_window.h"
#include "ui/dialog_units.h"
#include "ui/tray_icon.h"

using hw::test::TestWindow;

namespace {

// Asks whether the control would be visible if the window were. That lets a test check pages
// without calling show(), where isVisible() would be false for every control. The id must exist:
// control() returns null for an unknown one, and it is dereferenced here.
bool shown(TestWindow& t, int id) { return t.control<QWidget>(id)->isVisibleTo(&t.window()); }

}  // namespace

// Qt Test runs each private slot as one test. Every slot builds its own TestWindow, so settings,
// pages and titles changed in one test can't reach the next. Slots that depend on real clicks,
// closing or hiding show the window and wait until it is exposed; the others work on a window that
// was never shown.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startup_shows_the_chat_page_with_the_toggles_of_the_options();
    void startup_fills_the_options_page_from_the_default_settings();
    void startup_lists_the_hubs_of_the_settings_file();
    void controls_sit_where_the_dialog_units_put_them();
    void page_selector_shows_one_page_at_a_time();
    void losing_the_selection_keeps_the_page();
    void no_page_takes_the_alt_key_of_a_bottom_button();
    void save_settings_reports_success_and_failure();
    void about_names_the_program();
    void exit_escape_and_close_end_the_window();
    void title_counts_the_hubs_logged_in();
    void tray_hides_the_window_and_a_click_brings_it_back();
    void tray_tip_follows_the_title();
    void without_a_tray_the_window_is_minimized();
    void timer_refreshes_the_date_texts();
};

void MainWindowTest::startup_shows_the_chat_page_with_the_toggles_of_the_options() {
    TestWindow t;
    QCOMPARE(t.window().current_page(), hw::ui::Page::Chat);
    // Rows of this selector stand for pages: 0 is Hubs, 1 Chat and 2 Options.
    QCOMPARE(t.control<QListWidget>(200)->currentRow(), 1);
    for (int id : {1000, 1001, 1300, 1400, 1401, 1402, 1403, 1404}) QVERIFY2(shown(t, id), qPrintable(QString::number(id)));
    // The id goes into the failure message because the loop would otherwise not tell which control
    // failed.
    for (int id : {201, 100, 14, 2100, 2107}) QVERIFY2(!shown(t, id), qPrintable(QString::number(id)));
    QCOMPARE(t.window().windowTitle(), QStringLiteral("Hubweaver"));
    // "Upd&ate window" and "Save to &hubweaver.log" pressed, "&Raw" and "Sho&w everything" released.
    const struct {
        int id;
        bool pressed;
    } toggles[] = {{1401, true}, {1404, true}, {1400, false}, {1403, false}};
    for (const auto& toggle : toggles) {
        auto* button = t.control<QPushButton>(toggle.id);
        // An uncheckable button reports itself as unchecked, so without this test the two released
        // toggles could pass for the wrong reason.
        QVERIFY(button->isCheckable());
        QCOMPARE(button->isChecked(), toggle.pressed);
    }
    // The hub selector holds this entry even when there are no hubs.
    QCOMPARE(t.control<QComboBox>(1300)->currentText(), QStringLiteral("<< ALL >>"));
}

void MainWindowTest::startup_fills_the_options_page_from_the_default_settings() {
    TestWindow t;
    for (int id : {2405, 2400, 2404, 2403}) QVERIFY2(t.control<QCheckBox>(id)->isChecked(), qPrintable(QString::number(id)));
    QVERIFY(t.control<QRadioButton>(2500)->isChecked());
    QVERIFY(t.control<QRadioButton>(2500)->isEnabled());
    const struct {
        int id;
        const char* text;
    } numbers[] = {{2108, "30"}, {2103, "80"}, {2104, "400"}, {2110, "4"}, {2105, "1"}, {2106, "1"}};
    // The edits are compared as text, so a value such as "030" would fail although it is the same
    // number.
    for (const auto& number : numbers) QCOMPARE(t.control<QLineEdit>(number.id)->text(), QString::fromLatin1(number.text));
    QCOMPARE(t.control<QComboBox>(2300)->currentText(), QStringLiteral("pixels"));
    QCOMPARE(t.control<QComboBox>(2301)->currentText(), QStringLiteral("bytes"));
    QCOMPARE(t.control<QComboBox>(2302)->currentText(), QStringLiteral("seconds"));
    QCOMPARE(t.control<QLineEdit>(2102)->text(), QStringLiteral("%[halias]: <%[nick]> %[msg]"));
    QCOMPARE(t.control<QLineEdit>(2107)->text(), QStringLiteral("Microsoft Sans Serif"));
    // Filling the page stores nothing new.
    QCOMPARE(t.state().settings.measure_flags.load(), 7);
    // Setting a check box or edit from code can emit the same change signals as a user's action.
    // If a handler stored a half-filled page, bits would change here: 245 is 128 + 64 + 32 + 16 +
    // 4 + 1.
    QCOMPARE(t.state().settings.options.load(), 245u);
}

void MainWindowTest::startup_lists_the_hubs_of_the_settings_file() {
    // The hubs take a round trip through a second settings file before the window is built, so the
    // list shows what was read back, not what add_hub left in memory.
    TestWindow t([](hw::GlobalState& state) {
        hw::test::TempFolder other;
        hw::GlobalState saved;
        hw::load_settings(saved, other.file("missing.dat"));
        hw::test::add_hub(saved, "first.example:411", "First", hw::hub_flag::kChecked);
        hw::test::add_hub(saved, "second.example", "Second", 0);
        // A second flag next to kChecked shows that the check mark follows that one bit, not
        // equality with the whole flags value.
        hw::test::add_hub(saved, "third.example", "Third", hw::hub_flag::kGet | hw::hub_flag::kChecked);
        hw::save_settings(saved, other.file("Hubweaver.dat"));
        hw::load_settings(state, other.file("Hubweaver.dat"));
    });
    auto* list = t.control<QListWidget>(201);
    QCOMPARE(list->count(), 3);
    const struct {
        const char* alias;
        Qt::CheckState check;
    } items[] = {{"First", Qt::Checked}, {"Second", Qt::Unchecked}, {"Third", Qt::Checked}};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(list->item(row)->text(), QString::fromLatin1(items[row].alias));
        QCOMPARE(list->item(row)->checkState(), items[row].check);
        // list_index ties a hub record to its row, so it must agree with the position in the list.
        QCOMPARE(t.state().hubs.at(static_cast<std::size_t>(row))->list_index.load(), row);
    }
    QVERIFY(list->selectedItems().isEmpty());
    // Setting an item's check state can signal a change as well. The exact comparison shows that
    // filling the list neither added nor dropped a flag of the first hub.
    QCOMPARE(t.state().hubs.at(0)->settings.flags.load(), hw::hub_flag::kChecked);
}

void MainWindowTest::controls_sit_where_the_dialog_units_put_them() {
    TestWindow t;
    // The expected places are computed from the dialog's own font, so the test doesn't depend on
    // the pixel sizes of one machine's fonts.
    const hw::ui::DialogUnits units(hw::ui::dialog_font());
    QCOMPARE(t.window().size(), units.size(352, 252));
    QCOMPARE(t.control<QWidget>(200)->geometry(), units.rect(2, 1, 64, 214));
    QCOMPARE(t.control<QWidget>(1)->geometry(), units.rect(11, 231, 92, 15));
    QCOMPARE(t.control<QWidget>(2001)->geometry(), units.rect(326, 202, 24, 14));
    QCOMPARE(t.control<QWidget>(102)->geometry(), units.rect(296, 18, 51, 12));
    // Controls inside a group box keep their place in the window.
    auto* ignored = t.control<QWidget>(104);
    // geometry() is relative to the parent, here the group box, so the top left corner is mapped
    // to the window before it is compared.
    QCOMPARE(QRect(ignored->mapTo(&t.window(), QPoint(0, 0)), ignored->size()), units.rect(154, 128, 87, 47));
    // With a base of 6 by 13, x is 11 * 6 / 4 = 16.5, rounded up to 17, and y is 231 * 13 / 8 =
    // 375.375, rounded to 375. The width is 92 * 6 / 4 = 138 and the height 15 * 13 / 8 = 24.375,
    // rounded to 24.
    const hw::ui::DialogUnits exact(6, 13);
    QCOMPARE(exact.rect(11, 231, 92, 15), QRect(17, 375, 138, 24));
}

void MainWindowTest::page_selector_shows_one_page_at_a_time() {
    TestWindow t;
    auto* selector = t.control<QListWidget>(200);
    const struct {
        int row;
        hw::ui::Page page;
        int shown_id;
        std::initializer_list<int> hidden_ids;
    } cases[] = {{0, hw::ui::Page::Hubs, 201, {1000, 2100}},
                 {2, hw::ui::Page::Options, 2100, {201, 1000}},
                 {1, hw::ui::Page::Chat, 1000, {201, 2100}}};
    // Chat comes last because the window starts on it: selecting row 1 first would change nothing
    // and prove nothing.
    for (const auto& c : cases) {
        selector->setCurrentRow(c.row);
        QCOMPARE(t.window().current_page(), c.page);
        QVERIFY(shown(t, c.shown_id));
        for (int id : c.hidden_ids) QVERIFY(!shown(t, id));
        for (int id : {200, 1, 2, 3, 4, 5}) QVERIFY(shown(t, id));
    }
}

// The five buttons along the bottom keep their Alt keys on every page: no label
// or button of a page takes one of their letters, or Alt+C on the Hubs page
// would move to that control rather than connect the checked hubs.
void MainWindowTest::no_page_takes_the_alt_key_of_a_bottom_button() {
    TestWindow t;
    for (const int row : {0, 1, 2}) {
        t.control<QListWidget>(200)->setCurrentRow(row);
        QMap<QKeySequence, int> controls_of_key;
        for (QWidget* control : t.window().findChildren<QWidget*>()) {
            // Controls of the other pages are skipped, so two pages may use the same letter as
            // long as they are never shown together.
            if (!control->isVisibleTo(&t.window())) continue;
            QString caption;
            if (auto* button = qobject_cast<QAbstractButton*>(control)) caption = button->text();
            if (auto* label = qobject_cast<QLabel*>(control)) caption = label->text();
            // A caption without a marked letter gives an empty sequence and isn't counted; "E&xit"
            // gives Alt+X.
            const QKeySequence key = QKeySequence::mnemonic(caption);
            if (!key.isEmpty()) ++controls_of_key[key];
        }
        // The count must be exactly one, the bottom button itself. Two means a control of the page
        // shares the key, and zero, which value() returns for a missing key, means the button lost
        // it.
        for (const QString& text : {QStringLiteral("&Connect to all checked"), QStringLiteral("&Save settings"),
                                    QStringLiteral("E&xit"), QStringLiteral("Tra&y"), QStringLiteral("A&bout")})
            QVERIFY2(controls_of_key.value(QKeySequence::mnemonic(text)) == 1, qPrintable(QString::number(row) + text));
    }
}

void MainWindowTest::losing_the_selection_keeps_the_page() {
    TestWindow t;
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    auto* selector = t.control<QListWidget>(200);
    selector->setCurrentRow(2);
    // Four pixels above the lower edge of the list, below its few rows. The next check makes sure
    // that no item lies there, since a click on an item would select a page instead.
    const QPoint empty_space(selector->viewport()->width() / 2, selector->viewport()->height() - 4);
    QVERIFY(selector->itemAt(empty_space) == nullptr);
    QTest::mouseClick(selector->viewport(), Qt::LeftButton, {}, empty_space);
    QCOMPARE(t.window().current_page(), hw::ui::Page::Options);
    QVERIFY(shown(t, 2100));
}

void MainWindowTest::save_settings_reports_success_and_failure() {
    TestWindow t;
    auto* save = t.control<QPushButton>(3);
    // The click runs inside the helper because the message box opens during it and has to be
    // answered before the test can go on.
    const auto saved = hw::test::answer_message_box([&] { save->click(); });
    QVERIFY(saved.shown);
    QCOMPARE(saved.caption, QStringLiteral("Save settings"));
    QCOMPARE(saved.text, QStringLiteral("Settings saved successfully"));
    QVERIFY(std::filesystem::is_regular_file(t.settings_path()));

    // A folder where the file should be: it cannot be replaced.
    std::filesystem::remove(t.settings_path());
    std::filesystem::create_directory(t.settings_path());
    const auto failed = hw::test::answer_message_box([&] { save->click(); });
    QCOMPARE(failed.caption, QStringLiteral("Save settings"));
    QCOMPARE(failed.text, QStringLiteral("Error saving settings"));
}

void MainWindowTest::about_names_the_program() {
    TestWindow t;
    const auto about = hw::test::answer_message_box([&] { t.control<QPushButton>(5)->click(); });
    QCOMPARE(about.caption, QStringLiteral("DirectConnect Hubweaver 1.02"));
    QVERIFY(!about.text.isEmpty());
    QVERIFY(!about.text.contains(u'\n'));
}

void MainWindowTest::exit_escape_and_close_end_the_window() {
    const struct {
        const char* name;
        std::function<void(TestWindow&)> leave;
    } ways[] = {
        {"E&xit", [](TestWindow& t) { t.control<QPushButton>(2)->click(); }},
        {"Esc", [](TestWindow& t) { QTest::keyClick(&t.window(), Qt::Key_Escape); }},
        {"close box", [](TestWindow& t) { t.window().close(); }},
    };
    // Each way out gets a fresh window, as the one before has already ended.
    for (const auto& way : ways) {
        TestWindow t;
        t.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
        // The spy must be connected before leaving, because it records only signals emitted after
        // its creation.
        QSignalSpy finished(&t.window(), &QDialog::finished);
        way.leave(t);
        // Exactly one signal: a way out that ended the dialog twice would fail here too.
        QVERIFY2(finished.count() == 1, way.name);
        // The first argument of the first signal is the dialog's result; 0 is QDialog::Rejected.
        QCOMPARE(finished.first().first().toInt(), 0);
        QVERIFY2(!t.window().isVisible(), way.name);
    }
}

void MainWindowTest::title_counts_the_hubs_logged_in() {
    TestWindow t;
    const struct {
        std::uint32_t count;
        const char* title;
    } steps[] = {{1, "[ 1 ] Hubweaver"}, {2, "[ 2 ] Hubweaver"}, {0, "[ 0 ] Hubweaver"}};
    // Each title replaces the counter of the step before, so 2 after 1 doesn't give "[ 2 ] [ 1 ]
    // Hubweaver". Going back to 0 keeps a counter and doesn't restore the plain start-up title.
    for (const auto& step : steps) {
        t.window().update_title(step.count);
        QCOMPARE(t.window().windowTitle(), QString::fromLatin1(step.title));
    }
}

void MainWindowTest::tray_hides_the_window_and_a_click_brings_it_back() {
    const QSystemTrayIcon::ActivationReason reasons[] = {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context,
                                                         QSystemTrayIcon::DoubleClick};
    for (auto reason : reasons) {
        TestWindow t({}, true);
        t.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
        t.control<QPushButton>(4)->click();
        QVERIFY(t.window().tray().in_tray());
        QVERIFY(!t.window().isVisible());
        // A middle click is not one of the restoring clicks.
        emit t.window().tray().icon().activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(!t.window().isVisible());
        // The icon's signal is emitted by hand, so the test needs no real click in a system tray.
        emit t.window().tray().icon().activated(reason);
        QVERIFY(t.window().isVisible());
        QVERIFY(!t.window().tray().in_tray());
        QVERIFY(!t.window().tray().icon().isVisible());
    }
}

void MainWindowTest::tray_tip_follows_the_title() {
    TestWindow t({}, true);
    t.window().setWindowTitle(QString(70, u'x'));
    t.control<QPushButton>(4)->click();
    // Entering the tray cuts the 70 characters to 62, while a title update below cuts to 63: the 6
    // characters of "[ 1 ] " and 57 of the x's.
    QCOMPARE(t.window().tray().icon().toolTip(), QString(62, u'x'));
    t.window().update_title(1);
    QCOMPARE(t.window().tray().icon().toolTip(), (QStringLiteral("[ 1 ] ") + QString(70, u'x')).left(63));
    t.window().update_title(0);
    QVERIFY(t.window().tray().icon().toolTip().startsWith(QStringLiteral("[ 0 ] xxx")));
}

void MainWindowTest::without_a_tray_the_window_is_minimized() {
    TestWindow t({}, false);
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    t.control<QPushButton>(4)->click();
    QVERIFY(!t.window().tray().in_tray());
    QVERIFY(t.window().isMinimized());
    // Qt still counts a minimized window as visible, which tells this case from the hidden window
    // of the tray.
    QVERIFY(t.window().isVisible());
}

void MainWindowTest::timer_refreshes_the_date_texts() {
    TestWindow t;
    // Only the first ten characters, the date, are compared.
    QCOMPARE(QByteArray(t.logs().date_texts().day_directory_view().data(), 10), QByteArray("2012-03-09"));
    // Moving the fake clock past midnight doesn't touch the texts; the window's timer has to
    // notice. The check below keeps running the event loop and reads the text again on each try,
    // for up to three seconds.
    t.clock().set_local_time({2012, 3, 10, 0, 0, 1});
    QTRY_COMPARE_WITH_TIMEOUT(QByteArray(t.logs().date_texts().day_directory_view().data(), 10),
                              QByteArray("2012-03-10"), 3000);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
