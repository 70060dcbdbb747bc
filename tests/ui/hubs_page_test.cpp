// The Hubs page: the hub list and the editor beside it.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/hub_encoding.h"
#include "test_window.h"
#include "ui/hub_list_view.h"
#include "ui/hubs_page.h"
#include "ui/multi_line_edit.h"

using hw::test::TestWindow;

namespace {

// The flags HubsWindow gives its hubs. Tests compare whole flag words with this value to show that
// nothing else changed.
constexpr std::uint32_t kGetSendChecked = hw::hub_flag::kGet | hw::hub_flag::kSend | hw::hub_flag::kChecked;

// A window on the Hubs page with hubs "a.example", "b.example", ... aliased "A",
// "B", ..., past "z" "hub26.example" aliased "H26" and so on.
struct HubsWindow {
    explicit HubsWindow(int hubs = 3)
        : t([hubs](hw::GlobalState& state) {
              for (int k = 0; k < hubs; ++k) {
                  // For k = 0 this is 'a', and 'a' - 32 gives the alias "A". From k = 26 on the
                  // letter is not used and the number names the hub.
                  const char letter = static_cast<char>('a' + k);
                  if (k < 26)
                      hw::test::add_hub(state, std::string(1, letter) + ".example",
                                        std::string(1, static_cast<char>(letter - 32)), kGetSendChecked);
                  else
                      hw::test::add_hub(state, "hub" + std::to_string(k) + ".example", "H" + std::to_string(k),
                                        kGetSendChecked);
              }
          }) {
        // Row 0 of list 200 is the Hubs page. No hub is selected by this, so a test that needs one
        // sets the current row of list 201 itself.
        t.control<QListWidget>(200)->setCurrentRow(0);
    }

    QListWidget& list() { return *t.control<QListWidget>(201); }
    // Controls are found by number. Edits: 100 address, 101 nick, 102 password, 103 prefix text;
    // 104 and 105 are the multi-line ignored nicks and forbidden words, 106 the encoding combo.
    // Boxes 400 to 405 are flags. Buttons: 500 connects, 501 adds or updates, 502 deletes.
    QLineEdit& edit(int id) { return *t.control<QLineEdit>(id); }
    QCheckBox& box(int id) { return *t.control<QCheckBox>(id); }
    void press(int id) { t.control<QPushButton>(id)->click(); }
    hw::Hub* hub(std::size_t position) { return t.state().hubs.at(position); }
    // Null while no hub is selected, for example after the last one was deleted.
    hw::Hub* selected() { return t.state().selected_hub.load(); }
    QStringList aliases() {
        QStringList texts;
        for (int row = 0; row < list().count(); ++row) texts << list().item(row)->text();
        return texts;
    }
    // Every item carries its own hub, in list order, and each hub knows its row.
    void verify_items_match_the_hub_list() {
        // The counts are compared first so that the loop below reads matching rows. A failing
        // QCOMPARE returns from this helper, not from the test that called it, though the test is
        // still marked as failed.
        QCOMPARE(static_cast<std::size_t>(list().count()), t.state().hubs.count());
        for (int row = 0; row < list().count(); ++row) {
            hw::Hub* in_list = hub(static_cast<std::size_t>(row));
            QCOMPARE(in_list->list_index.load(), row);
            QCOMPARE(list().item(row)->text(), QString::fromStdString(in_list->settings.alias.str()));
        }
    }

    TestWindow t;
};

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name without that ending, which then runs once per row. The tests share no
// window: each builds its own.
class HubsPageTest : public QObject {
    Q_OBJECT
private slots:
    void selecting_a_hub_loads_the_editor();
    void resting_the_mouse_on_a_hub_selects_it();
    void crossing_hubs_selects_none_of_them();
    void add_creates_a_checked_selected_hub();
    void add_with_an_empty_address_does_nothing();
    void add_refuses_what_no_hub_can_hold_data();
    void add_refuses_what_no_hub_can_hold();
    void add_refuses_a_hub_past_the_most();
    void update_matches_addresses_folded_data();
    void update_matches_addresses_folded();
    void delete_selects_the_hub_at_the_same_place_data();
    void delete_selects_the_hub_at_the_same_place();
    void after_a_middle_delete_every_hub_acts_on_its_own_item();
    void prefix_box_enables_the_prefix_text_but_flags_wait_for_update();
    void check_box_is_the_checked_flag();
    void alias_edit_renames_and_cancel_keeps();
    void alias_edit_label_picks_the_item();
    void connect_button_asks_for_the_selected_hub();
    void status_text_shows_only_for_the_selected_hub();
    void encoding_combo_loads_updates_and_keeps_what_it_does_not_know();
    void encoding_combo_overlaps_no_other_control();
    void encoding_combo_follows_the_typed_address_data();
    void encoding_combo_follows_the_typed_address();
    void irc_channel_keeps_a_chosen_encoding();
};

void HubsPageTest::encoding_combo_loads_updates_and_keeps_what_it_does_not_know() {
    HubsWindow w;
    auto& combo = *w.t.control<QComboBox>(106);
    QCOMPARE(combo.count(), 6);
    QCOMPARE(combo.itemText(0), QStringLiteral("Windows-1252"));
    // The record is changed before its row is selected, because selecting is what loads the
    // editor.
    hw::set_hub_encoding(w.hub(1)->settings, hw::HubEncoding::Koi8R);
    w.list().setCurrentRow(1);
    QCOMPARE(combo.currentText(), QStringLiteral("KOI8-R"));
    combo.setCurrentIndex(combo.findText(QStringLiteral("UTF-8")));
    w.press(501);
    QCOMPARE(hw::hub_encoding(w.hub(1)->settings), hw::HubEncoding::Utf8);
    // With the encoding bits masked out, the rest of the flag word must be what it was: Update
    // replaces the encoding and keeps the other flags.
    QCOMPARE(w.hub(1)->settings.flags.load() & ~hw::kEncodingMask, kGetSendChecked);

    // An encoding this program does not know shows as Windows-1252 and stays on Update.
    w.hub(2)->settings.flags.store(kGetSendChecked | 0x7F00u);
    w.list().setCurrentRow(2);
    QCOMPARE(combo.currentIndex(), 0);
    w.press(501);
    // The whole word is compared, encoding bits included: showing entry 0 in place of an unknown
    // value must not turn into storing entry 0.
    QCOMPARE(w.hub(2)->settings.flags.load(), kGetSendChecked | 0x7F00u);

    // An ADC hub whose record was edited by hand to another encoding shows UTF-8 and stores it on Update.
    w.hub(0)->settings.address.assign("adc://a.example:1511");
    // Hub 0 has not been selected so far in this test, so the selection below loads both the new
    // address and the contradicting encoding.
    hw::set_hub_encoding(w.hub(0)->settings, hw::HubEncoding::Windows1251);
    w.list().setCurrentRow(0);
    QCOMPARE(combo.currentText(), QStringLiteral("UTF-8"));
    QVERIFY(!combo.isEnabled());
    // The combo is disabled, yet Update still writes what it shows: Windows-1251 in the record
    // becomes UTF-8, and the other flags stay.
    w.press(501);
    QCOMPARE(hw::hub_encoding(w.hub(0)->settings), hw::HubEncoding::Utf8);
    QCOMPARE(w.hub(0)->settings.flags.load() & ~hw::kEncodingMask, kGetSendChecked);
}

// Each row gives the text typed into the address field, the encoding the combo must then show, and
// whether the user may change it. "KOI8-R" stands for the choice made before typing.
void HubsPageTest::encoding_combo_follows_the_typed_address_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("adc") << "adc://new.example:1511" << "UTF-8" << false;
    // Covers a leading space and an upper-case scheme. 52 base32 characters carry 260 bits, 4 more
    // than a SHA-256 needs; 'Q' is 10000 in base32, so the four spare bits are zero.
    QTest::newRow("adcs with a key print, any case") << " ADCS://new.example:5/?kp=SHA256/" + QString(52, u'Q') << "UTF-8" << false;
    // An unfinished address must already switch the combo. The test appends ":1511" to this row
    // before it presses Add.
    QTest::newRow("adc without its port yet") << "adc://new.example" << "UTF-8" << false;
    QTest::newRow("irc proposes UTF-8") << "irc://irc.example/#chat" << "UTF-8" << true;
    QTest::newRow("ircs, any case") << "IRCS://irc.example/#chat" << "UTF-8" << true;
    QTest::newRow("dchub") << "dchub://new.example:411" << "KOI8-R" << true;
    // The name starts with "adc" but has no scheme, so it counts as an NMDC address and the
    // earlier choice stays.
    QTest::newRow("a host named adc") << "adc.example:411" << "KOI8-R" << true;
}

// An ADC hub's text is UTF-8: while the address field holds an ADC address the
// combo shows UTF-8 and is disabled; an IRC address proposes UTF-8 and leaves
// the combo free; the encoding chosen before comes back when the address is an
// NMDC one again.
void HubsPageTest::encoding_combo_follows_the_typed_address() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, enabled);
    HubsWindow w;
    auto& combo = *w.t.control<QComboBox>(106);
    // KOI8-R is neither the first entry nor the proposed UTF-8, so its return further down can
    // only come from the remembered choice.
    combo.setCurrentIndex(combo.findText(QStringLiteral("KOI8-R")));
    w.edit(100).clear();
    // Typed key by key, so the combo also goes through the half-written addresses, such as
    // "adc:/", before it is checked.
    QTest::keyClicks(&w.edit(100), typed);
    QCOMPARE(combo.currentText(), shown);
    QCOMPARE(combo.isEnabled(), enabled);

    w.edit(100).setText(QStringLiteral("other.example"));
    QCOMPARE(combo.currentText(), QStringLiteral("KOI8-R"));
    QVERIFY(combo.isEnabled());

    // An address that cannot connect yet is refused; with its port it is stored.
    w.edit(100).setText(typed.endsWith(QStringLiteral("new.example")) ? typed + QStringLiteral(":1511") : typed);
    w.press(501);
    // The window starts with three hubs and none has a typed address, so the button adds a fourth,
    // at position 3.
    QCOMPARE(w.t.state().hubs.count(), std::size_t{4});
    // Compares the name of the stored encoding with the one shown, so the record and the combo
    // must agree for each row.
    QCOMPARE(QString::fromStdString(std::string(hw::encoding_info(hw::hub_encoding(w.hub(3)->settings)).name)), shown);
}

// An IRC channel's encoding may be chosen: Windows-1251 stays on Update.
void HubsPageTest::irc_channel_keeps_a_chosen_encoding() {
    HubsWindow w;
    auto& combo = *w.t.control<QComboBox>(106);
    // The address comes before the choice: an IRC address proposes UTF-8, which would replace an
    // encoding picked earlier.
    w.edit(100).setText(QStringLiteral("irc://irc.example/#chat"));
    combo.setCurrentIndex(combo.findText(QStringLiteral("Windows-1251")));
    w.press(501);
    QCOMPARE(hw::hub_encoding(w.hub(3)->settings), hw::HubEncoding::Windows1251);
    // Leaving for another hub and coming back makes the editor load the encoding from the record,
    // instead of showing what the combo still held.
    w.list().setCurrentRow(0);
    QCOMPARE(combo.currentText(), QStringLiteral("Windows-1252"));
    w.list().setCurrentRow(3);
    QCOMPARE(combo.currentText(), QStringLiteral("Windows-1251"));
    QVERIFY(combo.isEnabled());
}

// The combo and its label sit in free space: the page's layout is as it was.
void HubsPageTest::encoding_combo_overlaps_no_other_control() {
    HubsWindow w;
    // The combo and its label 15, each checked against the 22 controls below, which makes 44
    // pairs.
    const QWidget* added[] = {w.t.control<QComboBox>(106), w.t.control<QLabel>(15)};
    const int others[] = {10, 11, 12, 13, 14, 20, 50, 51, 100, 101, 102, 103, 201,
                          400, 401, 402, 403, 404, 405, 500, 501, 502};
    for (const QWidget* mine : added) {
        for (int id : others) {
            const QWidget* other = w.t.control<QWidget>(id);
            // Both rectangles are mapped to window coordinates, because positions relative to
            // different parents cannot be compared.
            const QRect theirs(other->mapTo(&w.t.window(), QPoint(0, 0)), other->size());
            const QRect ours(mine->mapTo(&w.t.window(), QPoint(0, 0)), mine->size());
            QVERIFY2(!ours.intersects(theirs), qPrintable(QStringLiteral("overlaps c%1").arg(id)));
        }
    }
}

void HubsPageTest::selecting_a_hub_loads_the_editor() {
    HubsWindow w;
    hw::HubSettings& s = w.hub(1)->settings;
    // The stored bytes are in the hub's encoding. The flags set below name none, so Windows-1252
    // applies and byte 0xE9 must appear as U+00E9 in the nick field.
    s.nick.assign("bot\xe9");
    s.password.assign("secret");
    s.prefix_text.assign("[B] ");
    // The record separates lines with CR LF; the multi-line edit shows them with a plain line
    // feed.
    s.ignored_nicks.assign("one\r\ntwo");
    s.forbidden_words.assign("spam");
    s.flags.store(hw::hub_flag::kSend | hw::hub_flag::kCanSpam | hw::hub_flag::kPrefixText);
    w.list().setCurrentRow(1);
    QCOMPARE(w.selected(), w.hub(1));
    QCOMPARE(w.edit(100).text(), QStringLiteral("b.example"));
    QCOMPARE(w.edit(101).text(), QStringLiteral("bot\u00e9"));
    QCOMPARE(w.edit(102).text(), QStringLiteral("secret"));
    // The field masks the password on screen, while text() still returns the real characters
    // compared above.
    QCOMPARE(w.edit(102).echoMode(), QLineEdit::Password);
    QCOMPARE(w.edit(103).text(), QStringLiteral("[B] "));
    QVERIFY(w.edit(103).isEnabled());
    QCOMPARE(w.t.control<hw::ui::MultiLineEdit>(104)->toPlainText(), QStringLiteral("one\ntwo"));
    QCOMPARE(w.t.control<hw::ui::MultiLineEdit>(105)->bytes(), std::string("spam"));
    // Box 400 + bit shows flag bit number `bit`. Three flags were stored, so the three boxes 401,
    // 404 and 405 must be checked and the others clear.
    const bool expected[6] = {false, true, false, false, true, true};
    for (int bit = 0; bit < 6; ++bit) QCOMPARE(w.box(400 + bit).isChecked(), expected[bit]);
    QCOMPARE(w.t.control<QLabel>(14)->text(), QStringLiteral("Not connected"));
}

void HubsPageTest::resting_the_mouse_on_a_hub_selects_it() {
    HubsWindow w(3);
    w.t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.t.window()));
    // The move goes to the viewport, since the item rectangles are in its coordinates.
    QTest::mouseMove(w.list().viewport(), w.list().visualItemRect(w.list().item(2)).center());
    // Selection follows only after the mouse has rested for the hover time, so this polls where a
    // plain comparison would come too early.
    QTRY_COMPARE(w.selected(), w.hub(2));
    QCOMPARE(w.edit(100).text(), QStringLiteral("c.example"));
}

// On the way from the selected "A" to "Dele&te" the mouse crosses "B": A stays
// selected, and the editor keeps its unsaved input.
void HubsPageTest::crossing_hubs_selects_none_of_them() {
    HubsWindow w(3);
    w.t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.t.window()));
    w.list().setCurrentRow(0);
    // Loading any hub would overwrite this text, so it shows whether the editor was touched, even
    // if the selection ended up on A again.
    w.edit(101).setText(QStringLiteral("typed"));
    QWidget* viewport = w.list().viewport();
    for (int row : {0, 1, 2, 1}) QTest::mouseMove(viewport, w.list().visualItemRect(w.list().item(row)).center());
    QTest::mouseMove(w.t.control<QPushButton>(502), QPoint(5, 5));
    // Waits 300 ms beyond the hover time, so that a selection still pending from one of the
    // crossed items would have happened by now.
    QTest::qWait(hw::ui::HubListView::hover_time_ms() + 300);
    QCOMPARE(w.selected(), w.hub(0));
    QCOMPARE(w.edit(101).text(), QStringLiteral("typed"));

    // Crossing the items into the empty part of the list selects nothing either.
    QTest::mouseMove(viewport, w.list().visualItemRect(w.list().item(1)).center());
    QTest::mouseMove(viewport, QPoint(5, viewport->height() - 5));
    QTest::qWait(hw::ui::HubListView::hover_time_ms() + 300);
    QCOMPARE(w.selected(), w.hub(0));
}

void HubsPageTest::add_creates_a_checked_selected_hub() {
    HubsWindow w(2);
    // What the editor offers before any hub is selected: boxes 400 and 401 checked, and a default
    // prefix text that is filled in but disabled.
    QVERIFY(w.box(400).isChecked() && w.box(401).isChecked() && !w.edit(103).isEnabled());
    QCOMPARE(w.edit(103).text(), QStringLiteral("+me "));
    w.edit(100).setText(QStringLiteral("new-hub.example:4111"));  // 20 characters
    w.edit(101).setText(QStringLiteral("weaver"));
    w.t.control<hw::ui::MultiLineEdit>(105)->setPlainText(QStringLiteral("x\ny"));
    w.box(402).setChecked(true);
    w.press(501);

    QCOMPARE(w.list().count(), 3);
    hw::Hub* added = w.hub(2);
    QCOMPARE(added->settings.address.str(), std::string("new-hub.example:4111"));
    // No alias is typed on this page; it is taken from the address. Here the first 16 of the 20
    // characters are kept, which ends right after the colon.
    QCOMPARE(added->settings.alias.str(), std::string("new-hub.example:"));
    QCOMPARE(added->settings.nick.str(), std::string("weaver"));
    // The prefix text is stored although its box is off and the field is disabled.
    QCOMPARE(added->settings.prefix_text.str(), std::string("+me "));
    // The edit's line feed becomes CR LF in the record, the reverse of what happens on loading.
    QCOMPARE(added->settings.forbidden_words.str(), std::string("x\r\ny"));
    QCOMPARE(added->settings.hub_name.str(), std::string());
    // Boxes 400 and 401 were checked from the start and 402 by this test: 1 + 2 + 4 = 0x07.
    // kChecked comes on top for a new hub.
    QCOMPARE(added->settings.flags.load(), hw::hub_flag::kChecked | 0x07u);
    QCOMPARE(added->load_state(), hw::hub_state::kNotConnected);
    QCOMPARE(w.list().item(2)->checkState(), Qt::Checked);
    QVERIFY(w.list().item(2)->isSelected());
    QCOMPARE(w.selected(), added);
    QCOMPARE(w.edit(100).text(), QStringLiteral("new-hub.example:4111"));
    QVERIFY(!added->prefix.str().empty());  // computed for the new hub
    w.verify_items_match_the_hub_list();
}

void HubsPageTest::add_with_an_empty_address_does_nothing() {
    HubsWindow w(1);
    w.edit(100).clear();
    w.edit(101).setText(QStringLiteral("ignored"));
    w.press(501);
    QCOMPARE(w.list().count(), 1);
    // The typed nick must not end up in the hub that is already there.
    QCOMPARE(w.hub(0)->settings.nick.str(), std::string());
}

// The third column is a part of the expected message, not the whole of it.
void HubsPageTest::add_refuses_what_no_hub_can_hold_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("problem");
    QTest::newRow("NMDC commands in the nick")
        << "new.example" << "x|$To: op From: x $<x> hi" << "nick must not hold a space, '$', '|'";
    // This is the address of hub 0, so the row covers a refused update as well as a refused add;
    // the test checks that hub 0 still has no nick.
    QTest::newRow("a space in the nick") << "a.example" << "two words" << "nick must not hold a space";
    QTest::newRow("an ADC hub without a port") << "adc://new.example" << "bot" << "ADC hubs have no default one";
    // Cut to 16 bits the number would pass as a port: 105949 - 65536 = 40413. It has to be refused
    // before any such narrowing.
    QTest::newRow("a port beyond 16 bits") << "new.example:105949" << "bot" << "port is above 65535";
    QTest::newRow("a key print of nothing") << "nmdcs://new.example:5/?kp=SHA256/Q" << "bot"
                                            << "key print 'SHA256/Q' is not SHA256/";
    // The address "b" would give the new hub the alias "b", which differs from hub 1's "B" in
    // letter case alone.
    QTest::newRow("another hub's alias") << "b" << "bot" << "the hub 'B' has the alias 'b'";
}

// Refused with a message saying why; the list and the hubs stay as they were.
void HubsPageTest::add_refuses_what_no_hub_can_hold() {
    QFETCH(QString, address);
    QFETCH(QString, nick);
    QFETCH(QString, problem);
    HubsWindow w(2);
    w.edit(100).setText(address);
    w.edit(101).setText(nick);
    // The click runs inside answer_message_box, which reports whether a message was shown and with
    // what text.
    const auto seen = hw::test::answer_message_box([&] { w.press(501); });
    QVERIFY(seen.shown);
    QVERIFY2(seen.text.contains(problem), qPrintable(seen.text));
    QCOMPARE(w.list().count(), 2);
    QCOMPARE(w.hub(0)->settings.nick.str(), std::string());
    w.verify_items_match_the_hub_list();
}

// A list that holds the most hubs takes no new one: a message says why; a
// hub of the list is still updated.
void HubsPageTest::add_refuses_a_hub_past_the_most() {
    // The list is filled up to the limit, so the names run from "a.example" to "hub999.example".
    HubsWindow w(static_cast<int>(hw::kMostHubs));
    w.edit(100).setText(QStringLiteral("one.more.example"));
    const auto seen = hw::test::answer_message_box([&] { w.press(501); });
    QVERIFY(seen.shown);
    QVERIFY2(seen.text.contains(QStringLiteral("the list holds 1000 hubs, the most a bridge holds: delete one first")),
             qPrintable(seen.text));
    QCOMPARE(static_cast<std::size_t>(w.list().count()), hw::kMostHubs);
    QCOMPARE(w.t.state().hubs.count(), hw::kMostHubs);

    // The address of a hub in the list makes the same button update instead of add, so the limit
    // does not apply and no message may appear.
    w.edit(100).setText(QString::fromStdString(w.hub(5)->settings.address.str()));
    w.edit(101).setText(QStringLiteral("bot"));
    const auto update = hw::test::answer_message_box([&] { w.press(501); });
    QVERIFY(!update.shown);
    QCOMPARE(w.hub(5)->settings.nick.str(), std::string("bot"));
}

void HubsPageTest::update_matches_addresses_folded_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("same_hub");
    QTest::newRow("letter case") << "Hub.Example:411" << "hUB.eXAMPLE:411" << true;
    // In ASCII '[' and '{' are 0x20 apart (0x5B and 0x7B), as are ']' and '}', just like upper and
    // lower case letters. The next row does the same for 0x5C and 0x7C.
    QTest::newRow("brackets and braces") << "[net]hub" << "{NET}HUB" << true;
    QTest::newRow("backslash and bar") << "a\\b" << "A|B" << true;
    QTest::newRow("digits do not fold") << "hub:411" << "hub:4;1" << false;
    // The stored address is a prefix of the typed one, so a comparison that stops at the shorter
    // length would wrongly match.
    QTest::newRow("length differs") << "hub.example" << "hub.example:411" << false;
}

void HubsPageTest::update_matches_addresses_folded() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, same_hub);
    TestWindow t([&](hw::GlobalState& state) {
        // Another hub comes first, so a match has to be found at position 1 and not simply at the
        // head of the list.
        hw::test::add_hub(state, "other.example", "Other");
        hw::test::add_hub(state, stored.toStdString(), "Kept alias");
    });
    t.control<QListWidget>(200)->setCurrentRow(0);
    auto* list = t.control<QListWidget>(201);
    t.control<QLineEdit>(100)->setText(typed);
    t.control<QLineEdit>(101)->setText(QStringLiteral("newnick"));
    t.control<QCheckBox>(403)->setChecked(true);
    t.control<QPushButton>(501)->click();

    hw::Hub* existing = t.state().hubs.at(1);
    if (same_hub) {
        QCOMPARE(list->count(), 2);
        // A match updates the other fields but leaves the address as it was stored, not as it was
        // typed, and keeps the alias.
        QCOMPARE(existing->settings.address.str(), stored.toStdString());
        QCOMPARE(existing->settings.alias.str(), std::string("Kept alias"));
        QCOMPARE(existing->settings.nick.str(), std::string("newnick"));
        // Boxes 400 and 401 were checked from the start and 403 by this test: 1 + 2 + 8 = 0x0B.
        QCOMPARE(existing->settings.flags.load(), hw::hub_flag::kChecked | 0x0Bu);
        QVERIFY(list->item(1)->isSelected());
    } else {
        // Without a match the typed address becomes a third hub, and the hub with the similar
        // address stays untouched.
        QCOMPARE(list->count(), 3);
        QCOMPARE(existing->settings.nick.str(), std::string());
        QCOMPARE(t.state().hubs.at(2)->settings.address.str(), typed.toStdString());
    }
}

// The row number stays the same after a delete unless the last row went: deleting row 2 of three
// leaves rows 0 and 1, so row 1 is selected.
void HubsPageTest::delete_selects_the_hub_at_the_same_place_data() {
    QTest::addColumn<int>("hubs");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selected_row");  // -1: nothing selected
    QTest::newRow("first of three") << 3 << 0 << QStringList{"B", "C"} << 0;
    QTest::newRow("middle of three") << 3 << 1 << QStringList{"A", "C"} << 1;
    QTest::newRow("last of three") << 3 << 2 << QStringList{"A", "B"} << 1;
    QTest::newRow("the only one") << 1 << 0 << QStringList{} << -1;
}

void HubsPageTest::delete_selects_the_hub_at_the_same_place() {
    QFETCH(int, hubs);
    QFETCH(int, deleted);
    QFETCH(QStringList, left);
    QFETCH(int, selected_row);
    HubsWindow w(hubs);
    w.list().setCurrentRow(deleted);
    hw::Hub* gone = w.selected();
    // Copied before the delete, to compare with what the editor still shows when no hub is left.
    const QString gone_address = QString::fromStdString(gone->settings.address.str());
    w.press(502);

    QCOMPARE(w.aliases(), left);
    QCOMPARE(w.t.state().hubs.position_of(*gone), -1);
    w.verify_items_match_the_hub_list();
    if (selected_row < 0) {
        QVERIFY(w.list().selectedItems().isEmpty());
        // No hub is selected; the editor keeps the deleted hub's values to add it again.
        QCOMPARE(w.selected(), nullptr);
        QCOMPARE(w.edit(100).text(), gone_address);
    } else {
        QVERIFY(w.list().item(selected_row)->isSelected());
        // The selection is a hub as well as a row: the hub that moved into the place must be the
        // selected one, and the editor must show its address.
        QCOMPARE(w.selected(), w.hub(static_cast<std::size_t>(selected_row)));
        QCOMPARE(w.edit(100).text(), QString::fromStdString(w.selected()->settings.address.str()));
    }
}

void HubsPageTest::after_a_middle_delete_every_hub_acts_on_its_own_item() {
    HubsWindow w(4);
    hw::Hub* third = w.hub(2);
    w.list().setCurrentRow(1);
    w.press(502);
    // Deleting "B" moves "C" from row 2 to row 1. Its stored row has to follow, because the steps
    // below reach the item through the hub.
    QCOMPARE(third->list_index.load(), 1);

    // Unchecked by a worker: its own item changes.
    w.t.window().hubs_page().uncheck_hub(*third);
    QCOMPARE(w.list().item(1)->checkState(), Qt::Unchecked);
    // Row 2 now belongs to "D". With the old row number the wrong item would have been unchecked.
    QCOMPARE(w.list().item(2)->checkState(), Qt::Checked);
    QVERIFY(!third->settings.has_flag(hw::hub_flag::kChecked));

    // Updated by its address: its own item becomes selected.
    w.list().setCurrentRow(0);
    // Typed in capitals while "A" is selected: the hub is found by its folded address, and the
    // selection has to move from row 0 to row 1.
    w.edit(100).setText(QStringLiteral("C.EXAMPLE"));
    w.press(501);
    QVERIFY(w.list().item(1)->isSelected());
    QCOMPARE(w.selected(), third);
    // The old selection must be gone, not extended.
    QCOMPARE(w.list().selectedItems().size(), 1);
}

void HubsPageTest::prefix_box_enables_the_prefix_text_but_flags_wait_for_update() {
    HubsWindow w(1);
    w.list().setCurrentRow(0);
    hw::Hub* hub = w.hub(0);
    QVERIFY(!w.edit(103).isEnabled());
    w.box(405).click();
    QVERIFY(w.edit(103).isEnabled());
    // The box changes the editor at once, but the hub's flag waits until the button is pressed.
    QVERIFY(!hub->settings.has_flag(hw::hub_flag::kPrefixText));
    w.press(501);
    QVERIFY(hub->settings.has_flag(hw::hub_flag::kPrefixText));
    w.box(405).click();
    QVERIFY(!w.edit(103).isEnabled());
    // The same holds for switching off: without another Update the hub keeps the flag.
    QVERIFY(hub->settings.has_flag(hw::hub_flag::kPrefixText));
}

void HubsPageTest::check_box_is_the_checked_flag() {
    HubsWindow w(2);
    // Counts requests to connect or disconnect; checking and unchecking an item must cause none.
    QSignalSpy toggles(&w.t.window(), &hw::ui::MainWindow::toggle_connection_requested);
    hw::Hub* hub = w.hub(1);
    w.list().item(1)->setCheckState(Qt::Unchecked);
    // Unlike the boxes of the editor, an item's check box writes the flag immediately, and no
    // other bit changes.
    QCOMPARE(hub->settings.flags.load(), kGetSendChecked & ~hw::hub_flag::kChecked);
    w.list().item(1)->setCheckState(Qt::Checked);
    QCOMPARE(hub->settings.flags.load(), kGetSendChecked);
    QCOMPARE(toggles.count(), 0);
}

void HubsPageTest::alias_edit_renames_and_cancel_keeps() {
    HubsWindow w(2);
    w.t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.t.window()));
    w.list().setCurrentRow(1);
    hw::Hub* hub = w.hub(1);
    // A marker that no longer being there proves the prefix was computed again.
    hub->prefix.assign("stale");

    // Opens the item's editor, replaces its text and ends the edit with the given key: Return to
    // keep it, Escape to drop it. The QVERIFY inside returns from the lambda, not from the test.
    auto rename = [&](const QString& typed, Qt::Key end) {
        w.list().editItem(w.list().item(1));
        auto* editor = w.list().viewport()->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        // Selects the old alias so that the typed text replaces it.
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, end);
        QCoreApplication::processEvents();  // the edit ends through a queued call
        // Destroys the finished editor now; otherwise the next findChild could return the old one,
        // still waiting for its deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    rename(QStringLiteral("Second hub"), Qt::Key_Return);
    QCOMPARE(hub->settings.alias.str(), std::string("Second hub"));
    QCOMPARE(w.list().item(1)->text(), QStringLiteral("Second hub"));
    QVERIFY(hub->prefix.str() != "stale");  // recomputed from the new alias

    rename(QStringLiteral("Not kept"), Qt::Key_Escape);
    QCOMPARE(hub->settings.alias.str(), std::string("Second hub"));
    QCOMPARE(w.list().item(1)->text(), QStringLiteral("Second hub"));
    QVERIFY(w.t.window().isVisible());  // Esc ended the edit, not the program

    rename(QString(120, u'z'), Qt::Key_Return);
    // 120 characters were typed and 99 are kept: a long alias is cut, not refused.
    QCOMPARE(hub->settings.alias.str(), std::string(99, 'z'));

    // Another hub's alias, in any letter case, is refused with a message.
    const auto seen = hw::test::answer_message_box([&] { rename(QStringLiteral("a"), Qt::Key_Return); });
    QVERIFY2(seen.text.contains(QStringLiteral("the alias 'a' names the hub 'A' already")), qPrintable(seen.text));
    QCOMPARE(hub->settings.alias.str(), std::string(99, 'z'));
    // After the refusal the item shows the stored alias again, not the refused text.
    QCOMPARE(w.list().item(1)->text(), QString(99, u'z'));
}

void HubsPageTest::alias_edit_label_picks_the_item() {
    HubsWindow w(3);
    w.t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.t.window()));
    auto* label = w.t.control<QLabel>(20);
    QCOMPARE(label->text(), QStringLiteral("%[halias], click to edit"));
    // Returns the row whose editor is open, or -1 when there is none. It also ends that edit with
    // Escape and destroys the editor, so each click on the label is judged separately.
    auto editing_row = [&]() {
        auto* editor = w.list().viewport()->findChild<QLineEdit*>();
        if (editor == nullptr || !editor->isVisible()) return -1;
        // The editor is a child of the viewport, so its geometry is already in the coordinates
        // indexAt expects.
        const int row = w.list().indexAt(editor->geometry().center()).row();
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return row;
    };
    QTest::mouseClick(label, Qt::LeftButton);
    // Without a selection the label falls back to the first item.
    QCOMPARE(editing_row(), 0);  // nothing selected or focused
    w.list().setCurrentRow(2);
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(editing_row(), 2);

    // With no hubs there is nothing to edit, and the click must not open an editor.
    HubsWindow empty(0);
    empty.t.window().show();
    QTest::mouseClick(empty.t.control<QLabel>(20), Qt::LeftButton);
    QVERIFY(empty.list().viewport()->findChild<QLineEdit*>() == nullptr);
}

void HubsPageTest::connect_button_asks_for_the_selected_hub() {
    HubsWindow w(2);
    std::vector<hw::Hub*> asked;
    QObject::connect(&w.t.window(), &hw::ui::MainWindow::toggle_connection_requested,
                     [&](hw::Hub* hub) { asked.push_back(hub); });
    // Nothing is selected yet, so the button must stay silent instead of passing on a null hub.
    w.press(500);
    QVERIFY(asked.empty());
    w.list().setCurrentRow(1);
    w.press(500);
    // Exactly one request, carrying the selected hub itself.
    QCOMPARE(asked, std::vector<hw::Hub*>{w.hub(1)});
}

void HubsPageTest::status_text_shows_only_for_the_selected_hub() {
    HubsWindow w(2);
    w.list().setCurrentRow(0);
    auto* status = w.t.control<QLabel>(14);
    // Hub 1 is not the selected one, so its text must not replace what the label says about hub 0.
    w.t.window().hubs_page().show_status_text(*w.hub(1), QStringLiteral("Connecting ..."));
    QCOMPARE(status->text(), QStringLiteral("Not connected"));
    w.t.window().hubs_page().show_status_text(*w.hub(0), QStringLiteral("Connected"));
    QCOMPARE(status->text(), QStringLiteral("Connected"));
}

// Supplies main() with the application object the widgets need. The .moc include below it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(HubsPageTest)
#include "hubs_page_test.moc"
