#pragma once
// A bridge for tests: zero global state, a recording window, a fake clock, day
// logs in a fresh temporary folder and a word-list cache, wired together.

#include <string_view>

#include "console/day_logs.h"
#include "core/bridge.h"
#include "core/defaults.h"
#include "core/global_state.h"
#include "relay/text_conversion.h"
#include "relay/word_list.h"
#include "support/fake_clock.h"
#include "support/recording_window.h"
#include "support/temp_folder.h"

namespace hw::test {

struct TestBridge {
    TempFolder folder;
    GlobalState state;
    RecordingWindow window{state.logged_in_count};
    FakeClock clock;
    DayLogs logs{state.settings, conversion, folder.path(), clock.local_time()};
    WordListCache word_lists;
    TextConversion conversion;
    Bridge bridge{state, window, clock, logs, word_lists, conversion};

    // A new hub, linked at the end of the hub list.
    Hub& add_hub(std::string_view address, std::string_view prefix = {}) {
        Hub& hub = *state.hubs.create();
        hub.settings.address.assign(address);
        hub.prefix.assign(prefix);
        state.hubs.link_at_tail(hub);
        return hub;
    }
    // Moves the local time and refreshes the date texts, as the window's timer does.
    void set_local_time(const platform::LocalTime& now) {
        clock.set_local_time(now);
        logs.refresh_date_strings(clock.local_time());
    }
};

// A test bridge with the settings as loaded without a settings file.
struct DefaultBridge : TestBridge {
    DefaultBridge() { apply_defaults(state); }
};

}  // namespace hw::test
