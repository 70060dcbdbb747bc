// The window with a running bridge: scripted hubs connected and disconnected
// from the window, real workers and sockets, a relayed line in the console.

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "core/settings_file.h"
#include "support/scripted_hub.h"
#include "support/temp_folder.h"
#include "test_window.h"
#include "ui/window_bridge.h"

namespace {

// The longest any one wait may take, in milliseconds. The conditions are polled, so a wait ends as
// soon as its condition holds.
constexpr int kTimeoutMs = 10000;

// The order of the members matters. The bridge is declared last and so destroyed first, while the
// state it was given and the hubs its workers talk to still exist. The scripted hubs are built
// before the constructor body, which needs their addresses.
struct RunningBridge {
    RunningBridge() {
        hw::load_settings(state, folder.file("none.dat"));
        // The order here fixes the rows used by the tests: first is row 0, second is row 1 and
        // unchecked is row 2.
        for (auto* hub : {&first, &second, &unchecked}) {
            // Only the flag differs for the third hub; the tests use it to show that the connect
            // button passes over unchecked hubs.
            const bool checked = hub != &unchecked;
            hw::Hub& record = hw::test::add_hub(state, hub->address(), hub == &first ? "First" : "Second",
                                                hw::hub_flag::kGet | hw::hub_flag::kSend |
                                                    (checked ? hw::hub_flag::kChecked : 0u));
            record.settings.nick.assign("weaver");
        }
        bridge = std::make_unique<hw::ui::WindowBridge>(state, folder.path());
    }
    // Every worker ends before the bridge goes: the user disconnects each hub.
    // A worker that does not end keeps the bridge, which is then never freed.
    ~RunningBridge() {
        auto* list = control<QListWidget>(201);
        // A test may end on any page, so the hub page is chosen before its list and button are
        // used.
        control<QListWidget>(200)->setCurrentRow(0);
        for (int row = 0; row < list->count(); ++row) {
            hw::Hub& hub = *state.hubs.at(static_cast<std::size_t>(row));
            // A hub that was never connected, or that the test has already disconnected, has no
            // worker to end.
            if (!hub.worker_running.load()) continue;
            // The button acts on the selected hub, so the row is selected before the click.
            list->setCurrentRow(row);
            control<QPushButton>(500)->click();
            // qWaitFor keeps the event loop running while it polls, so calls the worker queues for
            // the window are still carried out during the wait.
            if (!QTest::qWaitFor([&] { return !hub.worker_running.load(); }, kTimeoutMs)) {
                qWarning("a worker did not end");
                (void)bridge.release();
                return;
            }
        }
        // An ending worker reads its hub once more after clearing its flag.
        if (!QTest::qWaitFor([&] { return bridge->workers().running_threads() == 0; }, kTimeoutMs)) {
            qWarning("a worker thread did not finish");
            (void)bridge.release();
            return;
        }
        // Carries out what the workers queued last, while the window and the hub records still
        // exist.
        QCoreApplication::processEvents();
    }

    template <class Widget>
    Widget* control(int id) {
        return bridge->window().findChild<Widget*>(QStringLiteral("c%1").arg(id));
    }
    QString console() { return control<QPlainTextEdit>(1000)->toPlainText(); }

    hw::test::ScriptedHub first{hw::test::login_script("First hub")};
    hw::test::ScriptedHub second{hw::test::login_script("Second hub")};
    hw::test::ScriptedHub unchecked{hw::test::login_script("Unchecked hub")};
    hw::test::TempFolder folder;
    hw::GlobalState state;
    std::unique_ptr<hw::ui::WindowBridge> bridge;
};

}  // namespace

class WindowBridgeTest : public QObject {
    Q_OBJECT
private slots:
    void hubs_connected_from_the_window_relay_a_line();
    void a_hub_disconnected_from_the_window_leaves_the_selector();
};

void WindowBridgeTest::hubs_connected_from_the_window_relay_a_line() {
    RunningBridge r;
    auto& window = r.bridge->window();
    r.control<QPushButton>(1)->click();
    // The title counts the hubs that are logged in, so 2 means that both checked hubs have
    // finished their login.
    QTRY_COMPARE_WITH_TIMEOUT(window.windowTitle(), QStringLiteral("[ 2 ] Hubweaver"), kTimeoutMs);
    QCOMPARE(r.unchecked.connection_count(), std::size_t{0});
    // Pressed again it connects nothing more and disconnects nothing.
    r.control<QPushButton>(1)->click();
    // An unwanted connection gives no event to wait for, so it gets a fixed 300 ms in which to
    // show itself.
    QTest::qWait(300);
    QCOMPARE(window.windowTitle(), QStringLiteral("[ 2 ] Hubweaver"));
    QCOMPARE(r.first.connection_count(), std::size_t{1});

    auto* selector = r.control<QComboBox>(1300);
    // The entry for all hubs comes first, followed by one for each of the two connected hubs.
    QCOMPARE(selector->count(), 3);

    // A hub's first chat line comes from its security bot, which the bot learns to ignore.
    r.first.broadcast("<Hub-Security> welcome|<alice> hello from the first hub|");
    QTRY_VERIFY_WITH_TIMEOUT(r.console().contains(QStringLiteral("<alice> hello from the first hub")), kTimeoutMs);
    // The relayed line starts with the alias of the hub it came from, here First, and keeps the
    // speaker's nick.
    QVERIFY(r.second.wait_for_received(0, "First: <alice> hello from the first hub|"));
    // In the second hub the bot speaks under its own nick, weaver.
    QVERIFY(r.second.received(0).find("<weaver> ") != std::string::npos);
}

void WindowBridgeTest::a_hub_disconnected_from_the_window_leaves_the_selector() {
    RunningBridge r;
    auto* selector = r.control<QComboBox>(1300);
    r.control<QPushButton>(1)->click();
    QTRY_COMPARE_WITH_TIMEOUT(selector->count(), 3, kTimeoutMs);
    QCOMPARE(r.unchecked.connection_count(), std::size_t{0});
    // Pressed again it connects nothing more and disconnects nothing.
    r.control<QPushButton>(1)->click();
    QTest::qWait(300);
    QCOMPARE(selector->count(), 3);
    QCOMPARE(r.first.connection_count(), std::size_t{1});

    // The hub about to leave is made the chosen entry, so that its removal also has to move the
    // choice.
    selector->setCurrentIndex(selector->findText(QString::fromStdString(r.second.address())));
    // findText gives -1 for a missing text and index 0 is the entry for all hubs, so above 0 means
    // a real hub was found.
    QVERIFY(selector->currentIndex() > 0);
    r.control<QListWidget>(200)->setCurrentRow(0);
    r.control<QListWidget>(201)->setCurrentRow(1);
    r.control<QPushButton>(500)->click();
    QTRY_COMPARE_WITH_TIMEOUT(selector->count(), 2, kTimeoutMs);
    // With its entry gone, the choice falls back to all hubs and not to the neighbouring hub.
    QCOMPARE(selector->currentText(), QStringLiteral("<< ALL >>"));
    QCOMPARE(selector->itemText(1), QString::fromStdString(r.first.address()));
    // The title is waited for separately, as it need not change at the same moment as the
    // selector.
    QTRY_COMPARE_WITH_TIMEOUT(r.bridge->window().windowTitle(), QStringLiteral("[ 1 ] Hubweaver"), kTimeoutMs);

    r.control<QListWidget>(201)->setCurrentRow(0);
    r.control<QPushButton>(500)->click();
    QTRY_COMPARE_WITH_TIMEOUT(r.bridge->window().windowTitle(), QStringLiteral("[ 0 ] Hubweaver"), kTimeoutMs);
    // With both hubs gone only the entry for all hubs is left.
    QTRY_COMPARE_WITH_TIMEOUT(selector->count(), 1, kTimeoutMs);
}

QTEST_MAIN(WindowBridgeTest)
#include "window_bridge_test.moc"
