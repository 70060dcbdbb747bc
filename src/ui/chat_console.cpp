#include "ui/chat_console.h"

#include <QTextCursor>

#include "console/console_trim.h"
#include "ui/windows1252.h"

namespace hw::ui {

ChatConsole::ChatConsole(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void ChatConsole::append_text(std::string_view text) {
    const std::size_t cut = console_trim_length(bytes_.size(), text.size());
    bytes_.erase(0, cut);
    bytes_.append(text);
    if (cut > 0) {
        setPlainText(lines_from_bytes(bytes_));
    } else {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(lines_from_bytes(text));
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
