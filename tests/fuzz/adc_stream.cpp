// An ADC hub's byte stream, as its data pump receives it: handed to the
// connection's ADC session in reads of a size the input chooses, the session's
// replies queued, its events through the intake, the hub's chat relayed into an
// NMDC hub and an ADC hub. A drop starts a fresh connection, as the worker does.
// The queues stay sound, and what the ADC destination's queue becomes on the
// wire is whole, well-formed ADC: one chat message per queued command, with
// no control byte but TAB.
//
// Input: options, the hubs' flags, the receive size, then the stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "adc/message.h"
#include "adc/session.h"
#include "adc/wire_form.h"
#include "core/send_buffer.h"
#include "hubs/session_link.h"
#include "support/fuzz_bridge.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"

namespace hw {
namespace {

void new_connection(Hub& hub, std::optional<SessionLink>& link) {
    hub.command = WorkerCommand::Run;
    hub.state = hub_state::kConnected;
    {
        SendLockGuard guard(hub);
        clear_queue(guard.buffer());
    }
    link.emplace(std::make_unique<adc::Session>(adc::LoginSettings{"bot", "secret", "", "1"},
                                               adc::ClientIdentity(adc::TigerDigest{})));
    link->greet(hub);
}

// The relay's chat commands leave as one BMSG each, carrying text without a raw newline.
void require_whole_messages(std::string_view queued) {
    std::string wire;
    adc::append_wire_form(wire, queued, "AAAB");
    std::size_t commands = 0;
    for (char byte : queued) commands += byte == '|' ? 1u : 0u;
    std::size_t messages = 0;
    std::string_view rest = wire;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        fuzz::require(newline != std::string_view::npos, "every message ends with a newline");
        const std::string_view line = rest.substr(0, newline);
        fuzz::require(std::none_of(line.begin(), line.end(),
                                   [](char byte) { return static_cast<unsigned char>(byte) < 0x20 && byte != '\t'; }),
                      "no control byte but TAB, which a hub would drop the message for");
        const auto message = adc::parse_message(line);
        fuzz::require(message && message->command == "MSG" && message->positional.size() == 1,
                      "every message is a chat message with one text");
        rest.remove_prefix(newline + 1);
        ++messages;
    }
    fuzz::require(messages == commands, "one message per queued command");
}

}  // namespace
}  // namespace hw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hw;
    fuzz::FuzzInput input(data, size);
    fuzz::FuzzBridge t;
    GlobalSettings& settings = t.state.settings;
    settings.options = (settings.options.load() & ~fuzz::kChosenOptions) | (input.byte() & fuzz::kChosenOptions);
    const std::uint8_t flags = input.byte();
    Hub& hub = t.add_hub("adc://hub.example:1511", "Main", hub_flag::kChecked | (flags & fuzz::kChosenHubFlags),
                         hub_state::kConnected);
    Hub& nmdc = t.add_hub("nmdc.example:411", "Nmdc",
                          hub_flag::kChecked | hub_flag::kSend | hub_flag::kCanFlood, hub_state::kNormalUser);
    Hub& adc = t.add_hub("adc://adc.example:1511", "Adc",
                         hub_flag::kChecked | hub_flag::kSend | ((flags >> 4) & fuzz::kChosenHubFlags),
                         hub_state::kNormalUser);
    t.state.logged_in_count = 2;
    const std::size_t receive_size = std::size_t{input.byte()} * 16 + 1;

    std::optional<SessionLink> link;
    new_connection(hub, link);
    while (!input.empty()) {
        const std::span<char> room = link->room();
        const std::string_view chunk = input.take(std::min(receive_size, room.size()));
        chunk.copy(room.data(), chunk.size());
        link->take_received(t.bridge, hub, chunk.size(), 0);
        fuzz::require_sound_queue(nmdc);
        require_whole_messages(fuzz::require_sound_queue(adc));
        if (hub.command.load() != WorkerCommand::Run) new_connection(hub, link);
        for (Hub* each : {&nmdc, &adc}) {
            SendLockGuard guard(*each);
            if (guard.buffer().length > 8000) clear_queue(guard.buffer());  // the hub reads now and then
        }
    }
    return 0;
}
