// A main-chat line from the bytes a source hub sent to the bytes that leave for
// a destination hub, without sockets: the NMDC command dispatch or the ADC
// session, the chat intake, the relay and, for an ADC destination, the ADC
// form of its queue. NMDC and ADC on either side, so the two kinds can be
// compared: one destination, a 200-byte line, every hub in UTF-8, the console
// on, no day logs.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "adc/message.h"
#include "adc/session.h"
#include "adc/wire_form.h"
#include "core/hub_encoding.h"
#include "core/send_buffer.h"
#include "hubs/session_link.h"
#include "nmdc/command_dispatch.h"
#include "support/bench_figures.h"
#include "support/live_bridge.h"
#include "support/null_window.h"

namespace hw {
namespace {

// Past the first line of the connection, so the sender is not learned as the security bot.
constexpr std::uint32_t kLoggedIn =
    hub_state::kConnected | hub_state::kNormalUser | hub_state::kFirstChatSeen;

void BM_ChatLineFromHubToHub(benchmark::State& bench) {
    const bool adc_source = bench.range(0) != 0;
    const bool adc_destination = bench.range(1) != 0;
    bench::NullWindow window;
    test::LiveBridge live(&window);
    live.state.settings.options.fetch_and(~(option::kSaveGlobalLog | option::kShowEverything));
    live.state.settings.options.fetch_or(option::kUpdateWindow);
    Hub& source = live.add_hub(adc_source ? "adc://source.example:1511" : "source.example:411",
                               hub_flag::kGet | hub_flag::kChecked);
    Hub& destination =
        live.add_hub(adc_destination ? "adc://destination.example:1511" : "destination.example:411",
                     hub_flag::kSend | hub_flag::kCanFlood | hub_flag::kChecked);
    for (Hub* hub : {&source, &destination}) {
        hub->state.store(kLoggedIn);
        hub->current_nick.assign("bot");
        // ADC hubs are UTF-8; so are the NMDC hubs here, so only the protocol differs.
        set_hub_encoding(hub->settings, HubEncoding::Utf8);
    }

    SessionLink link(
        std::make_unique<adc::Session>(adc::LoginSettings{"bot", "", "", "1"}, adc::ClientIdentity(adc::TigerDigest{})));
    const std::string login =
        "ISUP ADBASE ADTIGR\nISID AAAB\nIINF CT32 NIHub\nBINF AAAC NIalice\nBINF AAAB NIbot\n";
    login.copy(link.room().data(), login.size());
    link.take_received(live.bridge, source, login.size(), 0);
    {
        SendLockGuard guard(source);
        clear_queue(guard.buffer());
    }

    const std::string text = bench::chat_text(200);
    const std::string received =
        adc_source ? "BMSG AAAC " + adc::escape(text) + "\n" : "<alice> " + text + "|";
    std::string wire;
    for (auto _ : bench) {
        if (adc_source) {
            received.copy(link.room().data(), received.size());
            link.take_received(live.bridge, source, received.size(), 0);
        } else {
            handle_command(live.bridge, source, received);
        }
        SendLockGuard guard(destination);
        SendBuffer& queue = guard.buffer();
        if (adc_destination) {
            wire.clear();
            adc::append_wire_form(wire, std::string_view(queue.bytes.data(), queue.length), "AAAB");
            benchmark::DoNotOptimize(wire.data());
        }
        drop_sent(queue, queue.length);
    }
    bench.SetLabel(std::string(adc_source ? "ADC" : "NMDC") + " to " + (adc_destination ? "ADC" : "NMDC"));
}
BENCHMARK(BM_ChatLineFromHubToHub)->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
}  // namespace hw

BENCHMARK_MAIN();
