// The ADC session's cost per main-chat line: a received 200-byte BMSG turned
// into a chat event (parse, escapes, sender lookup in a 1,000-user table), and
// the bot's own chat command composed with its escapes.

#include <benchmark/benchmark.h>

#include <string>

#include "adc/message.h"
#include "adc/session.h"
#include "support/bench_figures.h"

namespace hw::adc {
namespace {

// A session logged in on a hub with 1,000 other users.
Session logged_in_session() {
    Session session(LoginSettings{"bot", "", "", "0"}, ClientIdentity(TigerDigest{}));
    SessionOutput out;
    std::string list = "ISUP ADBASE ADTIGR\nISID AAAB\nIINF CT32 NIHub\n";
    for (int user = 0; user < 1000; ++user) {
        std::string sid = "B";
        for (int digit = 0, rest = user; digit < 3; ++digit, rest /= 26)
            sid += static_cast<char>('A' + rest % 26);
        list += "BINF " + sid + " NIuser" + std::to_string(user) + " SS0\n";
    }
    list += "BINF AAAB NIbot\n";
    session.receive(list, out);
    return session;
}

void BM_AdcChatLineReceived(benchmark::State& bench) {
    Session session = logged_in_session();
    const std::string line = "BMSG BKAB " + escape(bench::chat_text(200)) + "\n";
    SessionOutput out;
    for (auto _ : bench) {
        out.events.clear();
        session.receive(line, out);
        benchmark::DoNotOptimize(out.events.data());
    }
}
BENCHMARK(BM_AdcChatLineReceived);

void BM_AdcChatCommandComposed(benchmark::State& bench) {
    Session session = logged_in_session();
    const std::string text = bench::chat_text(200);
    for (auto _ : bench) {
        std::optional<std::string> command = session.chat_command(text);
        benchmark::DoNotOptimize(command->data());
    }
}
BENCHMARK(BM_AdcChatCommandComposed);

}  // namespace
}  // namespace hw::adc
BENCHMARK_MAIN();
