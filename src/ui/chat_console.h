#pragma once
// The ChatConsole: the read-only record of all traffic. It keeps the UTF-8
// bytes it shows, with line ends as two bytes, and the console trim counts
// them; a trim removes whole characters only.

#include <QPlainTextEdit>
#include <string>
#include <string_view>

namespace hw::ui {

class ChatConsole : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ChatConsole(QWidget* parent = nullptr);

    // Appends console text (UTF-8, CR LF line ends), trimming first
    // when the text would pass the console's limit, and scrolls to the end.
    void append_text(std::string_view bytes);
    void clean();
    void scroll_to_caret();
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace hw::ui
