/*
 * Builds numbered chat lines and picks their numbers back out of a command, reduces samples to a
 * percentile, sums thread CPU time from Linux's /proc and writes a settings file. The functions
 * share no state, but numbered_text and line_numbers depend on the same marker format, so a change
 * to one needs the other changed too.
 */
#include "support/bench_figures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/defaults.h"
#include "core/global_state.h"
#include "core/settings_file.h"

namespace hw::bench {

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // The index is clamped because a share of 1 gives the size itself; with ten values, 0.5 picks
    // index 5, the sixth smallest.
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

std::string chat_text(std::size_t size) {
    // No word here starts with m, so line_numbers cannot take this filler for a marker.
    const std::string_view words = "the quick brown fox jumps over the lazy dog ";
    std::string text;
    while (text.size() < size) text += words[text.size() % words.size()];
    return text;
}

std::string numbered_text(std::size_t number, std::string_view text) {
    return "m" + std::to_string(number) + ". " + std::string(text);
}

std::string numbered_line(std::string_view nick, std::size_t number, std::string_view text) {
    return "<" + std::string(nick) + "> " + numbered_text(number, text) + "|";
}

std::vector<std::size_t> line_numbers(std::string_view command) {
    std::vector<std::size_t> found;
    for (std::size_t at = command.find(" m"); at != std::string_view::npos; at = command.find(" m", at + 2)) {
        std::size_t number = 0;
        std::size_t pos = at + 2;
        while (pos < command.size() && command[pos] >= '0' && command[pos] <= '9') {
            number = number * 10 + static_cast<std::size_t>(command[pos++] - '0');
        }
        // At least one digit and a closing dot are required: " m12." gives 12, " me" gives
        // nothing.
        if (pos < command.size() && command[pos] == '.' && pos > at + 2) found.push_back(number);
    }
    return found;
}

std::uint64_t thread_cpu_ns(pid_t pid, std::string_view thread_name) {
    const std::filesystem::path tasks =
        std::filesystem::path("/proc") / (pid == 0 ? std::string("self") : std::to_string(pid)) / "task";
    std::uint64_t total = 0;
    std::error_code gone;
    for (auto it = std::filesystem::directory_iterator(tasks, gone); !gone && it != std::filesystem::end(it);
         it.increment(gone)) {
        if (!thread_name.empty()) {
            std::string name;
            std::getline(std::ifstream(it->path() / "comm"), name);
            // Linux cuts comm to 15 characters, so a longer thread_name matches no thread.
            if (name != thread_name) continue;
        }
        std::uint64_t run_ns = 0;
        // If the thread has exited by now the read fails and run_ns stays 0, adding nothing.
        std::ifstream(it->path() / "schedstat") >> run_ns;
        total += run_ns;
    }
    return total;
}

bool write_bridge_settings(const std::string& folder, const std::vector<HubEntry>& hubs,
                           std::string_view nick) {
    GlobalState state;
    apply_defaults(state);
    for (const HubEntry& entry : hubs) {
        Hub& hub = *state.hubs.create();
        // Fields not assigned here keep what create() gave them.
        hub.settings.address.assign(entry.address);
        hub.settings.alias.assign(entry.alias);
        hub.settings.nick.assign(nick);
        hub.settings.flags = entry.flags;
        state.hubs.link_at_tail(hub);
    }
    return save_settings(state, folder + "/" + kSettingsFileName);
}

}  // namespace hw::bench
