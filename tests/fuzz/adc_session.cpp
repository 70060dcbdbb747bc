// The ADC session on any bytes a hub sends, cut into reads at sizes the input
// chooses, for a bot whose nick and password the input chooses too: it never
// crashes, its state only moves forward, and everything it sends is whole,
// well-formed ADC that says what it meant to say. Escaping any bytes and
// decoding them again gives them back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "adc/message.h"
#include "adc/session.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"

namespace {

using hw::fuzz::require;

// Every reply is a run of whole lines, each a message the parser takes.
void require_well_formed(std::string_view replies) {
    require(replies.empty() || replies.back() == '\n', "replies end with a newline");
    while (!replies.empty()) {
        const std::size_t newline = replies.find('\n');
        require(hw::adc::parse_message(replies.substr(0, newline)).has_value(), "every reply parses");
        replies.remove_prefix(newline + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hw::fuzz::FuzzInput input(data, size);
    hw::adc::LoginSettings settings;
    settings.nick = std::string(input.text(40));
    settings.password = std::string(input.text(40));
    hw::adc::TigerDigest pid{};
    hw::adc::Session session(settings, hw::adc::ClientIdentity(pid));

    auto state = session.state();
    while (!input.empty()) {
        const std::string_view chunk = input.text(600);
        require(hw::adc::unescape(hw::adc::escape(chunk)) == chunk, "escaping is undone exactly");
        hw::adc::SessionOutput out;
        session.receive(chunk, out);
        require_well_formed(out.replies);
        require(session.state() >= state, "the session's state only moves forward");
        state = session.state();
    }

    // The bot's own chat, whatever its text, parses back to that text.
    if (const auto command = session.chat_command(settings.nick + "\n" + settings.password)) {
        require_well_formed(*command);
        const auto parsed = hw::adc::parse_message(command->substr(0, command->size() - 1));
        require(parsed && parsed->positional.size() == 1 &&
                    parsed->positional[0] == settings.nick + "\n" + settings.password,
                "a chat command carries its text exactly");
    }
    return 0;
}
