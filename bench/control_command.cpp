// How fast a command is answered by a running headless bridge: the whole
// command as a user runs it (a new process that connects to the control socket,
// sends its request and prints the reply), and the request alone over the
// socket. The bridge relays between scripted hubs meanwhile.
//
//   hubweaver_bench_control_command --executable PATH [--commands 200] [--hubs 10]

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/control_client.h"
#include "control/control_server.h"
#include "core/records.h"
#include "support/bench_figures.h"
#include "support/child_process.h"
#include "support/scripted_hub.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace hw {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds each of `count` runs of `once` took.
std::vector<double> timed(int count, const std::function<bool()>& once) {
    std::vector<double> times;
    for (int k = 0; k < count; ++k) {
        const auto start = Clock::now();
        // The first failure ends the whole program, so a returned vector holds exactly `count`
        // times and no failed run distorts the figures.
        if (!once()) {
            std::fprintf(stderr, "a command failed\n");
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return times;
}

// Percentiles are given as fractions, so 0.5 is the median and 1.0 the slowest run.
void report(const char* what, const std::vector<double>& times) {
    std::printf("%-44s median %7.2f ms   p90 %7.2f ms   max %7.2f ms\n", what, bench::percentile(times, 0.5),
                bench::percentile(times, 0.9), bench::percentile(times, 1.0));
}

// Sets up the hubs, the settings and a bridge process, then times one kind of request or command
// after another against that same bridge. Returns 1 when the settings cannot be written or the
// control socket does not appear.
int run(const std::string& executable, int commands, int hubs) {
    std::vector<std::unique_ptr<test::ScriptedHub>> scripted;
    std::vector<bench::HubEntry> entries;
    for (int k = 0; k < hubs; ++k) {
        scripted.push_back(std::make_unique<test::ScriptedHub>());
        // Every hub both gives and takes chat. The names count from Hub0, which the `hubs set`
        // command below relies on.
        entries.push_back({scripted.back()->address(), "Hub" + std::to_string(k),
                           hub_flag::kGet | hub_flag::kSend | hub_flag::kChecked});
    }
    test::TempFolder folder;
    const std::string dir = folder.path().string();
    // Written before the bridge is spawned, because it loads its settings once at its start.
    if (!bench::write_bridge_settings(dir, entries, "bot")) return 1;
    const pid_t bridge =
        test::spawn_with_output(executable, {"--headless", "--dir", dir}, folder.file("bridge.txt"));
    const std::string socket = folder.file(kControlSocketName);
    // The socket's file shows that the bridge has got as far as taking requests; without it the
    // first connect would fail.
    if (!test::wait_until([&] { return std::filesystem::exists(socket); })) return 1;
    // Waits for the bot's login on each hub, to keep that work out of the timings.
    for (auto& hub : scripted) hub->wait_for_received(0, "$MyINFO");

    // The command's own CPU time (user and system) is kept beside the wall time:
    // on a loaded machine the wall time is mostly waiting for a core.
    std::vector<double> cpu_ms;
    // Runs the executable once as a user would and waits for its end; true only for a normal exit
    // with status 0. The folder goes in front, so {"status"} becomes --dir DIR status.
    auto command = [&](std::vector<std::string> words) {
        words.insert(words.begin(), {"--dir", dir});
        const pid_t pid = test::spawn_with_output(executable, words, folder.file("command.txt"));
        int status = 0;
        rusage usage{};
        // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would add up all
        // children waited for so far.
        if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return false;
        // Summed in whole microseconds: 0.012 s user and 0.0035 s system give 15500, kept as 15.5
        // ms.
        const long micros = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L +
                            usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
        cpu_ms.push_back(static_cast<double>(micros) / 1e3);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // Takes the CPU times that `command` collected while the `times` argument was being computed,
    // and clears them so the next command's median starts afresh.
    auto command_report = [&](const char* what, const std::vector<double>& times) {
        report(what, times);
        std::printf("%-44s median %7.2f ms of CPU\n", "", bench::percentile(cpu_ms, 0.5));
        cpu_ms.clear();
    };
    // Opens a new connection for each request, so the time includes connecting but no process
    // start.
    auto request = [&](RequestKind kind) {
        std::string problem;
        const int fd = connect_to_bridge(socket, problem);
        if (fd < 0) return false;
        Request r;
        r.kind = kind;
        return exchange_request(fd, r).status == 0;
    };
    // Gives each `hubs set` run a new nick (bot0, bot1 and so on), so each one changes the
    // setting.
    int nick = 0;
    std::printf("%d commands against a bridge with %d logged-in hubs\n", commands, hubs);
    report("request over the socket: status", timed(commands, [&] { return request(RequestKind::Status); }));
    report("request over the socket: hubs list",
           timed(commands, [&] { return request(RequestKind::HubsList); }));
    command_report("command `hubweaver status`", timed(commands, [&] { return command({"status"}); }));
    command_report("command `hubweaver options get lines`", timed(commands, [&] {
                       return command({"options", "get", "lines"});
                   }));
    command_report("command `hubweaver hubs set` (saves)", timed(commands, [&] {
                       return command({"hubs", "set", "Hub0", "--nick", "bot" + std::to_string(nick++)});
                   }));
    // Help is printed before the settings folder is entered, so this is the bare cost of starting
    // the process, to compare the commands above with.
    command_report("command `hubweaver --help` (no bridge asked)",
                   timed(commands, [&] { return command({"--help"}); }));
    // Stopped while the folder and the hubs still exist, since the bridge saves its settings there
    // on its way out.
    test::stop_within(bridge, std::chrono::seconds(10));
    return 0;
}

}  // namespace
}  // namespace hw

int main(int argc, char** argv) {
    std::string executable;
    int commands = 200, hubs = 10;
    // Arguments are read in pairs: an unknown name is skipped with its value, and a last name
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--executable") executable = argv[i + 1];
        if (name == "--commands") commands = std::atoi(argv[i + 1]);
        if (name == "--hubs") hubs = std::atoi(argv[i + 1]);
    }
    // atoi turns text that is no number into 0, so `--commands abc` ends here too; zero runs would
    // leave no times for the percentiles.
    if (executable.empty() || commands <= 0 || hubs < 0) {
        std::fprintf(stderr, "usage: %s --executable PATH [--commands 200] [--hubs 10]\n", argv[0]);
        return 2;
    }
    return hw::run(executable, commands, hubs);
}
