// relay_line for one 200-byte chat line into one destination, forbidden-word
// test with the default list included: into an empty queue (a new chat
// command) and into a queue whose chat command still waits (a merge).

#include <benchmark/benchmark.h>

#include <string>

#include "core/defaults.h"
#include "relay/hub_prefix.h"
#include "relay/relay_line.h"

namespace hw {
namespace {

std::string chat_line_of_200_bytes() {
    std::string line = "<alice> ";
    const std::string words = "the quick brown fox jumps over the lazy dog ";
    while (line.size() < 199) line += words[line.size() % words.size()];
    return line + "|";
}

struct RelaySetup {
    RelaySetup() {
        apply_defaults(state);
        source.settings.alias.assign("Main");
        compute_hub_prefix(state.settings, source);
        destination.current_nick.assign("bot");
    }
    GlobalState state;
    WordListCache word_lists;
    Hub source;
    Hub destination;
    const std::string line = chat_line_of_200_bytes();
};

void BM_RelayLineNewCommand(benchmark::State& bench) {
    RelaySetup setup;
    for (auto _ : bench) {
        setup.destination.send.length = 0;
        relay_line(setup.state, setup.word_lists, setup.destination, setup.source, setup.line);
    }
    benchmark::DoNotOptimize(setup.destination.send.bytes.data());
}
BENCHMARK(BM_RelayLineNewCommand);

void BM_RelayLineMerge(benchmark::State& bench) {
    RelaySetup setup;
    relay_line(setup.state, setup.word_lists, setup.destination, setup.source, setup.line);
    const std::uint32_t waiting = setup.destination.send.length;
    for (auto _ : bench) {
        setup.destination.send.length = waiting;
        setup.destination.send.bytes[waiting - 1] = '|';
        relay_line(setup.state, setup.word_lists, setup.destination, setup.source, setup.line);
    }
    benchmark::DoNotOptimize(setup.destination.send.bytes.data());
}
BENCHMARK(BM_RelayLineMerge);

}  // namespace
}  // namespace hw

BENCHMARK_MAIN();
