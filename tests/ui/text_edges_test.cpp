// The window's edges: the Windows-1252 codec, number edits, multi-line edits
// that count and store CR LF line ends, and the queued window operations.

#include <QTest>
#include <thread>

#include "core/records.h"
#include "ui/multi_line_edit.h"
#include "ui/windows1252.h"

// The codec tests need no window; the last test uses a lone edit without a parent.
class TextEdgesTest : public QObject {
    Q_OBJECT
private slots:
    void every_byte_survives_a_round_trip();
    void characters_outside_windows_1252_become_question_marks_data();
    void characters_outside_windows_1252_become_question_marks();
    void line_ends_cross_as_cr_lf();
    void multi_line_edit_refuses_text_past_its_limit();
};

void TextEdgesTest::every_byte_survives_a_round_trip() {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const QString text = hw::ui::text_from_bytes(all);
    QCOMPARE(text.size(), 256);
    // Bytes 0x80 to 0x9F are where Windows-1252 differs from Latin-1: 0x80 is the euro sign. 0x81
    // has no character there and maps to the control code of the same value, so that it can be
    // turned back.
    QCOMPARE(text[0x80], QChar(0x20AC));
    QCOMPARE(text[0x9F], QChar(0x0178));
    QCOMPARE(text[0x81], QChar(0x0081));
    QCOMPARE(text[0xE9], QChar(0x00E9));
    QCOMPARE(hw::ui::bytes_from_text(text), all);
}

void TextEdgesTest::characters_outside_windows_1252_become_question_marks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("euro and quotes") << QStringLiteral("\u20ac \u201chi\u201d") << QByteArray("\x80 \x93hi\x94");
    QTest::newRow("cyrillic") << QStringLiteral("\u0416a") << QByteArray("?a");
    // The emoji takes two UTF-16 units in a QString but must give one question mark, not two.
    QTest::newRow("emoji is one character") << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("latin-1") << QStringLiteral("caf\u00e9 \u00ff") << QByteArray("caf\xe9 \xff");
}

void TextEdgesTest::characters_outside_windows_1252_become_question_marks() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(hw::ui::bytes_from_text(text)), bytes);
}

void TextEdgesTest::line_ends_cross_as_cr_lf() {
    QCOMPARE(hw::ui::lines_from_bytes("one\r\ntwo\r\n"), QStringLiteral("one\ntwo\n"));
    QCOMPARE(hw::ui::bytes_from_lines(QStringLiteral("one\ntwo")), std::string("one\r\ntwo"));
    // One byte for a, two for the line end, one for b and one for the emoji's question mark make
    // 5.
    QCOMPARE(hw::ui::line_bytes_length(QStringLiteral("a\nb\U0001F600")), std::size_t{5});
}

void TextEdgesTest::multi_line_edit_refuses_text_past_its_limit() {
    hw::ui::MultiLineEdit edit(nullptr, 10, true);
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("abcd"));
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClicks(&edit, QStringLiteral("efghij"));
    // 4 + 2 + 4 bytes reach the limit of 10, so i and j are dropped.
    QCOMPARE(edit.bytes(), std::string("abcd\r\nefgh"));  // the line end counts two
    edit.moveCursor(QTextCursor::Start);
    // The edit is full, so text inserted at the start is refused and doesn't push out the end.
    edit.insertPlainText(QStringLiteral("XY"));
    QCOMPARE(edit.bytes(), std::string("abcd\r\nefgh"));
    edit.set_bytes("12\r\n34");
    QCOMPARE(edit.toPlainText(), QStringLiteral("12\n34"));
    edit.moveCursor(QTextCursor::End);
    // "12", the line end and "34" take 6 bytes, which leaves 4: 5678 fits and 9 is cut off.
    edit.insertPlainText(QStringLiteral("56789"));
    QCOMPARE(edit.bytes(), std::string("12\r\n345678"));
}

QTEST_MAIN(TextEdgesTest)
#include "text_edges_test.moc"
