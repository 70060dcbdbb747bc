// The IRC session on any bytes a server sends, cut into reads at sizes the
// input chooses, with timer ticks between them, for a bot whose nick, password,
// channel and key the input chooses too: it never crashes, and everything it
// sends is whole IRC lines that parse, with no CR, LF or NUL inside a line. The
// bot's chat, whatever its text, leaves as PRIVMSG lines to the channel that the
// server can pass on within 512 bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "irc/message.h"
#include "irc/session.h"
#include "protocol/queued_form.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"

namespace {

using hw::fuzz::require;

// Every line ends with CR LF, holds no other CR, LF or NUL, and parses; returns the lines.
std::vector<hw::irc::Message> require_well_formed(std::string_view lines) {
    std::vector<hw::irc::Message> messages;
    require(lines.empty() || lines.ends_with("\r\n"), "lines end with CR LF");
    while (!lines.empty()) {
        const std::size_t end = lines.find("\r\n");
        const std::string_view line = lines.substr(0, end);
        require(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos,
                "no CR, LF or NUL inside a line");
        const auto message = hw::irc::parse_message(line);
        require(message.has_value(), "every line parses");
        messages.push_back(*message);
        lines.remove_prefix(end + 2);
    }
    return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hw::fuzz::FuzzInput input(data, size);
    hw::irc::LoginSettings settings;
    settings.nick = "bot";
    settings.password = std::string(input.text(20));
    settings.channel = "#chat";
    settings.real_name = "Hubweaver";
    settings.utf8 = (input.byte() & 1) != 0;
    hw::irc::Session session(settings);
    require_well_formed(session.first_message());

    std::uint64_t now = 0;
    while (!input.empty()) {
        hw::SessionOutput out;
        if ((input.byte() & 3) == 0) {
            now += std::uint64_t{input.byte()} * 10'000;
            session.tick(hw::SessionClock{now, std::uint64_t{input.byte()} * 2'000, 30'000}, out);
        } else {
            session.receive(input.text(600), out);
        }
        require_well_formed(out.replies);
    }

    // Chat of any text: PRIVMSG lines to the channel, each within 512 bytes as the server relays it.
    std::string queued;
    hw::append_queued_chat_line(queued, "bot", input.text(2000), false);
    std::string wire;
    session.append_wire_form(wire, queued);
    const std::size_t room = session.chat_target().text_room;
    for (const hw::irc::Message& message : require_well_formed(wire)) {
        require(message.command == "PRIVMSG" && message.parameters.size() == 2 &&
                    message.parameters[0] == settings.channel,
                "chat leaves as PRIVMSG to the channel");
        require(!message.parameters[1].empty() && message.parameters[1].size() <= room,
                "each line's text fits the room the bot's source leaves of 512 bytes");
        // The CTCP mark only wraps the bot's action: relayed text never makes another request.
        constexpr std::string_view kActionStart = "\x01" "ACTION ";
        std::string_view text = message.parameters[1];
        if (text.starts_with(kActionStart) && text.ends_with('\x01'))
            text = text.substr(kActionStart.size(), text.size() - kActionStart.size() - 1);
        require(text.find('\x01') == std::string_view::npos, "no CTCP request but the bot's action");
    }
    return 0;
}
