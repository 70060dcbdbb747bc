/*
 * Keeps a growing text twice, as UTF-8 bytes for the trim to count and as the widget's document
 * for display; appending and cleaning must change both together.
 */
#include "ui/chat_console.h"

#include <QTextCursor>

#include "console/console_trim.h"
#include <QString>
#include <algorithm>

namespace hw::ui {

ChatConsole::ChatConsole(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Otherwise the document would also store undo steps for the appended text.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

namespace {

// UTF-8 console text for display: CR LF becomes a line break.
QString lines_from_utf8(std::string_view text) {
    QString lines = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return lines;
}

}  // namespace

void ChatConsole::append_text(std::string_view text) {
    std::size_t cut = console_trim_length(bytes_.size(), text.size());
    // The oldest text goes in whole characters.
    while (cut < bytes_.size() && (static_cast<unsigned char>(bytes_[cut]) & 0xC0) == 0x80) ++cut;
    bytes_.erase(0, std::min(cut, bytes_.size()));
    bytes_.append(text);
    // After a trim the whole document is rebuilt from the kept bytes. Without one, only the new
    // text is inserted, through a separate cursor, so a selection in the widget is not
    // overwritten.
    if (cut > 0) {
        setPlainText(lines_from_utf8(bytes_));
    } else {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(lines_from_utf8(text));
    }
    scroll_to_caret();
}

void ChatConsole::clean() {
    bytes_.clear();
    clear();
}

void ChatConsole::scroll_to_caret() {
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

}  // namespace hw::ui
