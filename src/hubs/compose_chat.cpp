/*
 * Puts typed text into one hub's send queue, or into those of all hubs that take it, as one closed
 * command. Text is first converted to each hub's encoding, then compose_chat() appends it under
 * the SendLock, either raw or as an escaped chat line, and wakes the worker. Chat is queued in the
 * same "|" form for every protocol; an ADC or IRC session changes it when the queue is sent. Only
 * raw text has to carry the hub's own message end.
 */
#include "hubs/compose_chat.h"

#include <array>

#include "core/global_state.h"
#include "core/send_buffer.h"
#include "hubs/hub_address.h"
#include "protocol/queued_form.h"
#include "relay/text_conversion.h"

namespace hw {
namespace {

// Text bytes are written while fewer than this many bytes are queued.
constexpr std::uint32_t kComposeBound = 16382;

std::string_view up_to_nul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

void put_raw(SendAppender& out, std::string_view text) {
    for (char byte : text) {
        if (!out.put(byte)) break;
    }
}

// A queue near its bound takes whole characters and whole escapes only, so
// the hub never gets half of either.
void put_chat(SendAppender& out, std::string_view nick, std::string_view text, HubEncoding encoding) {
    out.put('<');
    put_raw(out, nick);
    out.put('>');
    out.put(' ');
    for (std::size_t at = 0; at < text.size();) {
        // The step through the text is the length of the source character, not of what is written:
        // "|" moves `at` by its own length but needs room for the six bytes of "&#124;". With five
        // bytes of room left the loop ends before it, and the closing "|" follows the last whole
        // unit.
        const std::size_t length = TextConversion::character_length(encoding, text.substr(at));
        const std::string_view escape = queued_escape_of(text[at]);
        const std::string_view unit = escape.empty() ? text.substr(at, length) : escape;
        if (out.room() < unit.size()) break;
        put_raw(out, unit);
        at += length;
    }
}

}  // namespace

void compose_chat(const GlobalSettings& settings, Hub& hub, std::string_view text) {
    compose_chat(hub, text, settings.has_option(option::kRaw));
}

void compose_chat(Hub& hub, std::string_view text, bool raw) {
    text = up_to_nul(text);
    // The nick is copied out before the SendLock is taken; raw text needs none.
    std::array<char, decltype(hub.current_nick)::capacity> nick{};
    const std::size_t nick_length = raw ? 0 : hub.current_nick.copy_to(nick.data());

    // Raw text is in the hub's own protocol: an ADC or IRC message ends with a newline.
    const char raw_end = raw && hub_protocol_of(hub.settings.address.str()) != HubProtocol::Nmdc ? '\n' : '|';

    SendLockGuard guard(hub);
    const SendBuffer& queue = guard.buffer();
    // With 16,380 bytes queued, the raw text "abc" adds "ab", which reaches the bound, and then
    // the end byte, making 16,383. A queue of that length is turned away here, and the worker is
    // not woken.
    if (queue.length > kComposeBound) return;
    SendAppender out(guard, kComposeBound);
    if (raw) {
        put_raw(out, text);
        // Raw text that already ends its message gets no second end byte; text cut at the bound
        // gets one in place of what was lost. Empty text leaves the previous command's last byte
        // to be tested, and the test for 0 keeps an empty queue from being read before its start.
        if (out.end() == 0 || queue.bytes[out.end() - 1] != raw_end) out.put_past_bound(raw_end);
    } else {
        std::array<char, decltype(hub.current_nick)::capacity * 5> nick_area;
        put_chat(out, queued_nick(std::string_view(nick.data(), nick_length), nick_area), text,
                 hub_encoding(hub.settings));
        out.put_past_bound('|');
    }
    out.commit();
    // The worker is woken when the guard lets go of the lock, so it finds the command committed
    // and the lock free.
    guard.wake_worker_on_release();
}

bool takes_text_for_all(const Hub& hub, bool raw) {
    // The state is loaded once, so both tests judge the same moment.
    const std::uint32_t state = hub.load_state();
    return (state & hub_state::kConnected) != 0 && hub.settings.has_flag(hub_flag::kSend) &&
           (raw || is_logged_in(state));
}

std::string in_hub_encoding(const TextConversion& conversion, const Hub& hub, std::string_view text,
                            HubEncoding typed) {
    const HubEncoding encoding = hub_encoding(hub.settings);
    return TextConversion::changes(typed, encoding, text) ? conversion.convert(typed, encoding, text)
                                                          : std::string(text);
}

std::size_t compose_chat_for_all(GlobalState& state, const TextConversion& conversion, std::string_view text,
                                 bool raw, HubEncoding typed) {
    std::size_t reached = 0;
    state.hubs.for_each([&](Hub& hub) {
        if (!takes_text_for_all(hub, raw)) return;
        // Converted anew for each hub, as two hubs may differ in encoding. The count below is of
        // hubs that passed the test, even one whose queue was too full to take the text.
        compose_chat(hub, in_hub_encoding(conversion, hub, text, typed), raw);
        ++reached;
    });
    return reached;
}

void send_typed_text(GlobalState& state, const TextConversion& conversion, Hub* chosen, std::string_view text,
                     HubEncoding typed) {
    if (chosen != nullptr)
        compose_chat(state.settings, *chosen, in_hub_encoding(conversion, *chosen, text, typed));
    else
        compose_chat_for_all(state, conversion, text, state.settings.has_option(option::kRaw), typed);
}

}  // namespace hw
