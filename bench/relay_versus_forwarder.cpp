// The relay side by side with a plain byte forwarder: the real executable,
// headless with the default settings (day log on), relays lines from a scripted
// source hub to a scripted destination hub; then socat forwards the same lines
// between two such hubs. Rounds alternate so both share the machine's
// conditions. Not a Google Benchmark: one run per invocation, figures printed.
//
//   hubweaver_bench_relay_versus_forwarder --executable PATH [--socat /usr/bin/socat]
//       [--rate 200] [--seconds 10] [--rounds 3] [--console file|socket] [--wine /usr/bin/wine]
//
// With --wine the executable is the Windows build, run through that Wine loader.
//
// CPU time is the scheduler's account of every thread of the bridge's or
// socat's process while the lines flow (the scripted hubs run in this program
// and are not counted), divided by the lines delivered. Latency runs from the
// source hub's send to the destination hub's receipt. The bridge's console
// lines go to a file, or with `--console socket` into a local stream socket
// this program reads, as a service's output reaches the system journal.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/records.h"
#include "platform/socket.h"
#include "support/bench_figures.h"
#include "support/child_process.h"
#include "support/scripted_hub.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string executable;
    std::string socat = "/usr/bin/socat";
    std::string wine;  // empty: the executable runs as it is
    double rate = 200;
    double seconds = 10;
    int rounds = 3;
    bool console_to_socket = false;
};

// The read end of a local stream socket whose other end is a child's standard
// output, drained by a thread of its own until the child closes it.
class ConsoleReader {
public:
    ConsoleReader() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        read_end_ = ends[0];
        write_end_ = ends[1];
        reader_ = std::thread([this] {
            char buffer[65536];
            while (::read(read_end_, buffer, sizeof buffer) > 0) {
            }
        });
    }
    ~ConsoleReader() {
        close_write_end();
        if (reader_.joinable()) reader_.join();
        if (read_end_ >= 0) ::close(read_end_);
    }
    ConsoleReader(const ConsoleReader&) = delete;
    ConsoleReader& operator=(const ConsoleReader&) = delete;

    int write_end() const { return write_end_; }
    // Once the child holds its copy, so the reader sees the end when the child ends.
    void close_write_end() {
        if (write_end_ >= 0) ::close(write_end_);
        write_end_ = -1;
    }

private:
    int read_end_ = -1;
    int write_end_ = -1;
    std::thread reader_;
};

struct RoundResult {
    std::size_t delivered = 0;
    std::size_t sent = 0;
    double cpu_us_per_line = 0;
    double p50_ms = 0;
    double p99_ms = 0;
};

enum class Carrier { Bridge, Socat };

const char* name_of(Carrier carrier) {
    return carrier == Carrier::Bridge ? "bridge" : "socat";
}

// One round: a source and a destination hub, the carrier between them, the lines.
std::optional<RoundResult> run_round(const Options& options, Carrier carrier) {
    const auto lines = static_cast<std::size_t>(options.rate * options.seconds);
    std::vector<Clock::time_point> sent_at(lines);
    std::vector<bool> arrived(lines);
    std::mutex receipts_lock;
    std::vector<double> latencies_ms;

    test::HubScript source_script = test::login_script("Source");
    source_script.broadcast_chat = false;
    test::ScriptedHub source(std::move(source_script));
    test::HubScript destination_script = test::login_script("Destination", [&](std::size_t,
                                                                               std::string_view command) {
        const auto now = Clock::now();
        std::lock_guard guard(receipts_lock);
        for (std::size_t number : bench::line_numbers(command)) {
            if (number >= lines || arrived[number]) continue;
            arrived[number] = true;
            latencies_ms.push_back(std::chrono::duration<double, std::milli>(now - sent_at[number]).count());
        }
        return std::string();
    });
    destination_script.broadcast_chat = false;
    test::ScriptedHub destination(std::move(destination_script));

    test::TempFolder folder;
    std::optional<ConsoleReader> console_reader;
    if (carrier == Carrier::Bridge && options.console_to_socket) console_reader.emplace();
    pid_t pid = -1;
    bool ready = false;
    if (carrier == Carrier::Bridge) {
        bench::write_bridge_settings(folder.path().string(),
                                     {{source.address(), "Source", hub_flag::kGet | hub_flag::kChecked},
                                      {destination.address(), "Destination",
                                       hub_flag::kSend | hub_flag::kCanFlood | hub_flag::kChecked}},
                                     "bot");
        std::vector<std::string> arguments = {"--headless", "--dir", folder.path().string()};
        std::string program = options.executable;
        if (!options.wine.empty()) {
            // Wine's drive Z: is the root.
            arguments = {options.executable, "--headless", "--dir", "Z:" + folder.path().string()};
            program = options.wine;
        }
        if (console_reader) {
            pid = test::spawn_with_console(program, arguments, console_reader->write_end(), folder.file("output.txt"));
            console_reader->close_write_end();
        } else {
            pid = test::spawn_with_output(program, arguments, folder.file("output.txt"));
        }
        ready = pid > 0 && source.wait_for_received(0, "$MyINFO $ALL bot ", std::chrono::seconds(30)) &&
                destination.wait_for_received(0, "$MyINFO $ALL bot ", std::chrono::seconds(30));
    } else {
        pid = test::spawn_with_output(options.socat,
                                      {"TCP:" + source.address(), "TCP:" + destination.address()},
                                      folder.file("output.txt"));
        ready = pid > 0 && source.wait_for_connections(1, std::chrono::seconds(30)) &&
                destination.wait_for_connections(1, std::chrono::seconds(30));
    }
    if (!ready) {
        std::fprintf(stderr, "%s did not connect to both hubs: %s\n", name_of(carrier),
                     test::read_file_bytes(folder.file("output.txt")).c_str());
        if (pid > 0) test::stop_within(pid, std::chrono::seconds(10));
        return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the login's replies settle

    const std::uint64_t cpu_before = bench::thread_cpu_ns(pid);
    const auto start = Clock::now();
    for (std::size_t number = 0; number < lines; ++number) {
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(number) / options.rate)));
        const std::string line =
            bench::numbered_line("alice", number, "says something of the usual length here");
        {
            std::lock_guard guard(receipts_lock);
            sent_at[number] = Clock::now();
        }
        source.broadcast(line);
    }
    test::wait_until(
        [&] {
            std::lock_guard guard(receipts_lock);
            return latencies_ms.size() >= lines;
        },
        std::chrono::seconds(10));
    const std::uint64_t cpu = bench::thread_cpu_ns(pid) - cpu_before;
    test::stop_within(pid, std::chrono::seconds(10));

    std::lock_guard guard(receipts_lock);
    RoundResult result;
    result.sent = lines;
    result.delivered = latencies_ms.size();
    result.cpu_us_per_line =
        result.delivered == 0 ? 0 : static_cast<double>(cpu) / 1000.0 / static_cast<double>(result.delivered);
    result.p50_ms = bench::percentile(latencies_ms, 0.50);
    result.p99_ms = bench::percentile(latencies_ms, 0.99);
    return result;
}

double median_of(const std::vector<RoundResult>& results, double RoundResult::*field) {
    std::vector<double> values;
    for (const RoundResult& result : results) values.push_back(result.*field);
    return bench::percentile(values, 0.5);
}

int run(const Options& options) {
    std::printf("relay versus forwarder: %.0f lines/s for %.0f s, %d rounds, the bridge's console to a %s\n",
                options.rate, options.seconds, options.rounds, options.console_to_socket ? "socket" : "file");
    std::printf("%6s %-7s %10s %13s %8s %8s\n", "round", "carrier", "delivered", "CPU us/line", "p50 ms",
                "p99 ms");
    std::vector<RoundResult> bridge_results;
    std::vector<RoundResult> socat_results;
    for (int round = 1; round <= options.rounds; ++round) {
        for (Carrier carrier : {Carrier::Bridge, Carrier::Socat}) {
            const std::optional<RoundResult> result = run_round(options, carrier);
            if (!result) return 1;
            std::printf("%6d %-7s %4zu/%-5zu %13.1f %8.3f %8.3f\n", round, name_of(carrier),
                        result->delivered, result->sent, result->cpu_us_per_line, result->p50_ms,
                        result->p99_ms);
            std::fflush(stdout);
            (carrier == Carrier::Bridge ? bridge_results : socat_results).push_back(*result);
        }
    }
    const double bridge_cpu = median_of(bridge_results, &RoundResult::cpu_us_per_line);
    const double socat_cpu = median_of(socat_results, &RoundResult::cpu_us_per_line);
    const double bridge_p50 = median_of(bridge_results, &RoundResult::p50_ms);
    const double socat_p50 = median_of(socat_results, &RoundResult::p50_ms);
    std::printf("\nmedians of the rounds:\n");
    std::printf("  CPU per line: bridge %.1f us, socat %.1f us: ratio %.2f (goal: at most 1.5)\n", bridge_cpu,
                socat_cpu, socat_cpu > 0 ? bridge_cpu / socat_cpu : 0.0);
    std::printf("  latency p50:  bridge %.3f ms, socat %.3f ms: ratio %.2f (goal: at most 1.25)\n",
                bridge_p50, socat_p50, socat_p50 > 0 ? bridge_p50 / socat_p50 : 0.0);
    return 0;
}

}  // namespace
}  // namespace hw

int main(int argc, char** argv) {
    hw::Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--executable") {
            options.executable = value;
        } else if (name == "--socat") {
            options.socat = value;
        } else if (name == "--wine") {
            options.wine = value;
        } else if (name == "--rate") {
            options.rate = std::atof(value);
        } else if (name == "--seconds") {
            options.seconds = std::atof(value);
        } else if (name == "--rounds") {
            options.rounds = std::atoi(value);
        } else if (name == "--console" && (std::string(value) == "file" || std::string(value) == "socket")) {
            options.console_to_socket = std::string(value) == "socket";
        } else {
            std::fprintf(stderr, "unknown option %s\n", name.c_str());
            return 2;
        }
    }
    if (options.executable.empty() || argc % 2 == 0 || options.rate <= 0 || options.seconds <= 0 ||
        options.rounds < 1) {
        std::fprintf(stderr,
                     "usage: %s --executable PATH [--socat /usr/bin/socat] [--rate 200] [--seconds 10] "
                     "[--rounds 3] [--console file|socket] [--wine /usr/bin/wine]\n",
                     argv[0]);
        return 2;
    }
    hw::platform::raise_descriptor_limit();
    return hw::run(options);
}
