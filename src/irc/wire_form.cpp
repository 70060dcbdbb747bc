#include "irc/wire_form.h"

#include "protocol/queued_form.h"

namespace hw::irc {
namespace {

constexpr std::string_view kAction = "/me ";
constexpr std::string_view kActionStart = "\x01" "ACTION ";
constexpr char kActionEnd = '\x01';
constexpr char kCtcpMark = '\x01';

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The text of a queued chat command with the queued form's escapes undone.
std::string unescaped(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    while (!text.empty()) {
        const QueuedByte queued = queued_byte_at(text);
        plain += queued.byte;
        text.remove_prefix(queued.length);
    }
    return plain;
}

// `first`: the command's first line, the only one that can be the bot's action.
void append_privmsg(std::string& wire, const ChatTarget& target, std::string_view line, bool first) {
    const bool action = first && line.starts_with(kAction);
    if (action) line.remove_prefix(kAction.size());
    const std::size_t wrapping = action ? kActionStart.size() + 1 : 0;
    const std::size_t room = target.text_room > wrapping ? target.text_room - wrapping : 1;
    while (!line.empty()) {
        const std::size_t length = cut_length(line, room, target.utf8);
        wire += "PRIVMSG ";
        wire += target.channel;
        wire += " :";
        if (action) wire += kActionStart;
        wire += line.substr(0, length);
        if (action) wire += kActionEnd;
        wire += "\r\n";
        line.remove_prefix(length);
    }
}

// Each line of a chat command's text as its own PRIVMSG.
void append_chat_lines(std::string& wire, std::string_view text, const ChatTarget& target) {
    const std::string plain = unescaped(text);
    std::string_view rest = plain;
    bool merged = false;
    while (true) {
        const std::size_t end = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, end);
        if (merged && line.starts_with('\t')) line.remove_prefix(1);
        // A CTCP mark (\x01) would let the relayed text make the bot send a
        // client-to-client request (VERSION, DCC, ACTION) to everyone in the channel.
        std::string kept;
        for (char byte : line)
            if (byte != '\0' && byte != kCtcpMark) kept += byte;
        append_privmsg(wire, target, kept, !merged);
        if (end == std::string_view::npos) return;
        // CR LF, or a lone CR or LF, ends a line.
        rest.remove_prefix(end + (rest.substr(end).starts_with("\r\n") ? 2 : 1));
        merged = true;
    }
}

}  // namespace

std::size_t cut_length(std::string_view text, std::size_t room, bool utf8) {
    if (text.size() <= room) return text.size();
    std::size_t length = room;
    if (utf8) {
        while (length > 0 && is_continuation(text[length])) --length;
        if (length == 0) length = room;  // not UTF-8 at all: cut by bytes
    }
    return length == 0 ? 1 : length;
}

void append_wire_form(std::string& wire, std::string_view queued, const ChatTarget& target) {
    for_each_queued_command(
        queued,
        [&](std::string_view command) {
            const std::size_t gap = command.find("> ");
            if (gap != std::string_view::npos) append_chat_lines(wire, command.substr(gap + 2), target);
        },
        [&](std::string_view other) { wire += other; });
}

}  // namespace hw::irc
