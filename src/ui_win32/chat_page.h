#pragma once
// The Chat page of the Windows window: the ChatConsole, the input line with its
// target (one hub or "<< ALL >>"), and the four toggles of the console and log
// options. Typed text is Unicode: it reaches each hub in that hub's encoding.

#include <windows.h>

#include <string>
#include <string_view>

namespace hw {
struct GlobalState;
struct Hub;
class TextConversion;
}  // namespace hw

namespace hw::ui_win32 {

class ChatPage {
public:
    ChatPage(GlobalState& state, const TextConversion& conversion) : state_(state), conversion_(conversion) {}

    // The target list with "<< ALL >>" chosen, the toggles from the options, the limits.
    void set_up(HWND dialog);
    bool on_command(int id, int code);

    // Sends the input line to the chosen target and empties it.
    void send();

    // The window's side of the hub workers' calls.
    void append_console_text(std::string_view utf8);
    void add_hub(Hub& hub, const std::wstring& address);
    void remove_hub(const Hub& hub);
    void scroll_console_to_caret();

private:
    GlobalState& state_;
    const TextConversion& conversion_;
    HWND dialog_ = nullptr;
};

}  // namespace hw::ui_win32
