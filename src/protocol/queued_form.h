#pragma once
// The form in which every hub's send queue holds chat, and in which the intake
// sees every hub's lines: "<nick> text|" with the NMDC escapes. An ADC hub's
// queue holds its chat commands in this form too, so the relay, the merge of a
// burst, the line and length limits, the flood limit and the echo-loop sums
// work on both kinds alike; they become ADC only when they leave
// (adc/wire_form.h). A line received from an ADC hub is written in this form
// before the intake sees it, so a line between an ADC and an NMDC hub keeps its
// text exactly.

#include <cstddef>
#include <string>
#include <string_view>

namespace hw {

// A command as the data pump hands it over, or a line in the queued form: its
// bytes up to and including the first '|'. This is its text, without that '|';
// the handlers never read beyond it.
inline std::string_view command_text(std::string_view framed) {
    return framed.substr(0, framed.find('|'));
}

// How the queued form writes a byte that would end or disturb a chat command
// ("|", "$", "&"); empty for any other byte.
std::string_view queued_escape_of(char byte);

// The byte that the start of queued text stands for ("&#124;" is "|"), and how
// many bytes of the text it took. `text` is not empty.
struct QueuedByte {
    char byte;
    std::size_t length;
};
QueuedByte queued_byte_at(std::string_view text);

// Appends the text as a queued chat command writes it: the escapes, and CR LF
// for each newline.
void append_queued_text(std::string& out, std::string_view text);

// Walks the bytes of a send queue as they leave for a hub whose session has a
// form of its own: `chat(command)` for each chat command (a '<' where a command
// starts, up to but not including its '|'), `other(bytes)` for anything else up
// to and including its newline (the session's replies and raw text).
template <class Chat, class Other>
void for_each_queued_command(std::string_view queued, Chat&& chat, Other&& other) {
    while (!queued.empty()) {
        const bool is_chat = queued[0] == '<';
        const std::size_t end = queued.find(is_chat ? '|' : '\n');
        const std::size_t length = end == std::string_view::npos ? queued.size() : end + 1;
        if (is_chat) {
            chat(queued.substr(0, end));
        } else {
            other(queued.substr(0, length));
        }
        queued.remove_prefix(length);
    }
}

// Appends "<sender> text|" for a main-chat line that a hub's session decoded:
// sender and text as append_queued_text() writes them, an action line as "/me "
// and its text.
void append_queued_chat_line(std::string& out, std::string_view sender, std::string_view text,
                             bool is_action);

}  // namespace hw
