// A main-chat line from the bytes a source hub sent to the bytes that leave for
// a destination hub, without sockets: the NMDC command dispatch or the ADC or
// IRC session, the chat intake, the relay and, for an ADC destination, the ADC
// form of its queue. NMDC, ADC or an IRC channel as the source, NMDC or ADC as
// the destination, so the kinds can be compared: one destination, a 200-byte
// line, every hub in UTF-8, the console on, no day logs.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "adc/message.h"
#include "adc/session.h"
#include "adc/wire_form.h"
#include "core/hub_encoding.h"
#include "core/send_buffer.h"
#include "hubs/session_link.h"
#include "irc/session.h"
#include "nmdc/command_dispatch.h"
#include "nmdc/listed_users.h"
#include "support/bench_figures.h"
#include "support/live_bridge.h"
#include "support/null_window.h"

namespace hw {
namespace {

// Past the first line of the connection, so the sender is not learned as the security bot.
constexpr std::uint32_t kLoggedIn =
    hub_state::kConnected | hub_state::kNormalUser | hub_state::kFirstChatSeen;

enum class Source { Nmdc, Adc, Irc };
constexpr const char* kSourceNames[] = {"NMDC", "ADC", "IRC"};
constexpr const char* kSourceAddresses[] = {"source.example:411", "adc://source.example:1511",
                                            "irc://source.example/#chat"};

// The session of an ADC or IRC source, logged in, with what its hub sends for one line.
struct SourceSession {
    std::unique_ptr<LineSession> session;
    std::string login;
    std::string line;
};

SourceSession source_session(Source kind, const std::string& text) {
    if (kind == Source::Irc) {
        return {std::make_unique<irc::Session>(irc::LoginSettings{"bot", "", "#chat", "", "Hubweaver", true}),
                ":s CAP * LS :\r\n:s 001 bot :Welcome\r\n:bot!~bot@h JOIN #chat\r\n:s 353 bot = #chat :bot alice\r\n"
                ":s 366 bot #chat :End\r\n",
                ":alice!~alice@h PRIVMSG #chat :" + text + "\r\n"};
    }
    return {std::make_unique<adc::Session>(adc::LoginSettings{"bot", "", "", "1"}, adc::ClientIdentity(adc::TigerDigest{})),
            "ISUP ADBASE ADTIGR\nISID AAAB\nIINF CT32 NIHub\nBINF AAAC NIalice\nBINF AAAB NIbot\n",
            "BMSG AAAC " + adc::escape(text) + "\n"};
}

void BM_ChatLineFromHubToHub(benchmark::State& bench) {
    const auto source_kind = static_cast<Source>(bench.range(0));
    const bool adc_destination = bench.range(1) != 0;
    bench::NullWindow window;
    test::LiveBridge live(&window);
    live.state.settings.options.fetch_and(~(option::kSaveGlobalLog | option::kShowEverything));
    live.state.settings.options.fetch_or(option::kUpdateWindow);
    Hub& source = live.add_hub(kSourceAddresses[bench.range(0)], hub_flag::kGet | hub_flag::kChecked);
    Hub& destination =
        live.add_hub(adc_destination ? "adc://destination.example:1511" : "destination.example:411",
                     hub_flag::kSend | hub_flag::kCanFlood | hub_flag::kChecked);
    for (Hub* hub : {&source, &destination}) {
        hub->state.store(kLoggedIn);
        hub->current_nick.assign("bot");
        // ADC hubs are UTF-8; so are the NMDC and IRC hubs here, so only the protocol differs.
        set_hub_encoding(hub->settings, HubEncoding::Utf8);
    }

    const std::string text = bench::chat_text(200);
    SourceSession from = source_session(source_kind, text);
    SessionLink link(std::move(from.session));
    from.login.copy(link.room().data(), from.login.size());
    link.take_received(live.bridge, source, from.login.size(), 0);
    {
        SendLockGuard guard(source);
        clear_queue(guard.buffer());
    }
    const std::string nmdc_line = "<alice> " + text + "|";

    std::string wire;
    ListedUsers users;
    for (auto _ : bench) {
        if (source_kind == Source::Nmdc) {
            handle_command(live.bridge, source, users, nmdc_line);
        } else {
            from.line.copy(link.room().data(), from.line.size());
            link.take_received(live.bridge, source, from.line.size(), 0);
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
    bench.SetLabel(std::string(kSourceNames[bench.range(0)]) + " to " + (adc_destination ? "ADC" : "NMDC"));
}
BENCHMARK(BM_ChatLineFromHubToHub)->ArgsProduct({{0, 1, 2}, {0, 1}});

}  // namespace
}  // namespace hw

BENCHMARK_MAIN();
