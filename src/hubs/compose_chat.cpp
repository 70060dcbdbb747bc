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

void put_chat(SendAppender& out, std::string_view nick, std::string_view text) {
    out.put('<');
    put_raw(out, nick);
    out.put('>');
    out.put(' ');
    for (char byte : text) {
        if (!out.has_room()) break;
        const std::string_view escape = queued_escape_of(byte);
        if (escape.empty()) {
            out.put(byte);
        } else {
            put_raw(out, escape);
        }
    }
}

}  // namespace

void compose_chat(const GlobalSettings& settings, Hub& hub, std::string_view text) {
    compose_chat(hub, text, settings.has_option(option::kRaw));
}

void compose_chat(Hub& hub, std::string_view text, bool raw) {
    text = up_to_nul(text);
    std::array<char, decltype(hub.current_nick)::capacity> nick{};
    const std::size_t nick_length = raw ? 0 : hub.current_nick.copy_to(nick.data());

    // Raw text is in the hub's own protocol: an ADC or IRC message ends with a newline.
    const char raw_end = raw && hub_protocol_of(hub.settings.address.str()) != HubProtocol::Nmdc ? '\n' : '|';

    SendLockGuard guard(hub);
    const SendBuffer& queue = guard.buffer();
    if (queue.length > kComposeBound) return;
    SendAppender out(guard, kComposeBound);
    if (raw) {
        put_raw(out, text);
        if (out.end() == 0 || queue.bytes[out.end() - 1] != raw_end) out.put_past_bound(raw_end);
    } else {
        put_chat(out, std::string_view(nick.data(), nick_length), text);
        out.put_past_bound('|');
    }
    out.commit();
    guard.wake_worker_on_release();
}

bool takes_text_for_all(const Hub& hub, bool raw) {
    const std::uint32_t state = hub.load_state();
    return (state & hub_state::kConnected) != 0 && hub.settings.has_flag(hub_flag::kSend) &&
           (raw || is_logged_in(state));
}

std::string in_hub_encoding(const TextConversion& conversion, const Hub& hub, std::string_view text) {
    const HubEncoding encoding = hub_encoding(hub.settings);
    return encoding == HubEncoding::Windows1252 ? std::string(text)
                                                : conversion.convert(HubEncoding::Windows1252, encoding, text);
}

std::size_t compose_chat_for_all(GlobalState& state, const TextConversion& conversion, std::string_view text,
                                 bool raw) {
    std::size_t reached = 0;
    state.hubs.for_each([&](Hub& hub) {
        if (!takes_text_for_all(hub, raw)) return;
        compose_chat(hub, in_hub_encoding(conversion, hub, text), raw);
        ++reached;
    });
    return reached;
}

}  // namespace hw
