// The bridge end to end: real hub workers on loopback sockets against scripted
// hubs. Not a Google Benchmark: one run per invocation, figures printed.
//
//   hubweaver_bench_end_to_end relay  SOURCES DESTINATIONS LINES_PER_SECOND SECONDS [tls|adc]
//       lines spread over the source hubs at the given rate; every destination
//       may be flooded; with "tls" every hub is reached over TLS (a TLS
//       listener in front of each scripted hub); with "adc" every hub is a
//       scripted ADC hub. Reports the relay latency from the source hub's send to
//       the destination hub's receipt (p50, p99), lines delivered per second,
//       worker CPU time per delivered line and peak RSS.
//   hubweaver_bench_end_to_end idle   HUBS SECONDS [adc]
//       HUBS connected idle hubs (scripted ADC hubs with "adc"); worker CPU
//       time as a share of one core.
//   hubweaver_bench_end_to_end memory CONFIGURED CONNECTED
//       CONFIGURED hub records of which CONNECTED are connected; peak RSS.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adc/message.h"
#include "hubs/hub_workers.h"
#include "platform/socket.h"
#include "relay/hub_prefix.h"
#include "support/bench_figures.h"
#include "support/live_bridge.h"
#include "support/null_window.h"
#include "support/scripted_adc_hub.h"
#include "support/scripted_hub.h"
#include "support/tls_front_end.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using Clock = std::chrono::steady_clock;

// The bridge as --headless builds it, with the default settings, day logs in a
// temporary folder and no window; never destroyed (the program ends with its
// workers running).
test::LiveBridge& new_bridge() { return *new test::LiveBridge(new bench::NullWindow); }

Hub& add_hub(test::LiveBridge& bench, const std::string& address, std::uint32_t flags, const std::string& alias) {
    Hub& hub = bench.add_hub(address, flags);
    hub.settings.alias.assign(alias);
    compute_hub_prefix(bench.state.settings, hub);
    return hub;
}

bool all_started_hubs_reach(test::LiveBridge& bench, std::uint32_t state_bits) {
    return test::wait_until(
        [&] {
            bool reached = true;
            bench.state.hubs.for_each([&](Hub& hub) {
                if (hub.settings.has_flag(hub_flag::kChecked) && (hub.load_state() & state_bits) == 0) reached = false;
            });
            return reached;
        },
        std::chrono::seconds(30));
}

// CPU time in nanoseconds of every hub worker thread alive now.
std::uint64_t worker_cpu_ns() { return bench::thread_cpu_ns(0, kWorkerThreadName); }

long peak_rss_kb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

enum class Transport { Plain, Tls, Adc };

Transport transport_named(int argc, char** argv, int index) {
    const std::string name = argc > index ? argv[index] : "";
    return name == "tls" ? Transport::Tls : name == "adc" ? Transport::Adc : Transport::Plain;
}

// The scripted ADC hubs do not send the bot's chat back to it, as the NMDC ones here do not.
test::HubScript adc_script(test::HubResponder more = {}) {
    test::AdcHubPlan plan;
    plan.echo_chat = false;
    return test::adc_login_script(plan, std::move(more));
}

int run_relay(int sources, int destinations, double rate, double seconds, Transport transport) {
    const bool tls = transport == Transport::Tls;
    const bool adc = transport == Transport::Adc;
    const auto lines = static_cast<std::size_t>(rate * seconds);
    std::vector<Clock::time_point> sent_at(lines);
    std::mutex receipts_lock;
    std::vector<double> latencies_us;
    latencies_us.reserve(lines * static_cast<std::size_t>(destinations));

    std::vector<std::unique_ptr<test::ScriptedHub>> source_hubs;
    std::vector<std::unique_ptr<test::ScriptedHub>> destination_hubs;
    test::LiveBridge& bench = new_bridge();
    // Over TLS, each hub is reached through a TLS listener of its own.
    std::unique_ptr<test::TestCertificate> certificate = tls ? std::make_unique<test::TestCertificate>() : nullptr;
    std::vector<std::unique_ptr<test::TlsFrontEnd>> tls_fronts;
    const auto address_of = [&](const test::ScriptedHub& hub) {
        if (adc) return "adc://" + hub.address();
        if (!tls) return hub.address();
        tls_fronts.push_back(std::make_unique<test::TlsFrontEnd>(*certificate, hub.port()));
        return tls_fronts.back()->address();
    };
    for (int i = 0; i < sources; ++i) {
        source_hubs.push_back(std::make_unique<test::ScriptedHub>(adc ? adc_script()
                                                                      : test::login_script("S" + std::to_string(i))));
        add_hub(bench, address_of(*source_hubs.back()), hub_flag::kGet | hub_flag::kChecked, "S" + std::to_string(i));
    }
    for (int i = 0; i < destinations; ++i) {
        const auto take_receipt = [&](std::size_t, std::string_view command) {
            const auto now = Clock::now();
            // An ADC message's spaces are escaped.
            const std::string text = adc ? adc::unescape(command.substr(0, command.find('\n'))).value_or("")
                                         : std::string(command);
            std::lock_guard guard(receipts_lock);
            for (std::size_t seq : bench::line_numbers(text)) {
                if (seq < lines) latencies_us.push_back(std::chrono::duration<double, std::micro>(now - sent_at[seq]).count());
            }
            return std::string();
        };
        test::HubScript script = adc ? adc_script(take_receipt) : test::login_script("D" + std::to_string(i), take_receipt);
        script.broadcast_chat = false;
        destination_hubs.push_back(std::make_unique<test::ScriptedHub>(std::move(script)));
        add_hub(bench, address_of(*destination_hubs.back()), hub_flag::kSend | hub_flag::kCanFlood | hub_flag::kChecked,
                "D" + std::to_string(i));
    }
    bench.workers.connect_all_checked();
    if (!all_started_hubs_reach(bench, hub_state::kLoggedInMask)) {
        std::fprintf(stderr, "not every hub logged in\n");
        std::_Exit(1);
    }

    if (adc) {
        for (auto& source : source_hubs) source->broadcast("BINF AAAD NIalice\n");
    }
    const std::uint64_t cpu_before = worker_cpu_ns();
    const auto start = Clock::now();
    for (std::size_t seq = 0; seq < lines; ++seq) {
        const auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(static_cast<double>(seq) / rate));
        std::this_thread::sleep_until(due);
        std::string line = bench::numbered_line("alice", seq, "of the run");
        if (adc) line = "BMSG AAAD " + adc::escape(line.substr(8, line.size() - 9)) + "\n";
        {
            std::lock_guard guard(receipts_lock);
            sent_at[seq] = Clock::now();
        }
        source_hubs[seq % static_cast<std::size_t>(sources)]->broadcast(line);
    }
    const std::size_t expected = lines * static_cast<std::size_t>(destinations);
    test::wait_until(
        [&] {
            std::lock_guard guard(receipts_lock);
            return latencies_us.size() >= expected;
        },
        std::chrono::seconds(10));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const std::uint64_t cpu = worker_cpu_ns() - cpu_before;

    std::lock_guard guard(receipts_lock);
    std::printf("relay: %d sources, %d destinations, %.0f lines/s offered for %.1f s%s\n", sources, destinations,
                rate, seconds, tls ? ", over TLS" : adc ? ", ADC hubs" : "");
    std::printf("  delivered %zu of %zu lines (%.0f lines/s)\n", latencies_us.size(), expected,
                static_cast<double>(latencies_us.size()) / elapsed);
    std::printf("  latency p50 %.0f us, p99 %.0f us\n", bench::percentile(latencies_us, 0.50), bench::percentile(latencies_us, 0.99));
    std::printf("  worker CPU %.1f us per delivered line\n",
                latencies_us.empty() ? 0.0 : static_cast<double>(cpu) / 1000.0 / static_cast<double>(latencies_us.size()));
    std::printf("  peak RSS %ld kB\n", peak_rss_kb());
    std::fflush(stdout);
    std::_Exit(0);  // workers are never waited for
}

// `configured` hub records, the first `connected` of them checked and connected
// to one scripted hub (which takes any number of connections).
void connect_hubs(int configured, int connected, test::ScriptedHub& hub, bool adc = false) {
    test::LiveBridge& bench = new_bridge();
    for (int i = 0; i < configured; ++i) {
        add_hub(bench, i < connected ? (adc ? "adc://" : "") + hub.address() : "10.0.0." + std::to_string(i % 250),
                i < connected ? hub_flag::kChecked : 0, "H" + std::to_string(i));
    }
    bench.workers.connect_all_checked();
    if (!all_started_hubs_reach(bench, hub_state::kConnected)) {
        std::fprintf(stderr, "not every hub connected\n");
        std::_Exit(1);
    }
}

int run_idle(int hubs, double seconds, bool adc) {
    test::HubScript script = adc ? adc_script() : test::login_script("Idle");
    script.broadcast_chat = false;
    auto* hub = new test::ScriptedHub(std::move(script));
    connect_hubs(hubs, hubs, *hub, adc);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // logins settle
    const std::uint64_t before = worker_cpu_ns();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double elapsed_ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    const double share = static_cast<double>(worker_cpu_ns() - before) / elapsed_ns;
    std::printf("idle: %d connected %shubs for %.1f s: workers use %.3f%% of one core\n", hubs, adc ? "ADC " : "",
                seconds, share * 100.0);
    std::fflush(stdout);
    std::_Exit(0);
}

int run_memory(int configured, int connected) {
    auto* hub = new test::ScriptedHub(test::login_script("Memory"));
    connect_hubs(configured, connected, *hub);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("memory: %d configured hubs, %d connected: peak RSS %ld kB\n", configured, connected, peak_rss_kb());
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace
}  // namespace hw

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    auto number = [&](int index, double fallback) { return argc > index ? std::atof(argv[index]) : fallback; };
    hw::platform::raise_descriptor_limit();
    if (mode == "relay") {
        return hw::run_relay(static_cast<int>(number(2, 1)), static_cast<int>(number(3, 1)), number(4, 100), number(5, 5),
                             hw::transport_named(argc, argv, 6));
    }
    if (mode == "idle") {
        return hw::run_idle(static_cast<int>(number(2, 100)), number(3, 10),
                            hw::transport_named(argc, argv, 4) == hw::Transport::Adc);
    }
    if (mode == "memory") return hw::run_memory(static_cast<int>(number(2, 1000)), static_cast<int>(number(3, 100)));
    std::fprintf(stderr,
                 "usage: %s relay SOURCES DESTINATIONS LINES_PER_SECOND SECONDS [tls|adc]\n"
                 "       %s idle HUBS SECONDS [adc]\n"
                 "       %s memory CONFIGURED CONNECTED\n",
                 argv[0], argv[0], argv[0]);
    return 2;
}
