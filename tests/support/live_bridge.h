#pragma once
// A bridge on the real clock and the real network, with the workers it starts,
// for tests and benchmarks against scripted hubs. Default settings; day logs in
// a fresh folder; window calls recorded unless another window is given.
// Destroying it ends every worker first.

#include <chrono>
#include <cstdint>
#include <string>

#include "console/day_logs.h"
#include "core/bridge.h"
#include "core/global_state.h"
#include "hubs/hub_workers.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "relay/text_conversion.h"
#include "relay/word_list.h"
#include "support/recording_window.h"
#include "support/temp_folder.h"

namespace hw::test {

class LiveBridge {
public:
    explicit LiveBridge(WindowOperations* window = nullptr);
    ~LiveBridge();
    LiveBridge(const LiveBridge&) = delete;
    LiveBridge& operator=(const LiveBridge&) = delete;

    // A hub record linked at the tail of the list, with its prefix computed.
    Hub& add_hub(const std::string& address, std::uint32_t flags, const std::string& nick = "bot");
    // The same with an alias of its own (the prefix computed from it).
    Hub& add_aliased_hub(const std::string& address, std::uint32_t flags, const std::string& alias);

    bool wait_for_state(const Hub& hub, std::uint32_t all_of_these,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Unchecks every hub and disconnects the connected ones until no worker runs
    // and every worker thread has finished.
    bool stop_workers(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    TempFolder folder;
    GlobalState state;
    platform::SystemClock clock;
    RecordingWindow window;  // unless another was given
    DayLogs logs;
    WordListCache word_lists;
    TextConversion conversion;
    Bridge bridge;
    platform::SystemNetwork network;
    HubWorkers workers;
};

}  // namespace hw::test
