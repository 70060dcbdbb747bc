#pragma once
// The chat console's lines: one line per event, "[hh:mm] ", a body of at most
// 1,011 bytes (the hub's prefix, ":", a space, the text; each part only while
// room is left, the text cut where the room ends), then the line end. The body
// is counted in the bytes each part has as it came (the prefix in Windows-1252,
// the text in its hub's encoding), and the line is handed on in UTF-8, so each
// hub's text shows as its own encoding means it. Two global
// options steer them: "Upd&ate window" (no line at all when off) and "Sho&w
// everything" (verbose lines, an empty line after each status line, and status
// lines of hubs that are not logged in).
//
// The builders run on the worker of the hub they concern and never while it
// holds a SendLock. A line is built in a local area; nothing is allocated.

#include <array>
#include <cstddef>
#include <string_view>

#include "core/hub_encoding.h"

namespace hw {

struct Bridge;
struct Hub;
class TextConversion;

inline constexpr std::size_t kConsoleBodyRoom = 1011;
// A byte of a single-byte encoding takes at most three in UTF-8.
inline constexpr std::size_t kConsoleLineCapacity = 8 + 3 * kConsoleBodyRoom + 4 + 1;

enum class ConsoleLineEnd {
    Single,         // CR LF
    WithEmptyLine,  // CR LF CR LF
};

using ConsoleLineArea = std::array<char, kConsoleLineCapacity>;

// Builds a console line in `area`, in UTF-8, and returns it (without its
// closing zero). `text` is in `text_encoding`; a text cut at the room ends at a
// whole character. A zero byte of the text is shown as a space, so raw received
// data may be passed.
std::string_view build_console_line(ConsoleLineArea& area, const TextConversion& conversion,
                                    HubEncoding text_encoding, std::string_view clock_stamp,
                                    std::string_view prefix, std::string_view text, ConsoleLineEnd end);

// Main chat, private messages, notices: shown while "Upd&ate window" is on.
void console_plain(Bridge& bridge, const Hub& hub, std::string_view text);
// A connection's end ("Disconnected", "Banned"): shown when the hub is logged in
// at the moment of the call, or "Sho&w everything" is on (then with an empty line
// after it). The worker calls it before it clears the ended connection's state.
void console_status(Bridge& bridge, const Hub& hub, std::string_view text);
// Detail ("Connected" at the TCP connect, raw received data): shown only while
// both options are on, with an empty line after it.
void console_verbose(Bridge& bridge, const Hub& hub, std::string_view text);
// Hands a built line (UTF-8) to the window while "Upd&ate window" is on.
void console_append(Bridge& bridge, std::string_view line);

}  // namespace hw
