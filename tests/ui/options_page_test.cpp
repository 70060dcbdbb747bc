// The Options page: every control writes its field at once; the controls that
// shape the hub prefixes recompute them; the "?" box; the font chooser.

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QTest>
#include <QTimer>

#include "test_window.h"
#include "ui/font_metrics.h"
#include "ui/multi_line_edit.h"

using hw::test::TestWindow;

namespace {

// A recomputation is noticed only as a difference from this text, so it must be one that no
// computed prefix can equal.
constexpr char kStalePrefix[] = "stale";

// A window with one hub whose prefix is marked, so a recomputation shows.
struct PrefixWatch {
    // The hub is added in the set-up callback; hub() dereferences the head of the list without a
    // check and relies on it being there.
    TestWindow t{[](hw::GlobalState& state) { hw::test::add_hub(state, "main.example", "Main"); }};
    hw::Hub& hub() { return *t.state().hubs.head(); }
    // Call this before every action under test. Once a prefix has been recomputed, recomputed()
    // stays true until the next mark.
    void mark() { hub().prefix.assign(kStalePrefix); }
    bool recomputed() { return hub().prefix.str() != kStalePrefix; }
};

std::uint32_t number_field(const hw::GlobalSettings& s, int id) {
    switch (id) {
        case 2108: return s.reconnect_seconds.load();
        case 2103: return s.prefix_size.load();
        case 2104: return s.message_length.load();
        case 2105: return s.flood_count.load();
        case 2106: return s.flood_period.load();
        case 2110: return s.max_lines.load();
        // An id without a field gives a value that no case expects, since the stored numbers stay
        // within 65535, so a wrong id fails the comparison.
        default: return 0xFFFFFFFFu;
    }
}

}  // namespace

// Where a slot has a partner ending in _data, Qt Test calls it once for each row and QFETCH reads
// that row's columns. Most tests follow one cycle through PrefixWatch: mark the hub's prefix,
// operate one control, then compare the stored field and ask whether the prefix was recomputed.
// This shows both that a control writes at once and that controls without influence on prefixes
// leave them alone.
class OptionsPageTest : public QObject {
    Q_OBJECT
private slots:
    void number_edits_write_their_field_data();
    void number_edits_write_their_field();
    void text_edits_write_their_field();
    void boxes_write_their_bit_data();
    void boxes_write_their_bit();
    void unit_combos_write_their_bit_data();
    void unit_combos_write_their_bit();
    void fixed_enables_the_padding_side_and_keeps_it();
    void help_box_lists_the_keywords();
    void font_chooser_measures_the_width_table();
    void every_byte_measures_as_the_glyph_shown_data();
    void every_byte_measures_as_the_glyph_shown();
    void cancelled_font_chooser_changes_nothing();
};

void OptionsPageTest::number_edits_write_their_field_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("feeds_prefixes");
    const struct {
        int id;
        // Of the number edits only 2103, the prefix size, goes into the hub prefixes.
        bool feeds_prefixes;
    } edits[] = {{2108, false}, {2103, true}, {2104, false}, {2105, false}, {2106, false}, {2110, false}};
    for (const auto& edit : edits)
        QTest::addRow("%d", edit.id) << edit.id << edit.feeds_prefixes;
}

void OptionsPageTest::number_edits_write_their_field() {
    QFETCH(int, id);
    QFETCH(bool, feeds_prefixes);
    PrefixWatch w;
    auto* edit = w.t.control<QLineEdit>(id);
    const struct {
        const char* text;
        // The low 16 bits of the number are kept: 70000 - 65536 = 4464, and 65536 becomes 0. Text
        // that is not wholly a number gives 0, so "12x" does not count as 12 and "-1" does not
        // wrap to 65535, but a leading space is accepted.
        std::uint32_t stored;
    } cases[] = {{"123", 123},  {"", 0},        {"abc", 0},        {"70000", 4464},  {"65536", 0},
                 {"65535", 65535}, {" 42", 42}, {"12x", 0},        {"-1", 0},        {"4294967296", 0},
                 {"0", 0},      {"7", 7}};
    for (const auto& c : cases) {
        w.mark();
        // QLineEdit signals a change only when the text differs, so neighbouring cases must never
        // have equal text. The empty text and "abc" both store 0, yet the second must still
        // recompute the prefixes for 2103.
        edit->setText(QString::fromLatin1(c.text));
        QVERIFY2(number_field(w.t.state().settings, id) == c.stored, c.text);
        QVERIFY2(w.recomputed() == feeds_prefixes, c.text);
    }
}

void OptionsPageTest::text_edits_write_their_field() {
    PrefixWatch w;
    hw::GlobalSettings& s = w.t.state().settings;

    w.mark();
    w.t.control<hw::ui::MultiLineEdit>(2100)->setPlainText(QStringLiteral("alice\nbob"));
    // The control's single line feed is stored as a carriage return and line feed.
    QCOMPARE(s.ignored_nicks_all.str(), std::string("alice\r\nbob"));
    w.t.control<hw::ui::MultiLineEdit>(2101)->setPlainText(QStringLiteral("spam\n\u00e9t\u00e9"));
    // The accented letter is stored as the single byte 0xE9, not as the two bytes of UTF-8.
    QCOMPARE(s.forbidden_words_all.str(), std::string("spam\r\n\xe9t\xe9"));
    QVERIFY(!w.recomputed());

    // Every keystroke in the format stores it and recomputes the prefixes.
    auto* format = w.t.control<QLineEdit>(2102);
    // Typing adds to what is there, so the default format has to go first.
    format->clear();
    for (QChar c : QStringLiteral("%[hname]")) {
        // Marking inside the loop makes each key prove its own recomputation; one mark before the
        // loop would be satisfied by the first key.
        w.mark();
        QTest::keyClick(format, c.toLatin1());
        QVERIFY(w.recomputed());
    }
    QCOMPARE(s.message_format.str(), std::string("%[hname]"));
}

void OptionsPageTest::boxes_write_their_bit_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("word");  // 0 options, 1 ban_options, 2 measure_flags
    QTest::addColumn<unsigned>("mask");
    QTest::addColumn<bool>("feeds_prefixes");
    QTest::newRow("2405 Automatically ignore Hub-Security") << 2405 << 0 << 0x10u << false;
    QTest::newRow("2400 Filter kicks") << 2400 << 0 << 0x80u << false;
    QTest::newRow("2404 Skip if banned") << 2404 << 1 << 0x01u << false;
    QTest::newRow("2403 Fixed") << 2403 << 2 << 0x02u << true;
}

void OptionsPageTest::boxes_write_their_bit() {
    QFETCH(int, id);
    QFETCH(int, word);
    QFETCH(unsigned, mask);
    QFETCH(bool, feeds_prefixes);
    PrefixWatch w;
    const hw::GlobalSettings& s = w.t.state().settings;
    // Reads the word afresh at every call, so the comparisons below see the state after the click.
    auto bits = [&]() -> unsigned {
        if (word == 0) return s.options.load();
        if (word == 1) return s.ban_options.load();
        return s.measure_flags.load();
    };
    // The bits outside the mask are recorded once and must survive both clicks.
    const unsigned others = bits() & ~mask;
    auto* box = w.t.control<QCheckBox>(id);
    // These boxes start checked, so the first click clears the bit and the second sets it again.
    for (bool checked : {false, true}) {
        w.mark();
        box->click();
        QCOMPARE(box->isChecked(), checked);
        // For box 2400, with options at 245 and mask 0x80, the other bits are 117: the first click
        // must leave 117 and the second 245.
        QCOMPARE(bits(), others | (checked ? mask : 0u));
        QCOMPARE(w.recomputed(), feeds_prefixes);
    }
}

void OptionsPageTest::unit_combos_write_their_bit_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<unsigned>("mask");
    // The text of the item at index 1, the one that sets the bit.
    QTest::addColumn<QString>("one");
    QTest::addColumn<bool>("feeds_prefixes");
    QTest::newRow("2300 prefix size") << 2300 << 0x01u << QStringLiteral("pixels") << true;
    QTest::newRow("2301 message length") << 2301 << 0x08u << QStringLiteral("pixels") << false;
    QTest::newRow("2302 flood period") << 2302 << 0x10u << QStringLiteral("minutes") << false;
}

void OptionsPageTest::unit_combos_write_their_bit() {
    QFETCH(int, id);
    QFETCH(unsigned, mask);
    QFETCH(QString, one);
    QFETCH(bool, feeds_prefixes);
    PrefixWatch w;
    const auto& flags = w.t.state().settings.measure_flags;
    auto* combo = w.t.control<QComboBox>(id);
    QCOMPARE(combo->itemText(1), one);
    const unsigned others = flags.load() & ~mask;
    const int start = combo->currentIndex();
    // Goes to the other item and back, whichever the default is. Choosing the current index again
    // would emit no signal and write nothing.
    for (int index : {1 - start, start}) {
        w.mark();
        combo->setCurrentIndex(index);
        // For 2300 the flags start at 7 with index 1: index 0 must leave 6, and going back to
        // index 1 must restore 7.
        QCOMPARE(unsigned(flags.load()), others | (index != 0 ? mask : 0u));
        QCOMPARE(w.recomputed(), feeds_prefixes);
    }
}

void OptionsPageTest::fixed_enables_the_padding_side_and_keeps_it() {
    PrefixWatch w;
    const auto& flags = w.t.state().settings.measure_flags;
    auto* fixed = w.t.control<QCheckBox>(2403);
    auto* left = w.t.control<QRadioButton>(2500);
    auto* right = w.t.control<QRadioButton>(2501);

    w.mark();
    right->click();
    QVERIFY(right->isChecked() && !left->isChecked());
    // Bit 0x04 stands for the left side, so choosing right clears it and the flags go from 7 to 3.
    QCOMPARE(flags.load() & 0x04, 0);
    QVERIFY(w.recomputed());

    fixed->click();
    QVERIFY(!left->isEnabled() && !right->isEnabled());
    // Switching the fixed width off disables the radio buttons but keeps the choice made with
    // them.
    QVERIFY(right->isChecked());
    QCOMPARE(flags.load() & 0x06, 0);

    fixed->click();
    QVERIFY(left->isEnabled() && right->isEnabled());
    QVERIFY(right->isChecked());
    // Only the 0x02 bit comes back. If 0x04 returned as well, switching the box off and on would
    // silently move the padding to the left.
    QCOMPARE(flags.load() & 0x06, 0x02);

    w.mark();
    left->click();
    QCOMPARE(flags.load() & 0x04, 0x04);
    QVERIFY(w.recomputed());
}

void OptionsPageTest::help_box_lists_the_keywords() {
    TestWindow t;
    const auto help = hw::test::answer_message_box([&] { t.control<QPushButton>(2000)->click(); });
    QCOMPARE(help.caption, QStringLiteral("Message format"));
    // The whole text is compared, tabs and line ends included, so a change to the keyword list has
    // to be made here too.
    QCOMPARE(help.text, QStringLiteral("Message format can have one of the following keywords:\r\n\r\n"
                                       "%[halias]\t\t-\thub alias\r\n"
                                       "%[hname]\t\t-\thub name\r\n"
                                       "%[haddr]\t\t-\thub address\r\n"
                                       "%[nick]\t\t-\tsender nickname\r\n"
                                       "%[mynick]\t\t-\thubweaver's nickname\r\n"
                                       "%[msg]\t\t-\tmessage\r\n"));
}

namespace {

struct ChooserSeen {
    bool opened = false;
    int point_size = 0;
};

// Presses "...", and in the chooser picks `font` (or cancels when it is null).
ChooserSeen choose_font(TestWindow& t, const QFont* font) {
    // Shared with the timer's callback, so the record stays alive even if no dialog opens and the
    // callback runs only after this function has returned.
    auto seen = std::make_shared<ChooserSeen>();
    // Queued before the click, because the click does not return while the chooser is open; the
    // chooser's own event loop then runs the callback.
    QTimer::singleShot(0, [seen, font] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        // With no font dialog in front, opened stays false and the caller's check on it fails.
        if (dialog == nullptr) return;
        seen->opened = true;
        // Must be read before a font is set, as it records the size the chooser opened with.
        seen->point_size = dialog->currentFont().pointSize();
        if (font) {
            dialog->setCurrentFont(*font);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    t.control<QPushButton>(2001)->click();
    return *seen;
}

int opening_point_size() {
    QFont eleven_pixels;
    eleven_pixels.setPixelSize(11);
    // A font set in pixels has no point size of its own, so QFontInfo works it out for the screen
    // in use; at 96 dpi, 11 pixels are 8.25 points, reported as 8.
    return QFontInfo(eleven_pixels).pointSize();
}

}  // namespace

void OptionsPageTest::font_chooser_measures_the_width_table() {
    PrefixWatch w;
    hw::GlobalSettings& s = w.t.state().settings;
    // 20 points is well away from the opening size, so the second opening can show that the chosen
    // size is not carried over.
    const QFont mono(QStringLiteral("DejaVu Sans Mono"), 20);
    w.mark();
    const auto first = choose_font(w.t, &mono);
    QVERIFY(first.opened);
    QCOMPARE(first.point_size, opening_point_size());
    QVERIFY(w.recomputed());
    QCOMPARE(w.t.control<QLineEdit>(2107)->text(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(w.t.state().font_face_name.str(), std::string("DejaVu Sans Mono"));

    const QFontMetrics metrics(mono);
    QCOMPARE(int(s.width_of('W')), metrics.horizontalAdvance(u'W'));
    // Byte 0x80 must be measured as the euro sign, as in Windows-1252; in Latin-1 it would be a
    // control character.
    QCOMPARE(int(s.width_of(0x80)), metrics.horizontalAdvance(QChar(0x20AC)));  // the euro sign
    // Equal widths for a narrow and a wide letter confirm that the fixed-pitch font was really the
    // one measured.
    QCOMPARE(s.width_of('i'), s.width_of('W'));
    std::array<std::uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = s.width_of(static_cast<unsigned char>(b));

    // The chooser opens at 11 pixels again, and the same font gives the same table.
    const auto second = choose_font(w.t, &mono);
    QCOMPARE(second.point_size, opening_point_size());
    // Compares all 256 entries, so widths left over or added up from the first run would show.
    for (int b = 0; b < 256; ++b) QCOMPARE(s.width_of(static_cast<unsigned char>(b)), table[b]);
}

void OptionsPageTest::every_byte_measures_as_the_glyph_shown_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<char16_t>("character");
    QTest::newRow("tab") << 0x09 << u'\t';
    QTest::newRow("line feed") << 0x0A << u'\n';
    QTest::newRow("form feed") << 0x0C << u'\f';
    QTest::newRow("carriage return") << 0x0D << u'\r';
    QTest::newRow("zero byte") << 0x00 << u'\0';
    // Windows-1252 gives this byte no character, so it is measured as the code point with the same
    // number.
    QTest::newRow("unassigned 0x81") << 0x81 << u'\u0081';
    QTest::newRow("soft hyphen") << 0xAD << u'\u00AD';
    QTest::newRow("letter") << int{'W'} << u'W';
    QTest::newRow("euro sign") << 0x80 << u'\u20AC';
}

// The width of a byte is the advance of the one glyph the font shows for its
// character (its own glyph or the missing-glyph box), as a glyph extent gives it.
void OptionsPageTest::every_byte_measures_as_the_glyph_shown() {
    QFETCH(int, byte);
    QFETCH(char16_t, character);
    const QFont font(QStringLiteral("DejaVu Sans"), 8);
    // The table is measured straight into a bare settings object; no window or chooser takes part.
    hw::GlobalSettings settings;
    hw::ui::measure_width_table(font, settings);

    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> glyph = raw.glyphIndexesForString(QString(QChar(character)));
    // One glyph is required before at(0) below reads its advance.
    QCOMPARE(glyph.size(), 1);
    const int glyph_width = qRound(raw.advancesForGlyphIndexes(glyph).at(0).x());
    // Even the tab, the line ends and the zero byte must have a width; a table entry of 0 is wrong
    // for any of these rows.
    QVERIFY(glyph_width > 0);
    QCOMPARE(int(settings.width_of(static_cast<unsigned char>(byte))), glyph_width);
}

void OptionsPageTest::cancelled_font_chooser_changes_nothing() {
    PrefixWatch w;
    const hw::GlobalSettings& s = w.t.state().settings;
    std::array<std::uint16_t, 256> before{};
    for (int b = 0; b < 256; ++b) before[b] = s.width_of(static_cast<unsigned char>(b));
    w.mark();
    // A null font makes the helper cancel. Checking that the chooser opened matters, because
    // otherwise the comparisons below would pass with no dialog at all.
    QVERIFY(choose_font(w.t, nullptr).opened);
    for (int b = 0; b < 256; ++b) QCOMPARE(s.width_of(static_cast<unsigned char>(b)), before[b]);
    QCOMPARE(w.t.control<QLineEdit>(2107)->text(), QStringLiteral("Microsoft Sans Serif"));
    QVERIFY(!w.recomputed());
}

QTEST_MAIN(OptionsPageTest)
#include "options_page_test.moc"
