// SIGTERM leaves the window and lets the settings be saved whatever box or
// dialog is open over it.

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/settings_file.h"
#include "platform/stop_signal.h"
#include "support/temp_folder.h"
#include "ui/window_bridge.h"

namespace {

constexpr int kTimeoutMs = 10000;

}  // namespace

class WindowStopTest : public QObject {
    Q_OBJECT
private slots:
    void sigterm_leaves_the_window_with_a_box_open_data();
    void sigterm_leaves_the_window_with_a_box_open();
};

void WindowStopTest::sigterm_leaves_the_window_with_a_box_open_data() {
    QTest::addColumn<int>("button");
    QTest::newRow("About") << 5;
    QTest::newRow("settings saved message") << 3;
    QTest::newRow("message format help") << 2000;
    QTest::newRow("font dialog") << 2001;
}

// The button opens its box from inside the window's loop; once the box shows,
// SIGTERM arrives. The window's loop must end without anyone touching the box.
void WindowStopTest::sigterm_leaves_the_window_with_a_box_open() {
    QFETCH(int, button);
    hw::test::TempFolder folder;
    hw::GlobalState state;
    hw::load_settings(state, folder.file("none.dat"));
    auto bridge = std::make_unique<hw::ui::WindowBridge>(state, folder.path());
    auto* opener = bridge->window().findChild<QPushButton*>(QStringLiteral("c%1").arg(button));
    QVERIFY(opener != nullptr);

    bool box_seen = false;
    bool box_left_open = false;
    QTimer::singleShot(0, opener, &QPushButton::click);
    QTimer watch;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box != nullptr && !box_seen) {
            box_seen = true;
            ::kill(::getpid(), SIGTERM);
        } else if (waited.elapsed() > kTimeoutMs && box != nullptr) {
            box_left_open = true;  // the fault: close it by hand so the test ends
            box->close();
        }
    });
    watch.start(20);
    bridge->run_until_window_left();
    watch.stop();

    QVERIFY(box_seen);
    QVERIFY2(!box_left_open, "the box kept the window open after SIGTERM");
    QVERIFY(!bridge->window().isVisible());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// SIGTERM must reach the bridge's waiting thread, never end the test: it is
// blocked before any thread starts, as the program's main does.
int main(int argc, char** argv) {
    hw::platform::block_stop_signals();
    QApplication app(argc, argv);
    WindowStopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_stop_test.moc"
