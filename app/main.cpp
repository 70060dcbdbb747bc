// The entry point: reads the command line, enters the settings folder, then
// either carries out a command or takes the folder's lock, loads the settings,
// runs the bridge with or without the window, and saves at the end.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/headless_bridge.h"
#include "app/window_run.h"
#include "control/command_line.h"
#include "control/command_runner.h"
#include "core/global_state.h"
#include "core/settings_file.h"
#include "platform/broken_pipe.h"
#include "platform/folder_lock.h"
#include "platform/paths.h"
#include "platform/program_start.h"
#include "platform/socket.h"
#include "platform/stop_signal.h"
#include "platform/system_service.h"

namespace {

// How long the output may take to write what waits once the settings are saved:
// a stop signal ends the process within a second even when nobody reads it.
constexpr int kOutputDrainMs = 500;
// A command editing the settings file holds the folder's lock for a moment; a
// starting bridge waits that long for it.
constexpr int kBridgeLockWaitMs = 3000;

// The settings saved as the bridge ends; a failure says why and makes the exit status 1.
int save_at_end(const hw::GlobalState& state) {
    std::string problem;
    if (hw::save_settings(state, hw::kSettingsFileName, &problem)) return 0;
    std::fprintf(stderr, "hubweaver: %s\n", problem.c_str());
    return 1;
}

// Runs the bridge without a display until SIGINT or SIGTERM, then saves.
int run_headless(hw::GlobalState& state) {
    // Never destroyed: workers may use its services until the process ends.
    auto* bridge = new hw::HeadlessBridge(state, ".");
    bridge->run_until_stop_signal();
    const int status = save_at_end(state);
    bridge->drain_output(kOutputDrainMs);
    return status;
}

// Prints what a service command did and gives its exit status.
int report(const hw::platform::ServiceCommandResult& result) {
    std::fputs(result.text.c_str(), result.status == 0 ? stdout : stderr);
    return result.status;
}

// Carries out a command or runs the bridge on the settings folder; `report_running`
// is called once the bridge has its settings.
int run(const hw::CommandLine& line, int argc, char** argv, const std::function<void()>& report_running) {
    if (const std::string problem = hw::enter_settings_folder(line.folder); !problem.empty()) {
        std::fprintf(stderr, "hubweaver: %s\n", problem.c_str());
        return 1;
    }
    if (line.action == hw::CommandLine::Action::RunCommand)
        return hw::run_command(line, stdin, stdout, stderr);
    const bool with_window = line.action == hw::CommandLine::Action::RunWindow;
    if (with_window && !hw::has_window()) {
        std::fputs("hubweaver: this build has no window; run the bridge with --headless\n", stderr);
        return 2;
    }
    // Checked in turn: the folder is examined as the user who will work in it.
    for (const auto& check : {hw::platform::work_as_folder_owner, hw::platform::folder_open_to_others}) {
        const std::string problem = check();
        if (problem.empty()) continue;
        std::fprintf(stderr, "hubweaver: %s\n", problem.c_str());
        return 1;
    }

    hw::platform::block_stop_signals();
    hw::platform::ignore_broken_pipe();
    hw::platform::raise_descriptor_limit();
    std::string problem;
    // Held until the process ends.
    auto* lock =
        new hw::platform::FolderLock(hw::platform::FolderLock::take(".", kBridgeLockWaitMs, problem));
    if (!lock->held()) {
        std::fprintf(stderr, "hubweaver: %s\n", problem.c_str());
        return 1;
    }
    // The state lives until the process ends: workers may still hold its records.
    auto* state = new hw::GlobalState;
    if (!hw::load_settings(*state, hw::kSettingsFileName, &problem)) {
        std::fprintf(stderr, "hubweaver: %s\n", problem.c_str());
        return 1;
    }
    report_running();
    if (!with_window) return run_headless(*state);
    hw::run_window(argc, argv, *state);
    return save_at_end(*state);
}

}  // namespace

int main(int argc, char** argv) {
    const hw::CommandLine line = hw::parse_command_line(hw::platform::start_program(argc, argv));
    if (line.action != hw::CommandLine::Action::RunWindow) hw::platform::use_parent_console_when_detached();
    switch (line.action) {
        case hw::CommandLine::Action::ShowHelp:
            std::fputs(line.text.c_str(), stdout);
            return 0;
        case hw::CommandLine::Action::Fail:
            std::fputs(line.text.c_str(), stderr);
            return 2;
        case hw::CommandLine::Action::InstallService:
            return report(hw::platform::install_service(line.folder));
        case hw::CommandLine::Action::RemoveService:
            return report(hw::platform::remove_service());
        case hw::CommandLine::Action::RunCommand:
        case hw::CommandLine::Action::RunWindow:
        case hw::CommandLine::Action::RunHeadless:
            break;
    }
    const int status = line.as_service
                           ? hw::platform::run_as_service([&](const std::function<void()>& running) {
                                 return run(line, argc, argv, running);
                             })
                           : run(line, argc, argv, [] {});
    std::fflush(nullptr);
    std::_Exit(status);  // do not wait for workers blocked in a resolve or a connect
}
