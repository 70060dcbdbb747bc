#pragma once
// The Chat page: the ChatConsole, the input line with its target (one hub or
// "<< ALL >>"), and the four toggles of the console and log options.

#include <QObject>

class QComboBox;
class QPushButton;
class QWidget;

namespace hw {
struct GlobalState;
class TextConversion;
struct Hub;
}  // namespace hw

namespace hw::ui {

class ChatConsole;
class ControlPlacer;
class MultiLineEdit;

class ChatPage : public QObject {
    Q_OBJECT
public:
    // Makes the page's controls in their tab order, set from the options.
    ChatPage(ControlPlacer& placer, QWidget& window, GlobalState& state, const TextConversion& conversion);

    ChatConsole& console() { return *console_; }
    QPushButton& send_button() { return *send_; }

    // Sends the input line to the chosen target and empties it.
    void send();

    // The hub selector: connected hubs in the order they connected.
    void add_hub(Hub& hub, const QString& address);
    void remove_hub(const Hub& hub);

private:

    GlobalState& state_;
    const TextConversion& conversion_;
    ChatConsole* console_ = nullptr;  // 1000
    MultiLineEdit* input_ = nullptr;  // 1001
    QComboBox* target_ = nullptr;     // 1300
    QPushButton* send_ = nullptr;     // 1900
};

}  // namespace hw::ui
