/*
 * Keeps typed, pasted and program-set text within a byte limit by trimming after the fact: the
 * document reports each change and refuse_excess cuts the overflow back out. Both the length check
 * and the stored bytes start from raw_text, so they work on the same characters.
 */
#include "ui/multi_line_edit.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/windows1252.h"

namespace hw::ui {

MultiLineEdit::MultiLineEdit(QWidget* parent, std::size_t limit, bool wants_return)
    : QPlainTextEdit(parent), limit_(limit), wants_return_(wants_return) {
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { refuse_excess(position, added); });
}

QString MultiLineEdit::raw_text() const {
    // toPlainText would turn no-break spaces into spaces; the raw text keeps every character.
    QString text = document()->toRawText();
    // Both separators are replaced one character for one, so an index into this string is also a
    // cursor position in the document; refuse_excess relies on that.
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

std::string MultiLineEdit::bytes() const { return bytes_from_lines(raw_text()); }

void MultiLineEdit::set_bytes(std::string_view bytes) { setPlainText(lines_from_bytes(bytes)); }

void MultiLineEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !wants_return_) {
        if (event->modifiers() & Qt::ControlModifier)
            insertPlainText(QStringLiteral("\n"));
        else
            event->ignore();  // the window presses its default button
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Removes the end of what was just inserted until the text fits its limit again.
void MultiLineEdit::refuse_excess(int position, int added) {
    std::size_t length = line_bytes_length(raw_text());
    if (length <= limit_ || added <= 0) return;
    const QString text = raw_text();
    int end = position + added;
    // Qt's count can include the document's final paragraph end, which the raw text lacks.
    if (end > text.size()) end = static_cast<int>(text.size());
    int start = end;
    while (start > position && length > limit_) {
        --start;
        // With limit 10 and 8 bytes present, pasting a, a line end and b makes 12; dropping b
        // gives 11, the line end 9, so only a stays.
        length -= text[start] == u'\n' ? 2 : 1;
    }
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

}  // namespace hw::ui
