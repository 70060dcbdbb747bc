#pragma once
// What the end-to-end benchmarks measure and how: numbered lines whose numbers
// are found again in what a hub receives, percentiles, the CPU time of a process
// read from the scheduler, and the settings file that sets up the bridge.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hw::bench {

// Ordinary chat text of `size` bytes: words and spaces.
std::string chat_text(std::size_t size);

// The value below which `share` (0..1) of the values lie; 0 when there are none.
double percentile(std::vector<double> values, double share);

// The text of a chat line that carries its number: "m<number>. <text>".
std::string numbered_text(std::size_t number, std::string_view text);
// That text as an NMDC chat line: "<nick> m<number>. <text>|".
std::string numbered_line(std::string_view nick, std::size_t number, std::string_view text);
// Every number " m<number>." in a command a hub received.
std::vector<std::size_t> line_numbers(std::string_view command);

// CPU time in nanoseconds that the process's threads alive now have used; only
// the threads named `thread_name` when it is not empty. `pid` 0 means this process.
std::uint64_t thread_cpu_ns(pid_t pid, std::string_view thread_name = {});

// A hub record of the settings file written for a run.
struct HubEntry {
    std::string address;
    std::string alias;
    std::uint32_t flags = 0;
};
// Writes the settings file into `folder`: the default settings and these hubs,
// each logging in as `nick`. False when it cannot be written.
bool write_bridge_settings(const std::string& folder, const std::vector<HubEntry>& hubs,
                           std::string_view nick);

}  // namespace hw::bench
