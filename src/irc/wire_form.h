#pragma once
// What an IRC hub's send queue becomes when it leaves: its chat commands are
// queued as every hub's are (protocol/queued_form.h) and become PRIVMSG lines
// here, one for each line of a merged burst; the session's replies and raw text
// are queued in IRC syntax already.

#include <cstddef>
#include <string>
#include <string_view>

namespace hw::irc {

// Where chat goes and how long its text may be.
struct ChatTarget {
    std::string_view channel;
    // The most bytes of text one PRIVMSG may carry so that the line the server
    // relays, with the bot's full source in front, stays within 512 bytes.
    std::size_t text_room = 0;
    // The text is UTF-8: a cut never splits a character.
    bool utf8 = true;
};

// Appends what leaves for the server for `queued` bytes of the send queue: each
// chat command (a '<' where a command starts, up to its '|') becomes one
// "PRIVMSG <channel> :<line>\r\n" per line of its text (after its "<nick> ",
// the queued form's escapes undone, the TAB that starts a merged line left out,
// empty lines, NUL bytes and CTCP marks (\x01) left out), a line longer than
// the room cut into several at character boundaries, and a first line
// "/me text" a CTCP ACTION (a later line is never one);
// anything else is passed on up to and including its newline.
void append_wire_form(std::string& wire, std::string_view queued, const ChatTarget& target);

// The length of the longest start of `text` within `room` bytes that does not
// split a UTF-8 character (any start when `utf8` is false). Never 0 for a
// non-empty text and a room of 4 bytes or more.
std::size_t cut_length(std::string_view text, std::size_t room, bool utf8);

}  // namespace hw::irc
