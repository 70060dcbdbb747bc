#pragma once
// A bridge for the harnesses, made afresh for every input: its own state, a
// window that checks every console line it is given, a clock that stands
// still, day logs aimed at a folder that is never written (the harnesses leave
// the logs off, so nothing grows from input to input) and a word-list cache.

#include <cstdint>
#include <string_view>

#include "console/day_logs.h"
#include "console/window_operations.h"
#include "core/bridge.h"
#include "core/global_state.h"
#include "relay/text_conversion.h"
#include "relay/word_list.h"
#include "support/fake_clock.h"

namespace hw::fuzz {

// Checks that a console line never exceeds its area; shows nothing.
class ConsoleLineCheck final : public WindowOperations {
public:
    void set_status_text(const Hub&, std::string_view) override {}
    void append_console_text(std::string_view text) override;
    void add_to_hub_selector(Hub&, std::string_view) override {}
    void remove_from_hub_selector(const Hub&) override {}
    void uncheck_hub_item(Hub&) override {}
    void ignored_nicks_changed(const Hub&) override {}
    void update_title() override {}
};

// What the byte-stream harnesses let the input choose: these options, and
// these flags of each hub.
inline constexpr std::uint32_t kChosenOptions =
    option::kShowEverything | option::kFilterKicks | option::kIgnoreHubSecurity | option::kUpdateWindow;
inline constexpr std::uint32_t kChosenHubFlags =
    hub_flag::kGet | hub_flag::kSend | hub_flag::kCanFlood | hub_flag::kCanSpam;

struct FuzzBridge {
    // The defaults, with every day log off.
    FuzzBridge();

    // A hub linked at the end of the list, with its prefix computed.
    Hub& add_hub(std::string_view address, std::string_view alias, std::uint32_t flags, std::uint32_t state);

    GlobalState state;
    ConsoleLineCheck window;
    test::FakeClock clock;
    DayLogs logs;
    WordListCache word_lists;
    TextConversion conversion;
    Bridge bridge{state, window, clock, logs, word_lists, conversion};
};

}  // namespace hw::fuzz
