// relay_line for one 200-byte chat line into one destination, forbidden-word
// test with the default list included: into an empty queue (a new chat
// command), into a queue whose chat command still waits (a merge), behind
// more and more queued bytes, and into a queue at its bound (dropped); and a
// line with accents and euro signs between hubs of equal and of different
// encodings (what the conversion adds).

#include <benchmark/benchmark.h>

#include <string>

#include "core/defaults.h"
#include "core/hub_encoding.h"
#include "core/send_buffer.h"
#include "relay/hub_prefix.h"
#include "relay/relay_line.h"
#include "relay/text_conversion.h"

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
    TextConversion conversion;
    Hub source;
    Hub destination;
    const std::string line = chat_line_of_200_bytes();
};

// Relays the line again and again into the same queue, put back as it was
// before each relay: its length, its closing '|' and the count kept with it.
void relay_into_waiting_queue(benchmark::State& bench, RelaySetup& setup) {
    SendBuffer& queue = setup.destination.send;
    const std::uint32_t waiting = queue.length;
    const ChatRunTally tally = queue.tally;
    for (auto _ : bench) {
        queue.length = waiting;
        if (waiting != 0) queue.bytes[waiting - 1] = '|';
        queue.tally = tally;
        relay_line(setup.state, setup.word_lists, setup.conversion, setup.destination, setup.source, setup.line);
    }
    benchmark::DoNotOptimize(queue.bytes.data());
}

// Queues 200-byte commands, other than chat commands, up to `bytes`.
void queue_commands(RelaySetup& setup, std::uint32_t bytes) {
    const std::string command = "$" + std::string(198, 'x') + "|";
    SendBuffer& queue = setup.destination.send;
    while (queue.length + command.size() <= bytes) {
        command.copy(queue.bytes.data() + queue.length, command.size());
        queue.length += static_cast<std::uint32_t>(command.size());
    }
}

void BM_RelayLineNewCommand(benchmark::State& bench) {
    RelaySetup setup;
    relay_into_waiting_queue(bench, setup);
}
BENCHMARK(BM_RelayLineNewCommand);

void BM_RelayLineMerge(benchmark::State& bench) {
    RelaySetup setup;
    relay_line(setup.state, setup.word_lists, setup.conversion, setup.destination, setup.source, setup.line);
    relay_into_waiting_queue(bench, setup);
}
BENCHMARK(BM_RelayLineMerge);

// A merge into a chat command that waits behind about `range(0)` bytes of
// other commands, as a destination that stopped reading collects them.
void BM_RelayLineMergeBehind(benchmark::State& bench) {
    RelaySetup setup;
    queue_commands(setup, static_cast<std::uint32_t>(bench.range(0)));
    relay_line(setup.state, setup.word_lists, setup.conversion, setup.destination, setup.source, setup.line);
    relay_into_waiting_queue(bench, setup);
}
BENCHMARK(BM_RelayLineMergeBehind)->Arg(0)->Arg(4096)->Arg(15000);

// A queue at its bound: the line is dropped.
void BM_RelayLineIntoFullQueue(benchmark::State& bench) {
    RelaySetup setup;
    queue_commands(setup, 16383 - 16);
    relay_line(setup.state, setup.word_lists, setup.conversion, setup.destination, setup.source, setup.line);
    SendBuffer& queue = setup.destination.send;
    while (queue.length < 16383) queue.bytes[queue.length++] = '|';
    relay_into_waiting_queue(bench, setup);
}
BENCHMARK(BM_RelayLineIntoFullQueue);

// About 200 bytes of Windows-1252 text with an accent or a euro sign in every word.
std::string accented_line_of_200_bytes() {
    std::string line = "<alice> ";
    const std::string words = "caf\xE9 na\xEFve \x80 5 d\xE9j\xE0 vu \xFC" "ber gr\xFC\xDF ";
    while (line.size() < 199) line += words[line.size() % words.size()];
    return line + "|";
}

// Arguments: the source's and the destination's encoding.
void BM_RelayLineAcrossEncodings(benchmark::State& bench) {
    RelaySetup setup;
    const auto from = static_cast<HubEncoding>(bench.range(0));
    const auto to = static_cast<HubEncoding>(bench.range(1));
    set_hub_encoding(setup.source.settings, from);
    set_hub_encoding(setup.destination.settings, to);
    const std::string line = setup.conversion.convert(HubEncoding::Windows1252, from, accented_line_of_200_bytes());
    for (auto _ : bench) {
        clear_queue(setup.destination.send);
        relay_line(setup.state, setup.word_lists, setup.conversion, setup.destination, setup.source, line);
    }
    benchmark::DoNotOptimize(setup.destination.send.bytes.data());
    bench.SetLabel(std::string(encoding_info(from).name) + " to " + std::string(encoding_info(to).name));
}
BENCHMARK(BM_RelayLineAcrossEncodings)
    ->Args({static_cast<int>(HubEncoding::Windows1252), static_cast<int>(HubEncoding::Windows1252)})
    ->Args({static_cast<int>(HubEncoding::Utf8), static_cast<int>(HubEncoding::Utf8)})
    ->Args({static_cast<int>(HubEncoding::Utf8), static_cast<int>(HubEncoding::Windows1252)})
    ->Args({static_cast<int>(HubEncoding::Windows1252), static_cast<int>(HubEncoding::Utf8)})
    ->Args({static_cast<int>(HubEncoding::Windows1250), static_cast<int>(HubEncoding::Iso8859_2)});

}  // namespace
}  // namespace hw

BENCHMARK_MAIN();
