// The hub workers' calls into the window: queued from any thread, carried out
// by the window's thread, and aimed at hubs, never at stale positions.

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "protocol/learned_nicks.h"
#include "test_window.h"
#include "ui/chat_console.h"
#include "ui/chat_page.h"
#include "ui/multi_line_edit.h"
#include "ui/qt_window_operations.h"

using hw::test::TestWindow;

class WindowOperationsTest : public QObject {
    Q_OBJECT
private slots:
    void calls_from_a_worker_are_carried_out_by_the_window();
    void calls_about_a_deleted_hub_touch_nothing_else();
    void calls_queued_before_a_delete_keep_the_record_until_they_ran();
    void a_nick_a_worker_learned_shows_in_the_editor_and_storing_keeps_it();
};

void WindowOperationsTest::calls_from_a_worker_are_carried_out_by_the_window() {
    TestWindow t([](hw::GlobalState& state) {
        hw::test::add_hub(state, "one.example", "One");
        hw::test::add_hub(state, "two.example", "Two");
    });
    t.control<QListWidget>(200)->setCurrentRow(0);
    // The second hub is selected, so the status label must follow that hub and ignore the first.
    t.control<QListWidget>(201)->setCurrentRow(1);
    hw::ui::QtWindowOperations operations(t.window());
    hw::Hub& one = *t.state().hubs.at(0);
    hw::Hub& two = *t.state().hubs.at(1);

    std::thread worker([&] {
        // The bytes c3 a9 are UTF-8 for one character, e with acute. The console must show that
        // one character, and the CR LF as a single line break.
        operations.append_console_text("\r\n[14:05] One: caf\xc3\xa9");
        operations.add_to_hub_selector(one, "one.example");
        operations.add_to_hub_selector(two, "two.example");
        // Queued calls keep their order: the first hub is added and then removed, which leaves the
        // second hub and the entry for all hubs.
        operations.remove_from_hub_selector(one);
        operations.set_status_text(one, "Connecting ...");  // not the selected hub
        operations.set_status_text(two, "Connected, normal user");
        operations.uncheck_hub_item(two);
        // The title must show the count at the time it is built, so the 2 set below wins over this
        // 1.
        t.state().logged_in_count = 1;
        operations.update_title();
        // Another hub logs in before the window builds the queued title.
        t.state().logged_in_count = 2;
    });
    // This thread handles no events while it joins, so a call that waited for the window would
    // hang the test here.
    worker.join();
    // The flag is cleared at once; everything on screen waits for the window's thread.
    QVERIFY(!two.settings.has_flag(hw::hub_flag::kChecked));
    // The new title is still queued, so the window shows the one it opened with.
    QCOMPARE(t.window().windowTitle(), QStringLiteral("Hubweaver"));
    QCoreApplication::processEvents();

    QCOMPARE(t.window().chat_page().console().toPlainText(), QStringLiteral("\n[14:05] One: caf\u00e9"));
    auto* selector = t.control<QComboBox>(1300);
    QCOMPARE(selector->count(), 2);
    QCOMPARE(selector->itemText(1), QStringLiteral("two.example"));
    // The status sent for the first hub came earlier and must not appear, as that hub is not
    // selected.
    QCOMPARE(t.control<QLabel>(14)->text(), QStringLiteral("Connected, normal user"));
    // Only the row of the hub named in the call loses its check mark.
    QCOMPARE(t.control<QListWidget>(201)->item(1)->checkState(), Qt::Unchecked);
    QCOMPARE(t.control<QListWidget>(201)->item(0)->checkState(), Qt::Checked);
    QCOMPARE(t.window().windowTitle(), QStringLiteral("[ 2 ] Hubweaver"));
}

void WindowOperationsTest::calls_about_a_deleted_hub_touch_nothing_else() {
    TestWindow t([](hw::GlobalState& state) {
        hw::test::add_hub(state, "one.example", "One");
        hw::test::add_hub(state, "two.example", "Two");
        hw::test::add_hub(state, "three.example", "Three");
    });
    t.control<QListWidget>(200)->setCurrentRow(0);
    auto* list = t.control<QListWidget>(201);
    hw::Hub& two = *t.state().hubs.at(1);
    list->setCurrentRow(1);
    // Deletes the selected hub, Two, so that Three moves up into row 1.
    t.control<QPushButton>(502)->click();

    hw::ui::QtWindowOperations operations(t.window());
    // A worker may still name a hub that has left the list. Had the call gone by the old position,
    // row 1, it would now uncheck Three.
    operations.uncheck_hub_item(two);
    operations.remove_from_hub_selector(two);
    QCoreApplication::processEvents();
    QCOMPARE(list->count(), 2);
    // Both hubs that are left keep the check mark they were given by default.
    for (int row = 0; row < 2; ++row) QCOMPARE(list->item(row)->checkState(), Qt::Checked);
    // No hub was ever added to the selector here, so it still holds only the entry for all hubs.
    QCOMPARE(t.control<QComboBox>(1300)->count(), 1);
}

// A worker's calls queued before its hub was deleted hold the record: it is not
// freed (nor its memory given to a new hub) until they have run, and they
// change nothing on screen; then it is freed.
void WindowOperationsTest::calls_queued_before_a_delete_keep_the_record_until_they_ran() {
    TestWindow t([](hw::GlobalState& state) {
        hw::test::add_hub(state, "one.example", "One");
        hw::test::add_hub(state, "two.example", "Two");
    });
    t.control<QListWidget>(200)->setCurrentRow(0);
    auto* list = t.control<QListWidget>(201);
    list->setCurrentRow(1);
    hw::Hub& two = *t.state().hubs.at(1);
    hw::ui::QtWindowOperations operations(t.window());
    std::thread([&] {
        operations.add_to_hub_selector(two, "two.example");
        operations.set_status_text(two, "Connected, normal user");
        operations.uncheck_hub_item(two);
    }).join();
    t.control<QPushButton>(502)->click();
    QCOMPARE(t.state().hubs.reclaim(), std::size_t{1});
    QCOMPARE(t.state().hubs.allocated(), std::size_t{2});

    list->setCurrentRow(0);
    const QString status_of_one = t.control<QLabel>(14)->text();
    QCoreApplication::processEvents();
    QCOMPARE(t.control<QComboBox>(1300)->count(), 1);
    QCOMPARE(t.control<QLabel>(14)->text(), status_of_one);
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);
    QCOMPARE(t.state().hubs.reclaim(), std::size_t{0});
    QCOMPARE(t.state().hubs.allocated(), std::size_t{1});
}

// A worker that learns a hub's security bot adds it to the hub's ignored
// nicks: the editor shows it for the selected hub, so "Add / Update" stores it
// again rather than the list the editor held before. Another hub's learned nick
// leaves the editor alone.
void WindowOperationsTest::a_nick_a_worker_learned_shows_in_the_editor_and_storing_keeps_it() {
    TestWindow t([](hw::GlobalState& state) {
        hw::test::add_hub(state, "one.example", "One").settings.ignored_nicks.assign("Spammer\r\n");
        hw::test::add_hub(state, "two.example", "Two");
    });
    t.control<QListWidget>(200)->setCurrentRow(0);
    t.control<QListWidget>(201)->setCurrentRow(0);
    hw::Hub& one = *t.state().hubs.at(0);
    hw::Hub& two = *t.state().hubs.at(1);
    hw::ui::QtWindowOperations operations(t.window());
    std::thread([&] {
        for (hw::Hub* hub : {&one, &two}) {
            hw::learn_nick(hub->settings.ignored_nicks, "Hub-Security");
            operations.ignored_nicks_changed(*hub);
        }
    }).join();
    QCoreApplication::processEvents();
    QCOMPARE(t.control<hw::ui::MultiLineEdit>(104)->bytes(), std::string("Spammer\r\nHub-Security\r\n"));
    t.control<QPushButton>(501)->click();
    QCOMPARE(one.settings.ignored_nicks.str(), std::string("Spammer\r\nHub-Security\r\n"));
    QCOMPARE(two.settings.ignored_nicks.str(), std::string("Hub-Security\r\n"));
}

QTEST_MAIN(WindowOperationsTest)
#include "window_operations_test.moc"
