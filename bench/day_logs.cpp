// One day-log entry of a relayed chat line, as the chat intake writes it with
// the default options: to the global log, and to the hub's own log as well.

#include <benchmark/benchmark.h>

#include <string>

#include "console/day_logs.h"
#include "core/defaults.h"
#include "core/global_state.h"
#include "relay/text_conversion.h"
#include "support/fake_clock.h"
#include "support/temp_folder.h"

namespace hw {
namespace {

struct LogSetup {
    LogSetup() {
        apply_defaults(state);
        state.settings.options = state.settings.options.load() | option::kSaveGlobalLog;
        hub.settings.address.assign("hub.example:411");
        hub.prefix.assign("Main");
        logs.build_log_path(hub);
    }
    test::TempFolder folder;
    GlobalState state;
    test::FakeClock clock;
    TextConversion conversion;
    DayLogs logs{state.settings, conversion, folder.path(), clock.local_time()};
    Hub hub;
    const std::string line = "<alice> " + std::string(100, 'x') + "|";
};

void BM_DayLogEntryGlobal(benchmark::State& bench) {
    LogSetup setup;
    for (auto _ : bench) setup.logs.log_received_to_global(setup.hub, setup.line);
}
BENCHMARK(BM_DayLogEntryGlobal);

void BM_DayLogEntryGlobalAndHub(benchmark::State& bench) {
    LogSetup setup;
    setup.hub.settings.flags = hub_flag::kSaveLog;
    for (auto _ : bench) setup.logs.log_received(setup.hub, setup.line);
}
BENCHMARK(BM_DayLogEntryGlobalAndHub);

}  // namespace
}  // namespace hw

BENCHMARK_MAIN();
