// Control requests in the window: they run on the window thread, and what they
// change shows in the hub list, the hub editor and the options page.

#include "ui/window_control.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <atomic>
#include <thread>

#include "control/global_options.h"
#include "control/hub_operations.h"
#include "test_window.h"

using hw::test::TestWindow;

namespace {

// Runs `work` through the control as the control thread would, serving the window meanwhile.
hw::Reply run_from_another_thread(hw::ui::WindowControl& control, const std::function<hw::Reply()>& work) {
    // The other thread writes this through a reference, which holds because the thread is joined
    // before the function returns.
    hw::Reply reply;
    std::atomic<bool> done{false};
    std::thread control_thread([&] {
        reply = control.run(work);
        // Set after the reply is stored, so the loop below cannot end before there is a reply to
        // return.
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    control_thread.join();
    return reply;
}

QStringList aliases(QListWidget& list) {
    QStringList texts;
    // The texts are taken in row order, so a comparison checks the order of the hubs as well as
    // their names.
    for (int row = 0; row < list.count(); ++row) texts << list.item(row)->text();
    return texts;
}

}  // namespace

class WindowControlTest : public QObject {
    Q_OBJECT
private slots:
    void requests_run_on_the_window_thread();
    void hub_changes_show_in_the_list_and_the_editor();
    void option_changes_show_on_the_options_page();
};

void WindowControlTest::requests_run_on_the_window_thread() {
    TestWindow t;
    hw::ui::WindowControl control(t.window());
    const std::thread::id window_thread = std::this_thread::get_id();
    // The status carries the answer back: 0 when the work ran on the window's thread, 1 when it
    // ran on any other.
    const hw::Reply reply = run_from_another_thread(control, [&] {
        return hw::Reply{std::this_thread::get_id() == window_thread ? 0 : 1, "ran", {}};
    });
    QCOMPARE(reply.status, 0);
    QCOMPARE(reply.out, std::string("ran"));
}

void WindowControlTest::hub_changes_show_in_the_list_and_the_editor() {
    TestWindow t([](hw::GlobalState& state) {
        hw::test::add_hub(state, "a.example", "A");
        hw::test::add_hub(state, "b.example", "B");
    });
    hw::ui::WindowControl control(t.window());
    auto& list = *t.control<QListWidget>(201);
    list.setCurrentRow(1);
    hw::Hub* b = t.state().hubs.at(1);
    // The selection is kept as a pointer to the hub, not as a row number, so it can be compared
    // with the record itself.
    QCOMPARE(t.state().selected_hub.load(), b);

    run_from_another_thread(control, [&] {
        // The new hub goes to the end of the list. It is given no alias here and is listed by its
        // address.
        hw::store_hub(t.state(), "c.example", hw::default_editor_fields());
        // The fields are read from the hub first and written back whole, so that only the nick
        // changes.
        hw::HubEditorFields fields = hw::editor_fields_of(*b);
        fields.nick = "changed";
        hw::store_hub_fields(t.state(), *b, fields);
        hw::rename_hub(t.state(), *b, "Bee");
        // Called once, after all three changes, to bring the list and the editor up to date with
        // the records.
        control.hubs_changed();
        return hw::Reply{};
    });
    QCOMPARE(aliases(list), (QStringList{"A", "Bee", "c.example"}));
    // Refreshing the list must not lose the selection: row 1 is still the same hub, now called
    // Bee, and its editor shows the new nick.
    QCOMPARE(list.currentRow(), 1);
    QCOMPARE(t.control<QLineEdit>(101)->text(), QStringLiteral("changed"));
    // Each hub keeps its own row number, which must agree with the list; the new third hub gets 2.
    QCOMPARE(t.state().hubs.at(2)->list_index.load(), 2);
    QCOMPARE(list.item(2)->checkState(), Qt::Checked);

    // The selected hub removed: the list follows, the editor keeps what it showed.
    run_from_another_thread(control, [&] {
        // The hub is gone after this, and the test does not use b again.
        hw::delete_hub(t.state(), *b);
        control.hubs_changed();
        return hw::Reply{};
    });
    QCOMPARE(aliases(list), (QStringList{"A", "c.example"}));
    QCOMPARE(t.control<QLineEdit>(101)->text(), QStringLiteral("changed"));
    // The hub after the deleted one moves up, so its stored row number drops from 2 to 1.
    QCOMPARE(t.state().hubs.at(1)->list_index.load(), 1);
}

void WindowControlTest::option_changes_show_on_the_options_page() {
    TestWindow t;
    hw::ui::WindowControl control(t.window());
    run_from_another_thread(control, [&] {
        // An option value holds a number and a text. The message format uses the text, so its
        // number is just 0; the two options below use the number and leave the text empty.
        hw::store_option(t.state(), *hw::find_global_option("message-format"),
                         hw::OptionValue{0, "%[nick]> %[msg]"});
        hw::store_option(t.state(), *hw::find_global_option("lines"), hw::OptionValue{12, {}});
        hw::store_option(t.state(), *hw::find_global_option("flood-period-unit"), hw::OptionValue{1, {}});
        control.options_changed();
        return hw::Reply{};
    });
    QCOMPARE(t.control<QLineEdit>(2102)->text(), QStringLiteral("%[nick]> %[msg]"));
    QCOMPARE(t.control<QLineEdit>(2110)->text(), QStringLiteral("12"));
    // The stored unit is also the position in the combo box, so 1 selects the second entry.
    QCOMPARE(t.control<QComboBox>(2302)->currentIndex(), 1);
    // Shown, not stored again: the page's own handlers stayed quiet.
    QCOMPARE(t.state().settings.max_lines.load(), std::uint16_t{12});
    t.control<QLineEdit>(2110)->setText(QStringLiteral("13"));  // and the page still stores what is typed
    // No events are handled in between: the page stores the number as the text changes, not when
    // the field is left.
    QCOMPARE(t.state().settings.max_lines.load(), std::uint16_t{13});
}

QTEST_MAIN(WindowControlTest)
#include "window_control_test.moc"
