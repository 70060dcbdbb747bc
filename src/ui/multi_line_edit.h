#pragma once
// A multi-line edit that holds a record's text: lines end in CR LF in the
// record and in line breaks on screen, and the text never grows past its limit
// counted in record bytes (a line end counts 2), as the platform's edits count
// it. Tab moves the focus. Without "wants return", Enter is left to the window
// (which presses its default button) and Ctrl+Enter starts a new line.

#include <QPlainTextEdit>
#include <cstddef>
#include <string>
#include <string_view>

namespace hw::ui {

class MultiLineEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MultiLineEdit(QWidget* parent, std::size_t limit, bool wants_return);

    std::string bytes() const;
    void set_bytes(std::string_view bytes);
    std::size_t limit() const { return limit_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refuse_excess(int position, int added);
    QString raw_text() const;

    std::size_t limit_;
    bool wants_return_;
};

}  // namespace hw::ui
