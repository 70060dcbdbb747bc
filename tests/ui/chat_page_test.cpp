// The Chat page: sending to one hub or to all, the toggles, the console.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include "core/hub_encoding.h"
#include "support/send_queue.h"
#include "test_window.h"
#include "ui/chat_console.h"
#include "ui/chat_page.h"
#include "ui/multi_line_edit.h"
#include "ui/windows1252.h"

using hw::test::TestWindow;

namespace {

using hw::test::queued;

// The chat page with five hubs whose states and flags differ, so that one expected list shows
// which of them a send reached. The order of the table fixes the positions that hub(k) and
// queues() use.
struct ChatWindow {
    ChatWindow()
        : t([](hw::GlobalState& state) {
              using namespace hw::hub_state;
              const struct {
                  const char* address;
                  std::uint32_t state;
                  std::uint32_t flags;
              } hubs[] = {
                  {"logged.in", kConnected | kNormalUser, hw::hub_flag::kSend},
                  {"logging.in", kConnected, hw::hub_flag::kSend},
                  {"no.send", kConnected | kOperator, hw::hub_flag::kGet},
                  {"not.connected", kNotConnected, hw::hub_flag::kSend},
                  {"operator", kConnected | kOperator, hw::hub_flag::kSend | hw::hub_flag::kGet},
              };
              for (const auto& h : hubs) {
                  hw::Hub& hub = hw::test::add_hub(state, h.address, h.address, h.flags);
                  hub.state.store(h.state);
                  // The nick that the expected chat lines carry in front, as in "<bot> hello|".
                  hub.current_nick.assign("bot");
              }
          }) {
        t.window().show();
        // QVERIFY would merely return from this constructor and let the test go on, so a window
        // that does not show ends the program instead.
        if (!QTest::qWaitForWindowExposed(&t.window())) qFatal("the window was not shown");
    }

    hw::Hub& hub(std::size_t k) { return *t.state().hubs.at(k); }
    hw::ui::MultiLineEdit& input() { return *t.control<hw::ui::MultiLineEdit>(1001); }
    QComboBox& target() { return *t.control<QComboBox>(1300); }
    void type_and_enter(const QString& text) {
        input().setPlainText(text);
        input().setFocus();
        QTest::keyClick(&input(), Qt::Key_Return);
    }
    // Element k is what waits to be sent to hub k, an empty string when nothing does. The bound
    // must match the number of hubs in the table above.
    std::vector<std::string> queues() {
        std::vector<std::string> all;
        for (std::size_t k = 0; k < 5; ++k) all.push_back(queued(hub(k)));
        return all;
    }

    TestWindow t;
};

}  // namespace

class ChatPageTest : public QObject {
    Q_OBJECT
private slots:
    void all_hubs_take_chat_only_where_logged_in();
    void all_hubs_take_raw_text_where_connected();
    void a_chosen_hub_takes_the_text_whatever_its_state();
    void each_hub_takes_typed_text_in_its_encoding();
    void enter_on_other_pages_sends_nothing();
    void ctrl_enter_starts_a_new_line();
    void a_long_input_scrolls_instead_of_wrapping();
    void an_empty_line_is_sent_too();
    void toggles_write_their_option_bits();
    void clean_empties_the_console();
    void selector_shows_all_again_when_the_chosen_hub_goes();
    void console_keeps_below_its_limit();
};

void ChatPageTest::all_hubs_take_chat_only_where_logged_in() {
    ChatWindow w;
    w.type_and_enter(QStringLiteral("hello"));
    // Position 1 is connected but not logged in, 2 is logged in without the send flag, and 3 has
    // the flag but no connection, so only 0 and 4 take the line.
    QCOMPARE(w.queues(), (std::vector<std::string>{"<bot> hello|", "", "", "", "<bot> hello|"}));
    QVERIFY(w.input().toPlainText().isEmpty());
    QVERIFY(w.input().hasFocus());
}

void ChatPageTest::all_hubs_take_raw_text_where_connected() {
    ChatWindow w;
    w.t.control<QPushButton>(1400)->click();
    QVERIFY(w.t.state().settings.has_option(hw::option::kRaw));
    w.type_and_enter(QStringLiteral("$MyPass x"));
    // With the raw option on, hub 1 takes the text before its login is complete. The text goes out
    // without the "<bot> " in front, but still gets its closing bar. The missing send flag and the
    // missing connection still keep hubs 2 and 3 out.
    QCOMPARE(w.queues(), (std::vector<std::string>{"$MyPass x|", "$MyPass x|", "", "", "$MyPass x|"}));
}

void ChatPageTest::a_chosen_hub_takes_the_text_whatever_its_state() {
    ChatWindow w;
    w.t.window().chat_page().add_hub(w.hub(2), QStringLiteral("no.send"));
    w.t.window().chat_page().add_hub(w.hub(3), QStringLiteral("not.connected"));
    for (std::size_t k : {2, 3}) {
        // Entry 0 stands for all hubs and the two hubs were added in order, so hub 2 is entry 1
        // and hub 3 is entry 2.
        w.target().setCurrentIndex(static_cast<int>(k) - 1);
        w.type_and_enter(QStringLiteral("only here \u00e9|"));
    }
    // The typed bar becomes "&#124;", because a bare bar ends a command; the last bar is that end.
    // Neither the missing send flag nor the missing connection holds back text for a hub chosen by
    // name.
    QCOMPARE(w.queues(), (std::vector<std::string>{"", "", "<bot> only here \xe9&#124;|",
                                                   "<bot> only here \xe9&#124;|", ""}));
}

void ChatPageTest::each_hub_takes_typed_text_in_its_encoding() {
    ChatWindow w;
    hw::set_hub_encoding(w.hub(0).settings, hw::HubEncoding::Utf8);
    hw::set_hub_encoding(w.hub(4).settings, hw::HubEncoding::Windows1251);
    w.type_and_enter(QStringLiteral("caf\u00e9 \u20ac|"));
    QCOMPARE(w.queues(), (std::vector<std::string>{"<bot> caf\xC3\xA9 \xE2\x82\xAC&#124;|", "", "", "",
                                                   "<bot> caf? \x88&#124;|"}));
}

void ChatPageTest::enter_on_other_pages_sends_nothing() {
    ChatWindow w;
    w.input().setPlainText(QStringLiteral("kept"));
    for (int page : {0, 2}) {
        w.t.control<QListWidget>(200)->setCurrentRow(page);
        auto* line = w.t.control<QLineEdit>(page == 0 ? 101 : 2108);
        line->setFocus();
        QTest::keyClick(line, Qt::Key_Return);
        // Enter goes to the window as well as to the field, so neither path may send the chat text
        // or close the window.
        QTest::keyClick(&w.t.window(), Qt::Key_Return);
    }
    QCOMPARE(w.queues(), std::vector<std::string>(5));
    QCOMPARE(w.input().toPlainText(), QStringLiteral("kept"));
    QVERIFY(w.t.window().isVisible());
}

// The input is one line high: a text wider than it stays on one line and the
// view follows the caret to its end.
void ChatPageTest::a_long_input_scrolls_instead_of_wrapping() {
    ChatWindow w;
    // The chat page has to be the current one, so that its input gets a real size to scroll in.
    w.t.control<QListWidget>(200)->setCurrentRow(1);
    w.input().setFocus();
    QTest::keyClicks(&w.input(), QString(300, u'x'));
    // The 300 characters form one layout line; the two checks after it show that the view moved
    // and that the caret is inside it.
    QCOMPARE(w.input().document()->firstBlock().layout()->lineCount(), 1);
    QVERIFY(w.input().horizontalScrollBar()->value() > 0);
    QVERIFY(w.input().cursorRect().right() <= w.input().viewport()->width());
}

void ChatPageTest::ctrl_enter_starts_a_new_line() {
    ChatWindow w;
    w.input().setFocus();
    QTest::keyClicks(&w.input(), QStringLiteral("one"));
    QTest::keyClick(&w.input(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(&w.input(), QStringLiteral("two"));
    // The document holds the break as "\n", while bytes() gives it as "\r\n", the form that is
    // also sent.
    QCOMPARE(w.input().bytes(), std::string("one\r\ntwo"));
    QTest::keyClick(&w.input(), Qt::Key_Return);
    QCOMPARE(queued(w.hub(0)), std::string("<bot> one\r\ntwo|"));
}

void ChatPageTest::an_empty_line_is_sent_too() {
    ChatWindow w;
    // Raw mode lets hub 1, which is not logged in, take the text, and leaves the closing bar as
    // all that is sent.
    w.t.control<QPushButton>(1400)->click();
    w.type_and_enter(QString());
    QCOMPARE(queued(w.hub(1)), std::string("|"));
}

void ChatPageTest::toggles_write_their_option_bits() {
    ChatWindow w;
    const auto& options = w.t.state().settings.options;
    const struct {
        int id;
        std::uint32_t bit;
    } toggles[] = {{1401, 0x01}, {1403, 0x02}, {1404, 0x04}, {1400, 0x08}};
    for (const auto& toggle : toggles) {
        auto* button = w.t.control<QPushButton>(toggle.id);
        // The option bits outside this toggle must survive both clicks. With options 0x03 and bit
        // 0x02, `others` is 0x01, so the values compared are 0x01 when unchecked and 0x03 when
        // checked.
        const std::uint32_t others = options.load() & ~toggle.bit;
        for (int k = 0; k < 2; ++k) {
            button->click();
            QCOMPARE(options.load(), others | (button->isChecked() ? toggle.bit : 0u));
        }
    }
}

void ChatPageTest::clean_empties_the_console() {
    ChatWindow w;
    auto& console = w.t.window().chat_page().console();
    console.append_text("\r\n[14:05] Main: hello");
    QCOMPARE(console.toPlainText(), QStringLiteral("\n[14:05] Main: hello"));
    QVERIFY(console.isReadOnly());
    w.t.control<QPushButton>(1402)->click();
    QVERIFY(console.toPlainText().isEmpty());
    // Appending after the clean shows that the stored bytes were emptied too, not just the visible
    // text.
    console.append_text("\r\nagain");
    QCOMPARE(console.bytes(), std::string("\r\nagain"));
}

void ChatPageTest::selector_shows_all_again_when_the_chosen_hub_goes() {
    ChatWindow w;
    auto& page = w.t.window().chat_page();
    page.add_hub(w.hub(0), QStringLiteral("logged.in"));
    page.add_hub(w.hub(4), QStringLiteral("operator"));
    page.add_hub(w.hub(1), QStringLiteral("logging.in"));
    // The entries are now all, logged.in, operator, logging.in, so entry 2 is "operator". Removing
    // logged.in moves it to entry 1, which is why the text is compared below and not the index.
    w.target().setCurrentIndex(2);
    page.remove_hub(w.hub(0));  // not the chosen one: the choice stays
    QCOMPARE(w.target().currentText(), QStringLiteral("operator"));
    page.remove_hub(w.hub(4));
    QCOMPARE(w.target().currentIndex(), 0);
    QCOMPARE(w.target().currentText(), QStringLiteral("<< ALL >>"));
    QCOMPARE(w.target().count(), 2);
    page.remove_hub(w.hub(3));  // never added: nothing changes
    QCOMPARE(w.target().count(), 2);
}

void ChatPageTest::console_keeps_below_its_limit() {
    ChatWindow w;
    auto& console = w.t.window().chat_page().console();
    // Two bytes of line break and 98 of text make 100 bytes a line, so 655 lines give 65,500.
    const std::string line = "\r\n" + std::string(98, 'x');
    for (int k = 0; k < 655; ++k) console.append_text(line);  // 65,500 characters
    QCOMPARE(console.bytes().size(), std::size_t{65500});
    console.append_text(std::string(100, 'y'));
    // Another 100 bytes would make 65,600; the console drops old text and is left with 32,768. The
    // new text is the end of that, from 32,768 - 100 = 32,668.
    QCOMPARE(console.bytes().size(), std::size_t{32768});
    QCOMPARE(console.bytes().substr(32668), std::string(100, 'y'));
    // The bytes and the visible text are kept side by side, so a cut has to leave both at the same
    // place.
    QCOMPARE(hw::ui::lines_from_bytes(console.bytes()), console.toPlainText());
}

// The class is declared in a .cpp file, so the moc output with its meta-object is included right
// after this line.
QTEST_MAIN(ChatPageTest)
#include "chat_page_test.moc"
