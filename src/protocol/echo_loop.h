#pragma once
// Echo-loop detection. When one hub is reached through two hub records, what the
// bot relays into one comes back on the other, wrapped in one more "<nick>" each
// round: the number of bracket pairs of that hub's lines keeps rising. After the
// sixth rise in a row the other records are searched for a twin: a record into
// which the relay last queued a line with the same byte sum, under the nick that
// sent the returning line.

#include <cstddef>
#include <optional>
#include <string_view>

namespace hw {

struct GlobalState;
struct Hub;

// Only this many bytes of a line are looked at.
inline constexpr std::size_t kEchoLoopScanBytes = 1010;
// Rises tolerated before the twin search starts.
inline constexpr unsigned kEchoLoopStrikeLimit = 5;

// Brings the hub's echo counters up to date with the line (its text without the
// '|') and returns true when the line comes from an echo loop: the hub is then
// the one to disable, and has already given way (its checked bit is clear and
// every hub's echo counters are zero), so its twin keeps running. `sender` is
// the line's sender nick, if it has one.
bool echo_loop_found(GlobalState& state, Hub& hub, std::string_view line,
                     std::optional<std::string_view> sender);

}  // namespace hw
