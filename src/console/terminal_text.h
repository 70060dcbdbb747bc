#pragma once
// Text from hub users on its way to a terminal or the journal (headless
// output, `tail`): no byte of it may act on the terminal. C0 controls but tab
// and DEL show as their Unicode control pictures (ESC as "␛", a line break as
// "␊"), and C1 controls and bytes that are no UTF-8 as "�". The day logs keep
// the hub's bytes; only what is shown is changed.

#include <string>
#include <string_view>

namespace hw {

// Appends `utf8` to `out` with every control but tab made visible.
void append_terminal_safe(std::string& out, std::string_view utf8);

// A console text (one console line, UTF-8, with its own line ends) as one
// terminal line: terminal-safe, so a line break a hub user wrote inside the
// line shows as its pictures and cannot start a line of its own, ended by one "\n".
std::string terminal_line(std::string_view console_text);

// Console text that arrives in pieces (a `tail` reading its socket), shown a
// line at a time, each line made terminal-safe and ended by "\n" (a "\r"
// before it is part of the line end). A line that is still incomplete waits
// for its end, up to kMaxWaiting bytes.
class TerminalLines {
public:
    static constexpr std::size_t kMaxWaiting = 1 << 16;
    // The lines `piece` completes, ready for the terminal.
    std::string take(std::string_view piece);

private:
    std::string waiting_;
};

}  // namespace hw
