// One hub's byte stream, as its data pump receives it: cut into commands by the
// receive buffer and handed to the command dispatch one by one, the hub's state
// carried from command to command, its chat relayed into two other hubs (one
// that reads a little after each receive, one that never reads). A command to
// drop the connection starts a fresh one, as the worker does.
//
// Input: options, the hubs' flags, the receive size, how much the reading hub
// reads per receive, then the stream.

#include <cstddef>
#include <cstdint>

#include "core/send_buffer.h"
#include "hubs/receive_buffer.h"
#include "nmdc/command_dispatch.h"
#include "nmdc/listed_users.h"
#include "support/fuzz_bridge.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"

namespace hw {
namespace {

void read_some(Hub& hub, std::uint32_t count) {
    SendLockGuard guard(hub);
    drop_sent(guard.buffer(), count);
}

// What the worker does when a connection ends and the next one opens.
void reconnect(Hub& hub, ReceiveBuffer& received) {
    hub.command = WorkerCommand::Run;
    hub.state = hub_state::kConnected;
    SendLockGuard guard(hub);
    clear_queue(guard.buffer());
    received.clear();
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
    Hub& hub = t.add_hub("hub.example:411", "Main", hub_flag::kChecked | (flags & fuzz::kChosenHubFlags), hub_state::kConnected);
    Hub& reader = t.add_hub("reader.example:411", "Read", hub_flag::kChecked | hub_flag::kSend | ((flags >> 4) & fuzz::kChosenHubFlags),
                            hub_state::kNormalUser);
    Hub& stalled = t.add_hub("stalled.example:411", "Stall", hub_flag::kChecked | hub_flag::kSend | hub_flag::kCanFlood,
                             hub_state::kNormalUser);
    t.state.logged_in_count = 2;
    const std::size_t receive_size = std::size_t{input.byte()} * 4 + 1;
    const std::uint32_t read_per_receive = input.byte() * 8u;

    ReceiveBuffer received;
    ListedUsers users;
    while (!input.empty()) {
        const std::span<char> room = received.room();
        const std::string_view chunk = input.take(std::min(receive_size, room.size()));
        chunk.copy(room.data(), chunk.size());
        received.add(chunk.size(), [&](std::string_view command) {
            handle_command(t.bridge, hub, users, command);
            for (Hub* each : {&hub, &reader, &stalled}) fuzz::require_sound_queue(*each);
            return hub.command.load() == WorkerCommand::Run;  // as the data pump: a drop ends the handing over
        });
        if (hub.command.load() != WorkerCommand::Run) reconnect(hub, received);
        read_some(reader, read_per_receive);
        read_some(hub, read_per_receive);
    }
    return 0;
}
